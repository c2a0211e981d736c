// Fuzzes the stream reader of the aws table (see record_stream_fuzz.h).
#include "fuzz/record_stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvane::fuzz::checkRecordStream("aws", data, size);
}
