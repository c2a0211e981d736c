// Fuzz target: the simulator's reading of the diversion requests applications send, as
// Facility elements of INFO_REQ and as FACILITY_REQ parameters, and of a party's charge words.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/isdnsim/diversion_coding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace isdnsim;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto request = parseFacilityDiversionRequest(input, error)) {
        // What was read is answered: every answer must code without trouble.
        const std::vector<ForwardingEntry> list = {{request->procedure, request->basicService,
                                                    request->servedUser, request->forwardedTo, 1}};
        (void)facilityResult(*request, list);
        (void)capiDiversionResult(*request, 0, list);
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    for (const std::uint16_t function : {kSsCfActivate, kSsCfDeactivate, kSsCfInterrogate,
                                         kSsCfInterrogateNumbers, kSsCallDeflection}) {
        if (const auto capi = parseCapiDiversionRequest(function, input, error)) {
            (void)capiDiversionResult(*capi, 0, {{0, 0, capi->servedUser, capi->forwardedTo, 1}});
        }
    }
    return 0;
}
