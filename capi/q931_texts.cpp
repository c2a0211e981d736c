/*
 * Turns Q.931 message types, information elements and charge values into readable text.
 * Q931InfoNumberText is the broadest entry: it sorts an info number by kind and passes the low
 * byte on to the message, element or charge function. For a cause or progress element, for
 * example, Q931ElementText calls a helper that decodes the octets into a struct, and the small
 * text functions then name its fields. Nothing is stored between calls, so the functions can be
 * used in any order. A code without a text yields a fallback, and string_view results refer to
 * literals that outlive the call.
 */
#include "capi/q931_texts.h"

#include <array>
#include <cstdio>
#include <utility>

#include "capi/coding/capi_struct.h"
#include "foundation/format.h"

namespace korvane {

namespace {

// Scans from the front and returns the first row whose key matches, so rows may stand in any
// order, but a repeated key would hide the later one. The result refers to the table's text or to
// otherwise itself, which must therefore outlive the result; the callers here pass literals or an
// empty view.
template <size_t N>
std::string_view lookup(const std::array<std::pair<int, std::string_view>, N>& table, int key,
                        std::string_view otherwise) {
    for (const auto& [k, text] : table) {
        if (k == key) {
            return text;
        }
    }
    return otherwise;
}

// The size must equal the number of rows. Too many rows don't compile; too few leave filler rows
// with key 0 and an empty text, which lookup would return for message type 0 in place of "unknown
// message".
constexpr std::array<std::pair<int, std::string_view>, 25> kMessageTypes = {{
    {0x01, "ALERTING"},
    {0x02, "CALL PROCEEDING"},
    {0x03, "PROGRESS"},
    {0x05, "SETUP"},
    {0x07, "CONNECT"},
    {0x0D, "SETUP ACKNOWLEDGE"},
    {0x0F, "CONNECT KNOWLEDGE"},
    {0x20, "USER INFORMATION"},
    {0x21, "SUSPEND REJECT"},
    {0x22, "RESUME REJECT"},
    {0x25, "SUSPEND"},
    {0x26, "RESUME"},
    {0x2D, "SUSPEND ACKNOWLEDGE"},
    {0x2E, "RESUME ACKNOWLEDGE"},
    {0x45, "DISCONNECT"},
    {0x4D, "RELEASE"},
    {0x5A, "RELEASE COMPLETE"},
    {0x46, "RESTART"},
    {0x4E, "RESTART ACKNOWLEDGE"},
    {0x60, "SEGMENT"},
    {0x6E, "NOTIFY"},
    {0x75, "STATUS ENQUIRY"},
    {0x79, "CONGESTION CONTROL"},
    {0x7B, "INFORMATION"},
    {0x7D, "STATUS"},
}};

// Keys are stored with bit 0x80 set, because Q931CauseText sets that bit in the value before it
// searches. A row added as 0x10 would never be found; as 0x90 it serves both 0x10 and 0x90.
constexpr std::array<std::pair<int, std::string_view>, 53> kCauses = {{
    {0x80, "Normal Disconnect"},
    {0x81, "Unassigned (Unallocated number)"},
    {0x82, "No route to specified transit network"},
    {0x83, "No route to destination"},
    {0x86, "Channel unacceptable"},
    {0x87, "Call awarded and being delivered in an established channel"},
    {0x90, "Normal call clearing"},
    {0x91, "User busy"},
    {0x92, "No user responding"},
    {0x93, "User alerting, no answer"},
    {0x95, "Call rejected"},
    {0x96, "Number changed"},
    {0x9A, "Non-selected user clearing"},
    {0x9B, "Destination out of order"},
    {0x9C, "Invalid number format"},
    {0x9D, "Facility rejected"},
    {0x9E, "Response to STATUS ENQUIRY"},
    {0x9F, "Normal unspecified"},
    {0xA2, "No circuit/channel available"},
    {0xA6, "Network out of order"},
    {0xA9, "Temporary failure"},
    {0xAA, "Switching equipment congestion"},
    {0xAB, "Access information discarded"},
    {0xAC, "Requested circuit/channel not available"},
    {0xAF, "Resource unavailable, unspecified"},
    {0xB1, "Quality of service unavailable"},
    {0xB2, "Requested facility not subscribed"},
    {0xB9, "Bearer capability not authorized"},
    {0xBA, "Bearer capability not presently available"},
    {0xBF, "Service or option not available, unspecified"},
    {0xC1, "Bearer capability not implemented"},
    {0xC2, "Channel type not implemented"},
    {0xC5, "Requested facility not implemented"},
    {0xC6, "Only restricted information bearer capability available"},
    {0xCF, "Service or option not available, unspecified"},
    {0xD1, "Invalid call reference value"},
    {0xD2, "Identified channel does not exist"},
    {0xD3, "A suspended call exists, but this identity does not"},
    {0xD4, "Call identity in use"},
    {0xD5, "No call suspended"},
    {0xD6, "Call having the requested call identity has been cleared"},
    {0xD8, "Incompatible destination"},
    {0xDB, "Invalid transit network selection"},
    {0xDF, "Invalid message, unspecified"},
    {0xE0, "Mandatory Information Element is missing"},
    {0xE1, "Message type non-existent or not implemented"},
    {0xE2, "Message not compatible with call state, or not implemented"},
    {0xE3, "Information Element non-existent or not implemented"},
    {0xE4, "Invalid Information Element contents"},
    {0xE5, "Message not compatible with call state"},
    {0xE6, "Recovery on time expiry"},
    {0xEF, "Protocol Error, unspecified"},
    {0xFF, "Interworking, unspecified"},
}};

constexpr std::array<std::pair<int, std::string_view>, 7> kLocations = {{
    {0, "User"},
    {1, "Private network serving the local user"},
    {2, "Public network serving the local user"},
    {3, "Transit network"},
    {4, "Public network serving the remote user"},
    {5, "Private network serving the remote user"},
    {10, "Network beyond the interworking point"},
}};

constexpr std::array<std::pair<int, std::string_view>, 6> kProgress = {{
    {1,
     "Call is not end-to-end ISDN; further call progress information may be available "
     "in-band"},
    {2, "Destination address is non ISDN"},
    {3, "Origination address is non ISDN"},
    {4, "Call has returned to the ISDN"},
    {5, "Interworking has occurred and has resulted in a telecommunication service change"},
    {8, "In-band information or an appropriate pattern is now available"},
}};

constexpr std::array<std::pair<int, std::string_view>, 7> kNumberTypes = {{
    {0, "Unknown"},
    {1, "International number"},
    {2, "National number"},
    {3, "Network specific number"},
    {4, "Subscriber number"},
    {6, "Abbreviated number"},
    {7, "Reserved for extension"},
}};

constexpr std::array<std::pair<int, std::string_view>, 7> kNumberingPlans = {{
    {0, "Unknown"},
    {1, "ISDN/telephony numbering plan"},
    {3, "Data numbering plan"},
    {4, "Telex numbering plan"},
    {8, "National standard numbering plan"},
    {9, "Private numbering plan"},
    {15, "Reserved for extension"},
}};

// The string copies are needed because %s reads up to a terminating zero, which a string_view
// doesn't promise. The temporaries live until the whole return expression is done, so the pointers
// stay valid while formatText reads them.
std::string causeText(Q931Octets element) {
    Q931Cause cause;
    DecodeQ931Cause(element, cause);
    return formatText(
        "Cause: \"%s\" - CauseCategory: \"%s\" - CodingStandard: \"%s\" - Location: \"%s\"",
        std::string(Q931CauseText(cause.CauseValue)).c_str(),
        std::string(Q931CauseCategoryText(cause.CauseClass)).c_str(),
        std::string(Q931CodingStandardText(cause.CodingStandard)).c_str(),
        std::string(Q931LocationText(cause.Location)).c_str());
}

std::string progressText(Q931Octets element) {
    Q931Progress progress;
    DecodeQ931Progress(element, progress);
    return formatText("Progress: \"%s\" - CodingStandard: \"%s\" - Location: \"%s\"",
                      std::string(Q931ProgressText(progress.Description)).c_str(),
                      std::string(Q931CodingStandardText(progress.CodingStandard)).c_str(),
                      std::string(Q931LocationText(progress.Location)).c_str());
}

// Each field gets at least two digits, day first: day 5, month 3, year 24 at 9:07:00 gives
// "05.03.24 09:07:00".
std::string dateTimeText(Q931Octets element) {
    Q931DateTime t;
    DecodeQ931DateTime(element, t);
    return formatText("Date/Time: %.2d.%.2d.%.2d %.2d:%.2d:%.2d", t.Day, t.Month, t.Year, t.Hour,
                      t.Minute, t.Second);
}

// Digits "12345" with type 2 and plan 1 read "<12345> (National number, ISDN/telephony numbering
// plan)". Codes without a text appear in hex inside the parentheses.
std::string calledPartyText(Q931Octets element) {
    TCapiPartyNumber number;
    DecodeQ931CalledPartyNumber(element, number);
    return "CalledPartyNumber: \"<" + number.Digits + "> (" +
           Q931NumberTypeText(number.TypeOfNumber) + ", " +
           Q931NumberingPlanText(number.NumberingPlan) + ")\"";
}

// The user-user text: the information after the protocol discriminator.
std::string userUserText(Q931Octets element) {
    const std::string bytes = DecodeQ931UserUser(element);
    // substr(1) throws on an empty string, hence the check. A single byte passes and gives an
    // empty text.
    return bytes.empty() ? bytes : bytes.substr(1);
}

}  // namespace

// The kind decides what the low byte means: 0x05 is "SETUP" for a message type, but an element
// identifier or a charge kind otherwise. The element octets play no part for message types.
std::string Q931InfoNumberText(uint16_t infoNumber, Q931Octets element) {
    const uint8_t low = static_cast<uint8_t>(infoNumber);
    switch (Q931InfoNumberKind(infoNumber)) {
        case Q931InfoKind::MessageType:
            return std::string(Q931MessageTypeName(low));
        case Q931InfoKind::Element:
            return Q931ElementText(low, element);
        case Q931InfoKind::Charge:
            return Q931ChargeText(low, element);
        case Q931InfoKind::Unknown:
            break;
    }
    // Prints the whole 16-bit number in decimal, not just the low byte: 0x4005 shows as 16389.
    return formatText("unbekannte InfoNumber (%d)", infoNumber);
}

std::string_view Q931MessageTypeName(uint8_t messageType) {
    return lookup(kMessageTypes, messageType, "unknown message");
}

std::string Q931ElementText(uint8_t identifier, Q931Octets element) {
    switch (identifier) {
        case kQ931Cause:
            return causeText(element);
        // The braces give channel its own scope; without them the later case labels would jump
        // past its initialization, which doesn't compile.
        case kQ931ChannelIdentification: {
            Q931ChannelIdentification channel;
            DecodeQ931ChannelIdentification(element, channel);
            return Q931ChannelText(channel);
        }
        case kQ931Facility:
            return "Facility: \"" + CapiHexDump(element) + "\"";
        case kQ931Progress:
            return progressText(element);
        case kQ931NotificationIndicator:
            return "Notification Indicator: " +
                   Q931NotificationText(DecodeQ931Notification(element));
        case kQ931Display:
            return "Display: " + DecodeQ931Display(element);
        case kQ931DateTime:
            return dateTimeText(element);
        case kQ931CalledPartyNumber:
            return calledPartyText(element);
        case kQ931RedirectingNumber:
            return "ISDN-Element: Redirecting Number";
        case kQ931UserUser:
            return "User-to-User Data: " + userUserText(element);
        default:
            return formatText("Info-Element nicht implementiert (%d)", identifier);
    }
}

// The value is decoded before kind is looked at, and the cast gives %d the signed int it expects.
// Kind only picks the wording; the decoded number is printed as it is, with no multiplier applied.
std::string Q931ChargeText(uint8_t kind, Q931Octets element) {
    const auto value = static_cast<int32_t>(DecodeQ931ChargeValue(element));
    switch (kind) {
        case 0:
            return formatText("total charges in charge units: %d", value);
        case 1:
            return formatText("total charges in national currency: %d", value);
        default:
            return formatText("unknown Supplementary Info: %d ", kind);
    }
}

std::string_view Q931LocationText(uint8_t location) {
    return lookup(kLocations, location, "unknown location");
}

// The codes 0 to 3 have no gaps, so the value is the index itself. The bounds check comes first,
// and 4 and above take the fallback text.
std::string_view Q931CodingStandardText(uint8_t codingStandard) {
    static constexpr std::array<std::string_view, 4> kTexts = {
        "CCITT standardized coding (EuroISDN)", "ISO/IEC standard", "National standard",
        "Standard defined for the network (either public or private) present on the network "
        "side of the interface"};
    return codingStandard < kTexts.size() ? kTexts[codingStandard] : "unknown coding-standard";
}

std::string_view Q931ProgressText(uint8_t description) {
    return lookup(kProgress, description, "unknown progress-indication");
}

// 0x11 | 0x80 is 0x91, so both forms give "User busy".
std::string_view Q931CauseText(uint8_t causeValue) {
    return lookup(kCauses, causeValue | 0x80, "unknown cause");
}

// The class is the index. Classes 0 and 1 share one text, and both entries must stay or the later
// classes would shift down by one.
std::string_view Q931CauseCategoryText(uint8_t causeClass) {
    static constexpr std::array<std::string_view, 8> kTexts = {
        "normal event",
        "normal event",
        "resource unavailable",
        "service or option not available",
        "service or option not implemented",
        "invalid message (e.g. parameter out of range)",
        "protocol error (e.g. unknown message)",
        "interworking"};
    return causeClass < kTexts.size() ? kTexts[causeClass] : "unknown cause-category";
}

// Returns a string rather than a view because the fallback is built at run time with the value in
// it, 5 as 0x05.
std::string Q931NotificationText(uint8_t notification) {
    switch (notification) {
        case 0:
            return "User suspended";
        case 1:
            return "User resumed";
        case 2:
            return "Bearer service change";
        default:
            return formatText("Unkown (0x%.2x)", notification);
    }
}

// With DChannel set, ChannelSelection isn't consulted and the text in angle brackets stays "does
// not apply".
std::string Q931ChannelText(const Q931ChannelIdentification& c) {
    std::string_view selection = "does not apply";
    if (!c.DChannel) {
        static constexpr std::array<std::string_view, 4> kBasic = {
            "No channel", "B1 Channel", "B2 Channel", "Any Channel (Mutlirate)"};
        static constexpr std::array<std::string_view, 4> kOther = {
            "No channel", "B1 As indicated in following octets", "Reserved",
            "Any Channel (Mutlirate)"};
        // Selection 1 reads "B1 Channel" on interface type 0, but "B1 As indicated in following
        // octets" on other types. The mask keeps the index within the four entries whatever the
        // field holds.
        selection = (c.InterfaceType == 0 ? kBasic : kOther)[c.ChannelSelection & 3];
    }
    return formatText(
        "Channel Identification=<%s> (Interface identifier present=%s, Interface type=%s, "
        "Preferred/Exclusive=%s, D-channel indicator=%s, Information channel selection=%s)",
        std::string(selection).c_str(), c.InterfaceIdPresent ? "Explicite" : "Implicite",
        c.InterfaceType ? "Other e.g. primary rate" : "Basic",
        c.PreferredExclusive ? "Exclusive" : "Preferred",
        c.DChannel ? "D-channel" : "not the D-channel", c.Channel.c_str());
}

// An empty view marks a missing row, which works as long as no row has an empty text. Type 2 gives
// "National number"; type 5 has no row and gives "0x05".
std::string Q931NumberTypeText(uint8_t typeOfNumber) {
    const std::string_view text = lookup(kNumberTypes, typeOfNumber, {});
    return text.empty() ? formatText("0x%.2x", typeOfNumber) : std::string(text);
}

// Same scheme as Q931NumberTypeText: plan 2 has no row and gives "0x02".
std::string Q931NumberingPlanText(uint8_t numberingPlan) {
    const std::string_view text = lookup(kNumberingPlans, numberingPlan, {});
    return text.empty() ? formatText("0x%.2x", numberingPlan) : std::string(text);
}

// Only the two low bits count, so no fallback is needed: 5 reads as 1, "User-provided, verified
// and passed".
std::string_view Q931ScreeningText(uint8_t screening) {
    static constexpr std::array<std::string_view, 4> kTexts = {
        "User-provided, not screened", "User-provided, verified and passed",
        "User-provided, verified and failed", "Network provided"};
    return kTexts[screening & 3];
}

// Masked in the same way, so the index can't leave the table: 6 reads as 2, "Number not available
// due to interworking".
std::string_view Q931PresentationText(uint8_t presentation) {
    static constexpr std::array<std::string_view, 4> kTexts = {
        "Presentation allowed", "Presentation restricted",
        "Number not available due to interworking", "Reserved"};
    return kTexts[presentation & 3];
}

}  // namespace korvane
