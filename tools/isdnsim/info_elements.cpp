/*
 * Turns call data into the byte contents of CAPI structs and Q.931 elements, and reads party
 * numbers back. The functions share no state: callingNumberStruct and callingNumber are
 * counterparts, as are calledNumberStruct and calledDigits, so a change to one side's octets needs
 * the same on the other. The party number, cause and progress builders mask values to their field
 * width, which cuts a value that is too large instead of refusing it. An info number or CIP value
 * without an entry gives 0 or an empty string.
 */
#include "tools/isdnsim/info_elements.h"

namespace isdnsim {

std::uint32_t infoMaskBitFor(std::uint16_t infoNumber) {
    // The top two bits decide before the element table is consulted: 0x8045 gives 0x10 here, while
    // 0x0008 falls through to the switch, which looks at the low byte only.
    if ((infoNumber & 0xC000) == 0x8000) {
        return 0x10;  // call progression: Q.931 message types
    }
    if ((infoNumber & 0xC000) == 0x4000) {
        return 0x40;  // charging
    }
    switch (infoNumber & 0xFF) {
        case 0x08:
            return 0x01;  // cause
        case 0x29:
            return 0x02;  // date/time
        case 0x28:
            return 0x04;  // display
        case 0x7E:
            return 0x08;  // user-user
        case 0x1E:
        case 0x27:
            return 0x10;  // progress and notification indicator
        case 0x1C:
            return 0x20;  // facility
        case 0x70:
            return 0x80;  // called party number
        case 0x18:
            return 0x100;  // channel identification
        case 0x74:
        case 0x76:
            return 0x400;  // redirecting, redirection number
        case 0xA1:
            return 0x1000;  // sending complete
        default:
            return 0;
    }
}

std::string callingNumberStruct(const PartyNumber& number) {
    std::string s;
    // The top bit stays clear to say that octet 3a follows. Type 2 and plan 1 give 0x21;
    // presentation 1 and screening 3 then give 0xA3.
    s += static_cast<char>(((number.type & 7) << 4) | (number.plan & 15));
    s += static_cast<char>(0x80 | ((number.presentation & 3) << 5) | (number.screening & 3));
    return s + number.digits;
}

std::string calledNumberStruct(const PartyNumber& number) {
    std::string s;
    // The top bit is set because no octet 3a follows, so the digits start at the second byte,
    // where calledDigits cuts. Type 0 and plan 1 give 0x81.
    s += static_cast<char>(0x80 | ((number.type & 7) << 4) | (number.plan & 15));
    return s + number.digits;
}

std::string calledDigits(const std::string& contents) {
    return contents.size() > 1 ? contents.substr(1) : std::string();
}

const char* presentationName(unsigned presentation) {
    switch (presentation) {
        case 0:
            return "allowed";
        case 1:
            return "restricted";
        case 2:
            return "unavailable";
        default:
            return "reserved";
    }
}

PartyNumber callingNumber(const std::string& contents) {
    PartyNumber number;
    if (contents.empty()) {
        return number;
    }
    const auto octet3 = static_cast<unsigned char>(contents[0]);
    number.type = (octet3 >> 4) & 7;
    number.plan = octet3 & 15;
    std::size_t digits = 1;
    // Without octet 3a, presentation and screening keep their defaults of 0 and 3, and the digits
    // start one byte earlier.
    if ((octet3 & 0x80) == 0 && contents.size() > 1) {
        const auto octet3a = static_cast<unsigned char>(contents[1]);
        number.presentation = (octet3a >> 5) & 3;
        number.screening = octet3a & 3;
        digits = 2;
    }
    number.digits = contents.size() > digits ? contents.substr(digits) : std::string();
    return number;
}

std::string causeElement(unsigned cause, unsigned location) {
    // The top bit marks each octet as the last of its group. Cause 16 at location 1 gives 81 90.
    return {static_cast<char>(0x80 | (location & 15)), static_cast<char>(0x80 | (cause & 0x7F))};
}

std::string progressElement(unsigned description, unsigned location) {
    return {static_cast<char>(0x80 | (location & 15)),
            static_cast<char>(0x80 | (description & 0x7F))};
}

std::string displayElement(const std::string& text) {
    return text;
}

std::string userUserElement(const std::string& text) {
    return '\x04' + text;
}

std::string dateTimeElement(int year, int month, int day, int hour, int minute, int second) {
    // The values are plain binary, not BCD, and the year loses its century: 2024 becomes 24.
    return {static_cast<char>(year % 100), static_cast<char>(month),  static_cast<char>(day),
            static_cast<char>(hour),       static_cast<char>(minute), static_cast<char>(second)};
}

std::string chargeUnitsElement(std::uint32_t units) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        // Least significant byte first: 300 units give 2C 01 00 00.
        s += static_cast<char>((units >> (8 * i)) & 0xFF);
    }
    return s;
}

std::string channelIdElement(unsigned bChannel, bool primaryRate) {
    // Basic rate puts channel 1 into the single octet 0x89; on primary rate channel 17 gives A9 83
    // 91.
    if (!primaryRate) {
        // Interface implicit, basic, exclusive, not the D channel, B1 or B2.
        return std::string(1, static_cast<char>(0x88 | (bChannel & 3)));
    }
    // Interface implicit, other (primary rate), exclusive, "as indicated in the following
    // octets"; then CCITT coding, a channel number, B-channel units; then the number.
    return {static_cast<char>(0xA9), static_cast<char>(0x83),
            static_cast<char>(0x80 | (bChannel & 0x7F))};
}

// CIP 1 and 16 share a bearer, as do 4 and 17. They differ in hlcForCip, which has an element only
// for 16 and 17.
std::string bearerForCip(unsigned cip) {
    switch (cip) {
        case 1:
        case 16:
            return "\x80\x90\xA3";  // speech, 64 kbit/s circuit, A-law
        case 4:
        case 17:
            return "\x90\x90\xA3";  // 3.1 kHz audio
        case 2:
            return std::string("\x88\x90", 2);  // unrestricted digital information
        default:
            return {};
    }
}

std::string hlcForCip(unsigned cip) {
    switch (cip) {
        case 16:
            return "\x91\x81";  // telephony
        case 17:
            return "\x91\x84";  // fax group 2/3
        default:
            return {};
    }
}

}  // namespace isdnsim
