#pragma once
// Reading the audio a party plays: WAV files (16-bit PCM or A-law, mono, 8000 Hz) are
// converted to B-channel bytes; raw files (.al, .alaw, .raw) are B-channel bytes already.

#include <string>

#include "tools/isdnsim/frame.h"

namespace isdnsim {

// The B-channel bytes of an audio file; throws std::runtime_error naming the file and what
// to do when it cannot be used.
Bytes loadLineAudio(const std::string& path);

// The same for a WAV file already in memory (bounded by its size).
Bytes wavToLine(const Bytes& file, const std::string& nameForErrors);

}  // namespace isdnsim
