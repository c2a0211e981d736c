/*
 * Turns the contents of Q.931 elements into plain structs, numbers and strings. The functions
 * share no state and need no order of calls. An output struct is reset first and then filled as
 * far as the octets reach, so a short or empty element gives zeros and empty text, not an error.
 * Q931InfoNumberKind sorts the info number by its two top bits, which tells a caller whether an
 * element decoder or the charge decoder fits.
 */
#include "capi/coding/q931.h"

#include <algorithm>

namespace korvane {

namespace {

// A start at or past the end gives an empty string, which also keeps the subtraction below from
// wrapping. With 5 octets, from 1 and maximum 25 the result has 4 bytes.
std::string chars(Q931Octets octets, size_t from, size_t maximum) {
    if (from >= octets.size()) {
        return {};
    }
    const size_t n = std::min(octets.size() - from, maximum);
    return {reinterpret_cast<const char*>(octets.data() + from), n};
}

}  // namespace

Q931InfoKind Q931InfoNumberKind(uint16_t infoNumber) {
    const bool bit15 = infoNumber & 0x8000;
    const bool bit14 = infoNumber & 0x4000;
    if (bit15 && !bit14) {
        return Q931InfoKind::MessageType;
    }
    if (!bit15 && !bit14) {
        return Q931InfoKind::Element;
    }
    if (bit14 && !bit15) {
        return Q931InfoKind::Charge;
    }
    return Q931InfoKind::Unknown;
}

void DecodeQ931Cause(Q931Octets element, Q931Cause& cause) {
    cause = Q931Cause{};
    if (element.empty()) {
        return;
    }
    cause.CodingStandard = Q931CodingStandard(element[0]);
    cause.Location = Q931Location(element[0]);
    // Stopping one short of the end keeps element[i + 1] in range. For 0x80 0x90 the value is 0x90
    // & 127 = 16, its class 1 and CapiCause 0x3490.
    for (size_t i = 0; i + 1 < element.size(); ++i) {
        if (element[i] & 0x80) {
            cause.CauseValue = Q931CauseValue(element[i + 1]);
            cause.CauseClass = Q931CauseClass(cause.CauseValue);
            cause.CapiCause = static_cast<uint16_t>(0x3480 | cause.CauseValue);
            return;
        }
    }
}

void DecodeQ931Progress(Q931Octets element, Q931Progress& progress) {
    progress = Q931Progress{};
    if (element.empty()) {
        return;
    }
    progress.CodingStandard = Q931CodingStandard(element[0]);
    progress.Location = Q931Location(element[0]);
    if (element.size() > 1) {
        progress.Description = element[1] & 127;
    }
}

void DecodeQ931ChannelIdentification(Q931Octets element, Q931ChannelIdentification& channel) {
    channel = Q931ChannelIdentification{};
    if (element.empty()) {
        return;
    }
    const uint8_t octet = element[0];
    channel.InterfaceIdPresent = (octet >> 6) & 1;
    channel.InterfaceType = (octet >> 5) & 1;
    channel.PreferredExclusive = (octet >> 3) & 1;
    channel.DChannel = (octet >> 2) & 1;
    channel.ChannelSelection = octet & 3;
    if (channel.DChannel) {
        channel.Channel = "D";
    } else if (channel.InterfaceType == 0) {
        // Selection 0 or 3 on a basic interface names no single B channel, so Channel stays empty.
        if (channel.ChannelSelection == 1) {
            channel.Channel = "B1";
        } else if (channel.ChannelSelection == 2) {
            channel.Channel = "B2";
        }
    } else {
        channel.Channel = "BRI";
    }
}

void DecodeQ931DateTime(Q931Octets element, Q931DateTime& dateTime) {
    dateTime = Q931DateTime{};
    uint8_t* fields[] = {&dateTime.Year, &dateTime.Month,  &dateTime.Day,
                         &dateTime.Hour, &dateTime.Minute, &dateTime.Second};
    // A shorter element, such as one without seconds, leaves the remaining fields 0.
    for (size_t i = 0; i < std::size(fields) && i < element.size(); ++i) {
        *fields[i] = element[i];
    }
}

uint8_t DecodeQ931Notification(Q931Octets element) {
    return element.empty() ? 0 : element[0] & 127;
}

std::string DecodeQ931Display(Q931Octets element) {
    return chars(element, 0, 82);
}

std::string DecodeQ931UserUser(Q931Octets element) {
    return chars(element, 0, 300);
}

uint32_t DecodeQ931ChargeValue(Q931Octets element) {
    if (element.size() < 4) {
        return 0;
    }
    return element[0] | (uint32_t{element[1]} << 8) | (uint32_t{element[2]} << 16) |
           (uint32_t{element[3]} << 24);
}

void DecodeQ931CalledPartyNumber(Q931Octets element, TCapiPartyNumber& number) {
    number = TCapiPartyNumber{};
    if (element.empty()) {
        return;
    }
    // The mask drops the extension bit: 0xA1 gives type 2 and plan 1.
    number.TypeOfNumber = (element[0] >> 4) & 7;
    number.NumberingPlan = element[0] & 15;
    number.Digits = chars(element, 1, kMaxPartyDigits);
}

}  // namespace korvane
