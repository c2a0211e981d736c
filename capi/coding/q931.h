// Decoders of the Q.931 information elements that INFO_IND hands over (and of the octets
// of party numbers). Each takes the element's contents (the octets after its identifier
// and length), clears its output and fills only what the element holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "foundation/party_number.h"

namespace korvane {

using Q931Octets = std::span<const uint8_t>;

// Q.931 element identifiers the texts know.
// Q.931 message types that INFO_IND reports.
inline constexpr uint8_t kQ931Alerting = 0x01;
inline constexpr uint8_t kQ931SetupAcknowledge = 0x0D;
inline constexpr uint8_t kQ931Disconnect = 0x45;

inline constexpr uint8_t kQ931Cause = 0x08;
inline constexpr uint8_t kQ931ChannelIdentification = 0x18;
inline constexpr uint8_t kQ931Facility = 0x1C;
inline constexpr uint8_t kQ931Progress = 0x1E;
inline constexpr uint8_t kQ931NotificationIndicator = 0x27;
inline constexpr uint8_t kQ931Display = 0x28;
inline constexpr uint8_t kQ931DateTime = 0x29;
inline constexpr uint8_t kQ931CalledPartyNumber = 0x70;
inline constexpr uint8_t kQ931RedirectingNumber = 0x74;
inline constexpr uint8_t kQ931UserUser = 0x7E;

// Fields of one octet.
inline uint8_t Q931CodingStandard(uint8_t octet) {
    return (octet >> 5) & 3;
}
inline uint8_t Q931Location(uint8_t octet) {
    return octet & 15;
}
inline uint8_t Q931CauseValue(uint8_t octet) {
    return octet & 127;
}
inline uint8_t Q931CauseClass(uint8_t causeValue) {
    return (causeValue >> 4) & 7;
}

// Info number of INFO_IND: a Q.931 message type, an element identifier or a charge info.
enum class Q931InfoKind { MessageType, Element, Charge, Unknown };
Q931InfoKind Q931InfoNumberKind(uint16_t infoNumber);

struct Q931Cause {
    uint8_t CodingStandard = 0;
    uint8_t Location = 0;
    uint8_t CauseClass = 0;
    uint8_t CauseValue = 0;
    // 0x3480 | cause value, the form of CAPI's reason codes; 0 without a cause octet.
    uint16_t CapiCause = 0;
};
// The cause octet is the one after the first octet with bit 8 set (octet 3, or the
// recommendation octet 3a that follows an octet 3 with bit 8 clear).
void DecodeQ931Cause(Q931Octets element, Q931Cause& cause);

struct Q931Progress {
    uint8_t CodingStandard = 0;
    uint8_t Location = 0;
    uint8_t Description = 0;
};
void DecodeQ931Progress(Q931Octets element, Q931Progress& progress);

struct Q931ChannelIdentification {
    uint8_t InterfaceIdPresent = 0;  // bit 7
    uint8_t InterfaceType = 0;       // bit 6: 0 basic, 1 other (primary rate)
    uint8_t PreferredExclusive = 0;  // bit 4
    uint8_t DChannel = 0;            // bit 3
    uint8_t ChannelSelection = 0;    // bits 2-1
    std::string Channel;             // "D", "B1", "B2", "BRI" or empty
};
void DecodeQ931ChannelIdentification(Q931Octets element, Q931ChannelIdentification& channel);

struct Q931DateTime {
    uint8_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
void DecodeQ931DateTime(Q931Octets element, Q931DateTime& dateTime);

uint8_t DecodeQ931Notification(Q931Octets element);

// Display text, at most 82 characters (Windows-1252 as received).
std::string DecodeQ931Display(Q931Octets element);

// User-user information: the element's bytes (protocol discriminator first), at most 300.
std::string DecodeQ931UserUser(Q931Octets element);

// The 32-bit little-endian charge value at the start of a charge info; 0 when shorter.
uint32_t DecodeQ931ChargeValue(Q931Octets element);

// Type and plan of the first octet and the digits after it (at most 25).
void DecodeQ931CalledPartyNumber(Q931Octets element, TCapiPartyNumber& number);

}  // namespace korvane
