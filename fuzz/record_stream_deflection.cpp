// Fuzzes the stream reader of the deflection table (see record_stream_fuzz.h).
#include "fuzz/record_stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvane::fuzz::checkRecordStream("deflection", data, size);
}
