// Fuzzes a remote-control datagram the way the listener reads it: the tag split, the stem
// check and the command-line parse. A malformed switch may only raise EConvertError, and
// an accepted command must survive its own record's round trip.

#include <cstdint>
#include <cstdlib>

#include "daemon/command_line.h"
#include "daemon/links/icom_client.h"
#include "daemon/links/remote_control.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TTaggedText text = splitDatagram(data, size);
    if (text.payload.size() > kMaxDatagramText) {
        std::abort();
    }
    try {
        const auto command = ParseRemoteCommand(text.payload);
        if (command && TDaemonCommandOptions::decode(command->encode()) != *command) {
            std::abort();
        }
    } catch (const EConvertError&) {
    }
    return 0;
}
