#pragma once
// The kvaudio commands that use the sound card, the mixer and the PC speaker:
//   play FILE [--device NAME]   plays a WAV file (PCM) through the player
//   duplex --seconds N          records and plays back what it hears (full duplex)
//   devices                     lists the sound devices and mixers
//   beep --preset NAME|NUMBER   plays a beeper preset
// Each returns the process exit code and writes errors to err.

#include <iosfwd>
#include <string>
#include <vector>

namespace korvane::kvaudio {

// The usage lines of these commands, for --help.
const char* soundCommandsUsage();

// True when command is one of these; then exitCode is set.
bool runSoundCommand(const std::string& command, const std::vector<std::string>& args,
                     std::ostream& out, std::ostream& err, int& exitCode);

}  // namespace korvane::kvaudio
