#pragma once
// Contents of the CAPI structs and Q.931 information elements the network sends: party
// numbers, causes, progress, display, date/time, charges, channel identification. Every
// function returns the struct contents without its length prefix.

#include <cstdint>
#include <string>

namespace isdnsim {

// Info numbers of INFO_IND: Q.931 message types (bit 15), elements, and charge information.
inline constexpr std::uint16_t kInfoAlerting = 0x8001;
inline constexpr std::uint16_t kInfoCallProceeding = 0x8002;
inline constexpr std::uint16_t kInfoProgress = 0x8003;
inline constexpr std::uint16_t kInfoSetupAck = 0x800D;
inline constexpr std::uint16_t kInfoDisconnect = 0x8045;
inline constexpr std::uint16_t kInfoCauseElement = 0x0008;
inline constexpr std::uint16_t kInfoChannelId = 0x0018;
inline constexpr std::uint16_t kInfoFacilityElement = 0x001C;
inline constexpr std::uint16_t kInfoProgressElement = 0x001E;
inline constexpr std::uint16_t kInfoDisplay = 0x0028;
inline constexpr std::uint16_t kInfoUserUser = 0x007E;
inline constexpr std::uint16_t kInfoDateTime = 0x0029;
inline constexpr std::uint16_t kInfoCalledNumber = 0x0070;
inline constexpr std::uint16_t kInfoChargeUnits = 0x4000;

// The info-mask bit of LISTEN_REQ that lets an info number through.
std::uint32_t infoMaskBitFor(std::uint16_t infoNumber);
inline constexpr std::uint32_t kInfoMaskEarlyB3 = 0x200;

struct PartyNumber {
    std::string digits;
    unsigned type = 0;          // 0 unknown, 1 international, 2 national, 4 subscriber
    unsigned plan = 1;          // ISDN/telephony
    unsigned presentation = 0;  // 0 allowed, 1 restricted, 2 not available
    unsigned screening = 3;     // 0 user provided, 1 verified, 2 failed, 3 network provided
};

// "allowed", "restricted", "unavailable" (the configuration's words), else "reserved".
const char* presentationName(unsigned presentation);
std::string callingNumberStruct(const PartyNumber& number);
std::string calledNumberStruct(const PartyNumber& number);
// Digits of a called-party struct (octet 3, then the digits) and of a calling or connected
// party struct (octets 3 and 3a, then the digits).
std::string calledDigits(const std::string& contents);
PartyNumber callingNumber(const std::string& contents);

// Q.931 cause value (1..127) to the CAPI reason of DISCONNECT_IND.
inline std::uint16_t causeReason(unsigned cause) {
    return static_cast<std::uint16_t>(0x3480 | (cause & 0x7F));
}
std::string causeElement(unsigned cause, unsigned location);
std::string progressElement(unsigned description, unsigned location);
std::string displayElement(const std::string& text);
// User-user information: protocol discriminator 4 (IA5 characters), then the text.
std::string userUserElement(const std::string& text);
std::string dateTimeElement(int year, int month, int day, int hour, int minute, int second);
std::string chargeUnitsElement(std::uint32_t units);
// Channel identification of an exclusive B channel: on a basic-rate interface (two B
// channels) the channel in the first octet; on a primary-rate one its number in the
// octets that follow.
std::string channelIdElement(unsigned bChannel, bool primaryRate);
// Bearer capability and high-layer compatibility for a CIP value (speech, telephony, ...).
std::string bearerForCip(unsigned cip);
std::string hlcForCip(unsigned cip);

}  // namespace isdnsim
