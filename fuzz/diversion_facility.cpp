// Fuzz target: the decoder of received Facility elements holding diversion operations, and
// the encoders that read CAPI forwarding parameter structs.

#include <cstddef>
#include <cstdint>

#include "capi/coding/capi_struct.h"
#include "capi/coding/diversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const CapiStructRef input(data, size);
    int32_t function = 0;
    CapiHeldStruct parameter;
    TDiversionAnswer answer;
    TCapiAOCERecord charging;
    const bool understood = DecodeDiversionFacility(input, function, parameter, answer, charging);
    if (!understood && (function != -1 || !parameter.empty() || answer.Answered)) {
        __builtin_trap();
    }
    if (!parameter.empty() && capiStructWireSize(parameter) == 0) {
        __builtin_trap();  // the parameter must be a whole struct
    }
    // The encoders read the same bytes as a request struct; what they build fits one
    // Q.931 element (identifier, length and at most 255 octets).
    for (const CapiHeldStruct& element :
         {EncodeActivationDiversion(input), EncodeDeactivationDiversion(input),
          EncodeInterrogationDiversion(input), EncodeCallDeflection(input, 1)}) {
        TCapiReadStruct s;
        if (!element.empty() &&
            (!s.Parse(element) || s.DataLength() > 257 || s.Data()[1] != s.DataLength() - 2)) {
            __builtin_trap();
        }
    }
    EncodePartyNumber(input);
    return 0;
}
