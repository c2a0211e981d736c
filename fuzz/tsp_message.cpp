// Fuzzes what the TSP client window reads: the copy-data request packet and the 136-byte
// record inside it.

#include <cstdint>
#include <cstdlib>

#include "daemon/links/tsp_records.h"
#include "platform/localipc/copy_data.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::CopyDataRequest request;
    std::string error;
    if (!platform::decodeCopyDataRequest({data, size}, request, error)) {
        return 0;
    }
    try {
        const auto message = TSPMessage::decode(request.data);
        if (message.szText.size() >= kTspTextSize) {
            std::abort();
        }
        const auto again = TSPMessage::decode(message.encode());
        if (again.Function != message.Function || again.dwParam1 != message.dwParam1 ||
            message.szText != again.szText) {
            std::abort();
        }
    } catch (const ERecordError&) {
    }
    return 0;
}
