/*
 * Checks how the contents of Q.931 information elements are decoded and put into words. The byte
 * lists hold an element's contents only, without its identifier and length. Decoders turn them
 * into fields, and the text functions turn fields, whole elements or CAPI info numbers into the
 * exact wording expected here. Short, empty, overlong and unknown input is covered too, and has to
 * end in zeros, cut lengths or a fallback text.
 */
#include "capi/q931_texts.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Q931Cause, CauseOctetFollowsTheFirstOctetWithBitEight) {
    struct Case {
        Bytes element;
        uint8_t value;
        uint16_t capi;
        uint8_t location;
    };
    // A first octet with bit 8 clear is continued by the next one, so in 02 80 91 the cause is
    // 0x91, not 0x80. The value drops bit 8 (0x91 gives 0x11), the CAPI cause keeps it under 0x34
    // (0x3491), and the location is in the first octet, so it survives a missing cause.
    const Case cases[] = {
        {{0x80, 0x90}, 0x10, 0x3490, 0},
        {{0x82, 0x91}, 0x11, 0x3491, 2},
        {{0x02, 0x80, 0x91}, 0x11, 0x3491, 2},        // recommendation octet 3a
        {{0x80, 0x90, 0x00, 0x01}, 0x10, 0x3490, 0},  // diagnostics after the cause
        {{0x80}, 0, 0, 0},                            // no cause octet
        {{0x02, 0x80}, 0, 0, 2},
        {{}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Q931Cause cause;
        DecodeQ931Cause(c.element, cause);
        EXPECT_EQ(cause.CauseValue, c.value) << ::testing::PrintToString(c.element);
        EXPECT_EQ(cause.CapiCause, c.capi) << ::testing::PrintToString(c.element);
        EXPECT_EQ(cause.Location, c.location) << ::testing::PrintToString(c.element);
    }
}

TEST(Q931Texts, InfoNumbersByKind) {
    // The top two bits choose the kind: 0x8000 a message type, 0x4000 supplementary information,
    // neither an information element. Both together, as in 0xC000, are unknown.
    EXPECT_EQ(Q931InfoNumberText(0x8045, {}), "DISCONNECT");
    EXPECT_EQ(Q931InfoNumberText(0x8099, {}), "unknown message");
    EXPECT_EQ(Q931InfoNumberText(0x0008, Bytes{0x80, 0x90}),
              "Cause: \"Normal call clearing\" - CauseCategory: \"normal event\" - "
              "CodingStandard: \"CCITT standardized coding (EuroISDN)\" - Location: \"User\"");
    // Charges are little-endian: 2C 01 00 00 is 0x012C, or 300.
    EXPECT_EQ(Q931InfoNumberText(0x4000, Bytes{0x2C, 0x01, 0, 0}),
              "total charges in charge units: 300");
    // A value shorter than its four bytes counts as 0, so the lone 5 is not taken as a charge.
    EXPECT_EQ(Q931InfoNumberText(0x4001, Bytes{5}), "total charges in national currency: 0");
    EXPECT_EQ(Q931InfoNumberText(0x4002, {}), "unknown Supplementary Info: 2 ");
    EXPECT_EQ(Q931InfoNumberText(0x0030, {}), "Info-Element nicht implementiert (48)");
    EXPECT_EQ(Q931InfoNumberText(0xC000, {}), "unbekannte InfoNumber (49152)");
}

TEST(Q931Texts, ElementTexts) {
    EXPECT_EQ(Q931ElementText(kQ931Progress, Bytes{0x82, 0x88}),
              "Progress: \"In-band information or an appropriate pattern is now available\" - "
              "CodingStandard: \"CCITT standardized coding (EuroISDN)\" - Location: \"Public "
              "network serving the local user\"");
    EXPECT_EQ(Q931ElementText(kQ931Display, Bytes{'H', 'a', 'l', 'l', 'o'}), "Display: Hallo");
    // The octets run year, month, day, hour, minute, while the text puts the day first; the absent
    // seconds show as 00.
    EXPECT_EQ(Q931ElementText(kQ931DateTime, Bytes{24, 6, 1, 13, 5}),
              "Date/Time: 01.06.24 13:05:00");
    // Octets that are not readable characters are shown in hex.
    EXPECT_EQ(Q931ElementText(kQ931Facility, Bytes{0x91, 0xA1}), "Facility: \"<91 a1>\"");
    // 0xA1 splits into bit 8, number type 2 (national) and numbering plan 1 (ISDN); the digits
    // follow it.
    EXPECT_EQ(Q931ElementText(kQ931CalledPartyNumber, Bytes{0xA1, '1', '2'}),
              "CalledPartyNumber: \"<12> (National number, ISDN/telephony numbering plan)\"");
    EXPECT_EQ(Q931ElementText(kQ931NotificationIndicator, Bytes{0x81}),
              "Notification Indicator: User resumed");
    EXPECT_EQ(Q931ElementText(kQ931NotificationIndicator, Bytes{0xF9}),
              "Notification Indicator: Unkown (0x79)");
    EXPECT_EQ(Q931ElementText(kQ931RedirectingNumber, {}), "ISDN-Element: Redirecting Number");
    // The leading 0x04 is the protocol discriminator, which is left out of the text.
    EXPECT_EQ(Q931ElementText(kQ931UserUser, Bytes{0x04, 'h', 'i'}), "User-to-User Data: hi");
    EXPECT_EQ(Q931ElementText(kQ931ChannelIdentification, Bytes{0x89}),
              "Channel Identification=<B1 Channel> (Interface identifier present=Implicite, "
              "Interface type=Basic, Preferred/Exclusive=Exclusive, D-channel indicator=not the "
              "D-channel, Information channel selection=B1)");
}

