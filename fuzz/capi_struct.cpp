// Fuzz target: the CAPI struct reader and the number, subaddress and facility-number
// decoders that read structs.

#include "capi/coding/capi_struct.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "capi/coding/capi_number.h"

// Treats the input as one CAPI struct and reads it two ways. If the reader accepts it, its getters
// are called at offsets running past the data, and a size or nested struct that reaches beyond the
// input traps. The number and subaddress decoders then run on the same bytes whether or not the
// reader accepted them, with no check on their results.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const CapiStructRef bytes(data, size);
    TCapiReadStruct reader;
    if (reader.Parse(bytes)) {
        if (reader.GetSize() > size) {
            __builtin_trap();
        }
        uint8_t b = 0;
        uint16_t w = 0;
        uint32_t d = 0;
        std::string text;
        uint8_t out[8];
        // With 3 data bytes the offsets run from 0 to 4, so the last two lie past the data; 64
        // bounds the work on long structs.
        for (size_t offset = 0; offset <= reader.DataLength() + 1u && offset < 64; ++offset) {
            reader.GetByte(offset, b);
            reader.GetWord(offset, w);
            reader.GetDWord(offset, d);
            reader.GetBytes(offset, out);
            reader.GetChars(offset, 3, text);
            TCapiReadStruct nested;
            if (reader.GetStruct(offset, nested) &&
                nested.Whole().data() + nested.GetSize() > data + size) {
                __builtin_trap();
            }
        }
        reader.GetString(0, text);
        reader.HexDump(text);
        CapiHeldStruct copy;
        CopyCapiStruct(copy, bytes);
    }
    TCapiPartyNumber number;
    TCapiSubaddress subaddress;
    DecodeCallingPartyNumber(bytes, number);
    DecodeCalledPartyNumber(bytes, number);
    DecodeFacilityPartyNumber(bytes, number);
    DecodeCalledSubaddress(bytes, subaddress);
    CapiHeldStruct again;
    EncodeCallingPartyNumber(again, number);
    return 0;
}
