// kvcapiprobe: registers with the installed CAPI, prints the profile report and the line
// table, listens for a while printing every message, and releases.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "capi/dispatch.h"
#include "foundation/text.h"
#include "platform/msg/message_loop.h"

namespace {

using namespace korvane;

const char* const kUsage = R"(Usage: kvcapiprobe [--seconds N] [--controller N] [--help]

Registers with the CAPI 2.0 library (libcapi20.so.3, or the file named by
$KORVANE_CAPI_LIBRARY), prints what the installed CAPI offers and the engine's lines,
listens on a controller for all voice calls for N seconds (default 0) printing every
message, and releases. Without a configured CAPI ($HOME/.capi20rc or /etc/capi20.conf)
it prints the reason and exits with code 1.

  --seconds N      listen this long (0..3600)
  --controller N   the controller to listen on (default 1)
)";

// Prints every trace line of the engine on standard output, in UTF-8.
class Probe : public TCapiDispatch {
  public:
    using TCapiDispatch::TCapiDispatch;
    ~Probe() override {
        Destroying();
        ReleaseSubsystem();
    }
    void DoTrace(const std::string& text) override { std::cout << cp1252ToUtf8(text) << "\n"; }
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

bool parseNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    long seconds = 0;
    long controller = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if ((arg == "--seconds" || arg == "--controller") && i + 1 < argc) {
            long& target = arg == "--seconds" ? seconds : controller;
            const long high = arg == "--seconds" ? 3600 : 127;
            if (!parseNumber(argv[++i], arg == "--seconds" ? 0 : 1, high, target)) {
                std::cerr << "kvcapiprobe: " << arg << " wants a number from "
                          << (arg == "--seconds" ? 0 : 1) << " to " << high << "\n";
                return 2;
            }
            continue;
        }
        std::cerr << "kvcapiprobe: unknown argument '" << arg << "' (see --help)\n";
        return 2;
    }

    platform::MessageLoop loop;
    Probe capi;
    if (!capi.Register(2, 7, 2048)) {
        std::string text;
        capi.GetErrorText(capi.ErrorCode(), text);
        std::cout << "Status " << capi.ErrorCode() << ": " << cp1252ToUtf8(text) << "\n";
        return 1;
    }
    std::cout << "\nLines:\n";
    for (std::uint32_t n = 1; n <= capi.LineCount(); ++n) {
        const TCapiLine& line = capi.GetLine(n);
        std::printf("  %2u  %-10s controller %u  state %u  CIP mask 0x%05x\n", n,
                    lineTypeName(line.LineType), line.Controller, line.State, line.CIPMask);
    }
    std::fflush(stdout);

    if (seconds > 0) {
        TCapiMessageRecord record;
        capi.ListenReq(record, static_cast<std::uint32_t>(controller), capi.NextMessageNumber(),
                       0x1FF, TCapiLine::kVoiceCipMask, 0, {}, {});
        const Millis end = steadyClock().nowMs() + static_cast<Millis>(seconds) * 1000;
        while (steadyClock().nowMs() < end) {
            loop.waitAndProcess(end - steadyClock().nowMs());
        }
    }
    capi.Release();
    return capi.ErrorCode() == kCapiStatusOk ? 0 : 1;
}
