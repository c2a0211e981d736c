// kvaudio: the audio tool. Each group of commands lives in its own file and is tried in
// turn.

#include <iostream>
#include <string>
#include <vector>

#include "foundation/trace_switch.h"
#include "sound_commands.h"
#include "voice_commands.h"

namespace {

// Takes the stream because the text is an answer on standard output for --help, but an error
// message when no command is given.
void usage(std::ostream& out) {
    out << "Usage: kvaudio COMMAND [ARGUMENTS...]\n"
           "Commands:\n"
        << korvane::kvaudio::voiceCommandsUsage() << korvane::kvaudio::soundCommandsUsage()
        << "  --help\n      shows this text\n";
}

}  // namespace

int main(int argc, char** argv) {
    korvane::StartDebugFromArguments(argc, argv);
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        usage(std::cerr);
        return 2;
    }
    if (words[0] == "--help" || words[0] == "-h") {
        usage(std::cout);
        return 0;
    }
    // The command name is cut off, so args[0] is the command's own first argument.
    const std::vector<std::string> args(words.begin() + 1, words.end());
    int exitCode = 0;
    // The sound commands are tried only when the voice commands do not know the word. True means
    // the command was found, not that it succeeded: the outcome is in exitCode.
    if (korvane::kvaudio::runVoiceCommand(words[0], args, std::cout, std::cerr, exitCode) ||
        korvane::kvaudio::runSoundCommand(words[0], args, std::cout, std::cerr, exitCode)) {
        return exitCode;
    }
    std::cerr << "kvaudio: unknown command \"" << words[0] << "\" (see kvaudio --help)\n";
    return 2;
}
