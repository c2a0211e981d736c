#pragma once
// A WAVE file that holds less than its header claims: a recording cut off by a crash
// (both RIFF sizes still 0) or a file cut short in copying. kvaudio converts what is
// there, and says so.

#include <string>

namespace korvane::kvaudio {

// Empty for a file whose data chunk fits the file; otherwise one line saying what is
// missing, for example "\"x.wav\" is cut short: its data chunk claims 16000 bytes, the
// file holds 9000 of them; converting those". Files that are no RIFF WAVE give empty:
// the reader names their fault.
std::string shortWaveNote(const std::string& path);

}  // namespace korvane::kvaudio
