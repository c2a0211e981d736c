// Fuzz target: the BER element decoder and what the supplementary-service coders read
// from its tree (integers, party numbers, advice of charge, GeneralizedTime).

#include "capi/coding/ber.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "capi/coding/facility.h"

namespace {

void walk(const korvane::TX209DataElement& e, const std::uint8_t* end, int depth) {
    using namespace korvane;
    if (e.Contents.data() + e.Contents.size() > end || e.Buffer + e.TotalLength > end) {
        __builtin_trap();  // an element must lie inside its input
    }
    e.GetInteger();
    e.FindChild(-1, 1000, -1, -1, -1);
    e.FindChild(1, 1, kX209Integer, 0, kX209Universal);
    X209PartyNumber number;
    TCapiSubaddress subaddress;
    DecodeX209PartyNumber(&e, number, subaddress);
    TCapiAOCERecord aoce;
    DecodeAOCE(e, aoce);
    for (size_t i = 0; i < e.ChildCount(); ++i) {
        walk(e.Child(i), end, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    TX209DataElement element;
    if (element.Parse({data, size})) {
        walk(element, data + size, 0);
    }
    TDateTime time = 0;
    ReadGeneralizedTime(std::string_view(reinterpret_cast<const char*>(data), size), time);
    return 0;
}
