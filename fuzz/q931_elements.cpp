// Fuzz target: the Q.931 element decoders and texts. The first two bytes choose the info
// number; the rest is the element.

#include <cstddef>
#include <cstdint>
#include <string>

#include "capi/coding/q931.h"
#include "capi/q931_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    if (size < 2) {
        return 0;
    }
    const uint16_t infoNumber = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const Q931Octets element(data + 2, size - 2);
    std::string text = Q931InfoNumberText(infoNumber, element);
    text = Q931ElementText(data[1], element);
    Q931Cause cause;
    DecodeQ931Cause(element, cause);
    Q931Progress progress;
    DecodeQ931Progress(element, progress);
    Q931ChannelIdentification channel;
    DecodeQ931ChannelIdentification(element, channel);
    Q931DateTime dateTime;
    DecodeQ931DateTime(element, dateTime);
    TCapiPartyNumber number;
    DecodeQ931CalledPartyNumber(element, number);
    if (DecodeQ931Display(element).size() > 82 || DecodeQ931UserUser(element).size() > 300) {
        __builtin_trap();
    }
    DecodeQ931ChargeValue(element);
    return 0;
}