TEST(Q931Texts, SmallTables) {
    EXPECT_EQ(Q931LocationText(6), "unknown location");
    EXPECT_EQ(Q931LocationText(10), "Network beyond the interworking point");
    EXPECT_EQ(Q931ProgressText(8),
              "In-band information or an appropriate pattern is now available");
    EXPECT_EQ(Q931ProgressText(9), "unknown progress-indication");
    EXPECT_EQ(Q931CauseText(0x11), "User busy");
    // Bit 8 is ignored, so 0x91 reads as 0x11.
    EXPECT_EQ(Q931CauseText(0x91), "User busy");
    EXPECT_EQ(Q931CauseText(0x4F), "Service or option not available, unspecified");
    EXPECT_EQ(Q931CauseText(0x7E), "unknown cause");
    EXPECT_EQ(Q931CauseCategoryText(8), "unknown cause-category");
    EXPECT_EQ(Q931CodingStandardText(4), "unknown coding-standard");
    EXPECT_EQ(Q931NumberTypeText(5), "0x05");
    EXPECT_EQ(Q931NumberingPlanText(15), "Reserved for extension");
    EXPECT_EQ(Q931NumberingPlanText(2), "0x02");
    EXPECT_EQ(Q931ScreeningText(3), "Network provided");
    EXPECT_EQ(Q931PresentationText(2), "Number not available due to interworking");
}

TEST(Q931ChannelIdentification, ChannelTextByInterfaceAndSelection) {
    struct Case {
        uint8_t octet;
        const char* channel;
        const char* selection;
    };
    // The low two bits select the channel, unless another bit overrides them: 0x8C sets 0x04, the
    // D-channel indicator, and 0xA1 sets 0x20, the interface type, so its low bits 01 no longer
    // yield B1 as the channel.
    const Case cases[] = {
        {0x81, "B1", "B1 Channel"},    {0x82, "B2", "B2 Channel"},
        {0x80, "", "No channel"},      {0x83, "", "Any Channel (Mutlirate)"},
        {0x8C, "D", "does not apply"}, {0xA1, "BRI", "B1 As indicated in following octets"},
    };
    for (const Case& c : cases) {
        Q931ChannelIdentification channel;
        DecodeQ931ChannelIdentification(Bytes{c.octet}, channel);
        EXPECT_EQ(channel.Channel, c.channel) << int{c.octet};
        // The surrounding =< and > make the whole selection text match, not just a part of a
        // longer one.
        EXPECT_NE(Q931ChannelText(channel).find(std::string("=<") + c.selection + ">"),
                  std::string::npos)
            << int{c.octet};
    }
}

TEST(Q931Decoders, ShortAndLongElementsStayBounded) {
    Q931DateTime t;
    // Only year and month are present, so the day has to stay 0.
    DecodeQ931DateTime(Bytes{24, 12}, t);
    EXPECT_EQ(t.Month, 12);
    EXPECT_EQ(t.Day, 0);
    EXPECT_EQ(DecodeQ931Display(Bytes(100, 'x')).size(), 82u);
    // The limit applies to the text without the first octet: 399 characters remain and 300 are
    // kept.
    EXPECT_EQ(DecodeQ931UserUser(Bytes(400, 'u')).size(), 300u);
    EXPECT_EQ(DecodeQ931ChargeValue(Bytes{1, 2, 3}), 0u);
    EXPECT_EQ(DecodeQ931Notification({}), 0);
    Q931Progress progress;
    // 0xE2 has 11 in bits 7 and 6, hence coding standard 3; with no second octet the description
    // stays 0.
    DecodeQ931Progress(Bytes{0xE2}, progress);
    EXPECT_EQ(progress.CodingStandard, 3);
    EXPECT_EQ(progress.Description, 0);
    TCapiPartyNumber number;
    DecodeQ931CalledPartyNumber(Bytes(40, '7'), number);
    EXPECT_EQ(number.Digits.size(), 25u);
}

}  // namespace
}  // namespace korvane
