// Fuzzes the line-status record's decoder and the LINESTATE text made from it.

#include "daemon/links/line_status_record.h"

#include <cstdint>
#include <cstdlib>

#include "daemon/links/remote_transmitter.h"
#include "daemon/links/tsp_records.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto record = TLineStatusRecord::decode({data, size});
        if (TLineStatusRecord::decode(record.encode()) != record) {
            std::abort();
        }
        // Five texts of at most 15 + 4 x 50 characters and the fixed words and numbers.
        if (FormatLineState(record).size() > 400) {
            std::abort();
        }
    } catch (const ERecordError&) {
    }
    return 0;
}
