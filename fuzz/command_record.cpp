// Fuzzes the decoders of the command record and of a second start's hand-over. Whatever
// they accept must encode to the same bytes' meaning again.

#include <cstdint>
#include <cstdlib>

#include "daemon/command_options.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const auto options = TDaemonCommandOptions::decode(bytes);
        if (TDaemonCommandOptions::decode(options.encode()) != options) {
            std::abort();
        }
    } catch (const ERecordError&) {
    }
    try {
        if (const auto command = decodeHandOver(bytes)) {
            if (decodeHandOver(encodeHandOver(&*command)) != *command) {
                std::abort();
            }
        }
    } catch (const ERecordError&) {
    }
    return 0;
}
