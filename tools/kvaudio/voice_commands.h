#pragma once
// The kvaudio commands for voice data:
//   wav2alaw IN.wav OUT.al      any WAV file the telephone can play to B-channel A-law
//   alaw2wav IN.al OUT.wav      B-channel A-law to an 8 kHz 16-bit mono PCM WAV file
//   record --mode 1|2|3 [--mp3] SIDE1.al SIDE2.al OUT
//                               the two sides of a call through the call recorder
// Each returns the process exit code: 0 done, 1 an input could not be used or an output not
// written (no output file is left then), 2 bad arguments.

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::kvaudio {

using Arguments = std::vector<std::string>;

// The usage lines of these commands, for --help.
const char* voiceCommandsUsage();

// True when command is one of these; then exitCode is set.
bool runVoiceCommand(const std::string& command, const Arguments& args, std::ostream& out,
                     std::ostream& err, int& exitCode);

// Wrong arguments: exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file or the audio in it failed: exit status 1.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The commands themselves; they throw UsageError, ToolError or EFOpenError.
int wavToAlaw(const Arguments& args, std::ostream& err);
int alawToWav(const Arguments& args);
int record(const Arguments& args, std::ostream& out, std::ostream& err);

}  // namespace korvane::kvaudio
