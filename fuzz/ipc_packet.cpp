// Fuzzes the decoder of the single-instance channel's packets.

#include <cstdint>
#include <cstdlib>

#include "daemon/links/ipc_channel.h"

using namespace korvane;

// Decodes the input as a packet and, if that succeeds, encodes and decodes it again; the second
// packet must exist and match in kind, data, result and users.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto packet = TIpcPacket::decode({data, size});
    if (packet) {
        const auto again = TIpcPacket::decode(packet->encode());
        if (!again || again->kind != packet->kind || again->data != packet->data ||
            again->result != packet->result || again->users != packet->users) {
            std::abort();
        }
    }
    return 0;
}
