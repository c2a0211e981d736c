/*
 * Runs the voice command that a name selects and turns the standard exceptions it throws into one
 * error line and an exit code, so the commands can simply throw. runVoiceCommand calls wavToAlaw,
 * alawToWav or record and passes on the return value when nothing is thrown. adviceFor adds a hint
 * to some file-open errors, chosen by their text.
 */
#include "voice_commands.h"

#include <ostream>

#include "audio/file/file_open_error.h"

namespace korvane::kvaudio {
namespace {

// What to do about a file the telephone cannot play.
std::string adviceFor(const std::string& text) {
    // The hint starts with a space because it is appended directly to the message.
    if (text == kTextBadFormat || text == kTextCannotRead) {
        return " (give a RIFF WAVE file)";
    }
    if (text == kTextAcmUnsupported) {
        return " (convert it to PCM first, e.g. with sox IN.wav -e signed -b 16 OUT.wav)";
    }
    return "";
}

}  // namespace

const char* voiceCommandsUsage() {
    return R"(  wav2alaw IN.wav OUT.al
      converts any WAV file the telephone can play (PCM 8/16/24/32 bit, float, G.711
      A-law or mu-law, any rate and channel count) to B-channel A-law (8000 bytes a
      second in the line's own byte convention)
  alaw2wav IN.al OUT.wav
      converts B-channel A-law to an 8 kHz 16-bit mono PCM WAV file
  record --mode 1|2|3 [--mp3] SIDE1.al SIDE2.al OUT
      records the two sides of a call as the telephone does, 20 ms of each side in turn:
      mode 1 side 1 alone, mode 2 side 2 alone (both mono), mode 3 both (stereo: left
      side 1, right side 2). Writes OUT.wav, or OUT.mp3 with --mp3 when the MP3 encoder
      (libmp3lame.so.0, or the file named by $KORVANE_LAME_LIBRARY) can be loaded, and
      prints the name of the file written.
  (these three exit with 1 when an input cannot be used or an output not written, and
  leave no output file then)
)";
}

bool runVoiceCommand(const std::string& command, const Arguments& args, std::ostream& out,
                     std::ostream& err, int& exitCode) {
    try {
        if (command == "wav2alaw") {
            exitCode = wavToAlaw(args, err);
        } else if (command == "alaw2wav") {
            exitCode = alawToWav(args);
        } else if (command == "record") {
            exitCode = record(args, out, err);
        } else {
            // An unknown name leaves exitCode untouched.
            return false;
        }
    } catch (const UsageError& e) {
        // UsageError is a std::runtime_error, so its handler has to stand before the one for
        // std::exception; otherwise bad arguments would exit with 1 instead of 2.
        err << "kvaudio: " << e.what() << " (see kvaudio --help)\n";
        exitCode = 2;
    } catch (const EFOpenError& e) {
        err << "kvaudio: " << e.what() << adviceFor(e.text()) << "\n";
        exitCode = 1;
    } catch (const std::exception& e) {
        // ToolError ends here, as does any other standard exception, such as a failed allocation.
        err << "kvaudio: " << e.what() << "\n";
        exitCode = 1;
    }
    return true;
}

}  // namespace korvane::kvaudio
