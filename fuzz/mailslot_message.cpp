// Fuzzes the decoder of the provider's mailslot messages.

#include <cstdint>
#include <cstdlib>

#include "daemon/links/tsp_records.h"

using namespace korvane;

// Decodes the input and requires command and text to survive a round trip; an ERecordError is a
// normal refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto message = TSPMailslotMessage::decode({data, size});
        // At least 4 input bytes must lie outside the text: 10 bytes allow 6 at most.
        if (message.Text.size() + 4 > size) {
            std::abort();
        }
        const auto again = TSPMailslotMessage::decode(message.encode());
        if (again.Command != message.Command || again.Text != message.Text) {
            std::abort();
        }
    } catch (const ERecordError&) {
    }
    return 0;
}
