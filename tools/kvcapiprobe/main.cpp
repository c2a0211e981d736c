// kvcapiprobe: registers with the installed CAPI, prints the profile report and the line
// table, listens for a while printing every message, and releases.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "capi/capi_instance.h"
#include "capi/dispatch.h"
#include "foundation/text.h"
#include "foundation/trace_switch.h"
#include "platform/base/broken_pipe.h"
#include "platform/msg/message_loop.h"
#include "tools/common/capi_reach.h"
#include "tools/common/tool_language.h"

namespace {

using namespace korvane;

const char* const kUsage =
    R"(Usage: kvcapiprobe [--seconds N] [--controller N] [--lang de|en] [--verbose]

Registers with the CAPI 2.0 library (libcapi20.so.3, or the file named by
$KORVANE_CAPI_LIBRARY), prints what the installed CAPI offers and the engine's lines,
listens on a controller for all voice calls for N seconds (default 0) printing every
message, and releases. Without a reachable CAPI ($HOME/.capi20rc or /etc/capi20.conf
names where it is) it says what it tried and exits with code 1; wrong arguments give 2.

  --seconds N      listen this long (0..3600)
  --controller N   the controller to listen on (default 1)
  --lang de|en     the language of the engine's texts (default: the locale's)
  --verbose        also the engine's trace while releasing, and the CAPI library's own
                   debug output on standard error
)";

// Prints every trace line of the engine on standard output, in UTF-8.
// Without --verbose the trace stops when the probe releases: what the engine sends while
// shutting down is not part of what the installed CAPI offers.
class Probe : public TCapiDispatch {
  public:
    using TCapiDispatch::TCapiDispatch;
    // Follows the same flag that DoTrace tests, so one assignment to echo switches both.
    bool TraceWanted() const override { return echo; }
    void DoTrace(const std::string& text) override {
        if (!echo) {
            return;
        }
        std::string line = cp1252ToUtf8(text);
        // The library line ends in " - " and the load error, which is empty on success.
        if (line.size() >= 3 && line.compare(line.size() - 3, 3, " - ") == 0) {
            line.resize(line.size() - 3);
        }
        std::cout << line << "\n";
    }
    // Starts as true because main prints no profile itself: the report comes out as trace lines
    // during registration. main sets it to the --verbose choice before releasing.
    bool echo = true;
};

const char* lineTypeName(std::uint8_t type) {
    switch (type) {
        case kLineController:
            return "controller";
        case kLineCall:
            return "call";
        default:
            return "plain";
    }
}

// Accepts text only if it is a number from end to end: the first test refuses an empty string, the
// second something like "5s". A number too large for long is clamped by strtol and then fails the
// range test. value is written even on failure, so callers must not use it then.
bool parseNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

// Checks the whole command line before the CAPI is touched, so wrong arguments give 2 without
// registering. Status 1 means that registering failed or that an error code was left after the
// release.
int main(int argc, char** argv) {
    korvane::platform::ignoreBrokenPipe();
    korvane::StartDebugFromArguments(argc, argv);
    long seconds = 0;
    long controller = 1;
    bool verbose = false;
    std::vector<std::string> args(argv + 1, argv + argc);
    tools::ToolLanguage language = tools::ToolLanguage::English;
    try {
        language = tools::takeLanguageOption(args);
    } catch (const std::invalid_argument& error) {
        std::cerr << "kvcapiprobe: " << error.what() << "\n";
        return 2;
    }
    // Arguments are handled in order: --help ends the program before later ones are looked at, and
    // a repeated option overrides the earlier one. --lang has to be gone by now, since this loop
    // would reject it as unknown.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--verbose") {
            verbose = true;
            continue;
        }
        if (arg == "--seconds" || arg == "--controller") {
            // One branch serves both options. The reference picks the variable to set, with 0 to
            // 3600 allowed for the seconds and 1 to 127 for the controller.
            long& target = arg == "--seconds" ? seconds : controller;
            const long high = arg == "--seconds" ? 3600 : 127;
            // The bounds test must come before ++i, or an option at the very end would read past
            // the list. The increment also keeps the value from being taken for an argument of its
            // own.
            if (i + 1 >= args.size() ||
                !parseNumber(args[++i].c_str(), arg == "--seconds" ? 0 : 1, high, target)) {
                std::cerr << "kvcapiprobe: " << arg << " wants a number from "
                          << (arg == "--seconds" ? 0 : 1) << " to " << high << "\n";
                return 2;
            }
            continue;
        }
        std::cerr << "kvcapiprobe: unknown argument '" << arg << "' (see --help)\n";
        return 2;
    }

    // Done before the CAPI object exists, so that the choice already holds during registration.
    if (verbose) {
        tools::keepCapiLibraryDebugOutput();
    }
    // Declared before capi so that it is destroyed after it: the message loop still exists while
    // the CAPI object is torn down.
    platform::MessageLoop loop;
    TCapiInstance<Probe> capi;
    tools::applyLanguage(capi, language);
    if (!capi.Register(2, 7, 2048)) {
        std::string text;
        capi.GetErrorText(capi.ErrorCode(), text);
        // Returning destroys capi, and its trace should then appear only with --verbose.
        capi.echo = verbose;
        // These two states mean that no CAPI could be reached, as opposed to one that answered
        // with an error; capiFailureMessage is told which case it is.
        const bool unreachable = capi.ErrorCode() == kCapiStatusNotInstalled ||
                                 capi.ErrorCode() == kCapiStatusRegisterFailed;
        std::cout << tools::capiFailureMessage("Status " + std::to_string(capi.ErrorCode()),
                                               cp1252ToUtf8(text), unreachable, language);
        return 1;
    }
    std::cout << "\nLines:\n  line  type        controller  state  CIP mask\n";
    // Lines are numbered from 1, so the last valid number is LineCount itself.
    for (std::uint32_t n = 1; n <= capi.LineCount(); ++n) {
        const TCapiLine& line = capi.GetLine(n);
        std::printf("  %4u  %-10s  %10u  %5u  0x%05x\n", n, lineTypeName(line.LineType),
                    line.Controller, line.State, line.CIPMask);
    }
    // Shows the table before the wait below, even if standard output is a pipe or file and
    // therefore buffered in blocks.
    std::fflush(stdout);

    // With the default of 0 seconds no listen request is sent at all.
    if (seconds > 0) {
        TCapiMessageRecord record;
        capi.ListenReq(record, static_cast<std::uint32_t>(controller), capi.NextMessageNumber(),
                       0x1FF, TCapiLine::kVoiceCipMask, 0, {}, {});
        // The end is a fixed point in milliseconds on the steady clock, so changes to the system
        // time do not matter: 5 seconds give now + 5000. The wait may return early, so each round
        // works out the time that is left.
        const Millis end = steadyClock().nowMs() + static_cast<Millis>(seconds) * 1000;
        while (steadyClock().nowMs() < end) {
            loop.waitAndProcess(end - steadyClock().nowMs());
        }
    }
    capi.echo = verbose;
    capi.Release();
    std::cout << "Released.\n";
    return capi.ErrorCode() == kCapiStatusOk ? 0 : 1;
}
