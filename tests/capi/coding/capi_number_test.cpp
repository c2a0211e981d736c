/*
 * Checks the conversion between party numbers or subaddresses and the CAPI structs that carry
 * them, mostly by encoding a value, comparing the exact bytes and decoding them again. Fields that
 * a struct has no room for come back as zero, so the round trip is not always an identity.
 * Decoders overwrite the whole target, which is why one variable can be reused from step to step.
 */
#include "capi/coding/capi_number.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;

TCapiPartyNumber number(uint8_t type, uint8_t plan, uint8_t presentation, uint8_t screening,
                        std::string digits) {
    TCapiPartyNumber n;
    n.TypeOfNumber = type;
    n.NumberingPlan = plan;
    n.Presentation = presentation;
    n.Screening = screening;
    n.Digits = std::move(digits);
    return n;
}

TEST(CapiNumber, CallingAndCalledNumbersCodeAsQ931Octets) {
    CapiHeldStruct s;
    EncodeCallingPartyNumber(s, number(1, 1, 0, 3, "4930"));
    // The first octet is type << 4 | plan = 0x11. The second is 0x80 | presentation << 5 |
    // screening = 0x83.
    EXPECT_EQ(s, (Bytes{6, 0x11, 0x83, '4', '9', '3', '0'}));
    TCapiPartyNumber back;
    DecodeCallingPartyNumber(s, back);
    EXPECT_EQ(back, number(1, 1, 0, 3, "4930"));

    EncodeCalledPartyNumber(s, number(2, 1, 3, 3, "301234"));
    // A called number has no presentation octet, so its single octet carries the 0x80 bit: 0x80 |
    // 2 << 4 | 1 = 0xA1. The presentation and screening passed in are dropped and decode as 0.
    EXPECT_EQ(s, (Bytes{7, 0xA1, '3', '0', '1', '2', '3', '4'}));
    DecodeCalledPartyNumber(s, back);
    EXPECT_EQ(back, number(2, 1, 0, 0, "301234"));

    // Presentation restricted, network provided: the connected number uses the same coding.
    EncodeCallingPartyNumber(s, number(0, 0, 1, 3, ""));
    EXPECT_EQ(s, (Bytes{2, 0x00, 0xA3}));
    DecodeConnectedNumber(s, back);
    EXPECT_EQ(back, number(0, 0, 1, 3, ""));
}

TEST(CapiNumber, DecodersReadOnlyWhatTheStructHolds) {
    // Starts from junk in every field, so a field that a decoder forgets to reset is noticed.
    TCapiPartyNumber n = number(7, 7, 3, 3, "junk");
    // 0x21 lacks the 0x80 bit and so announces a second octet, but the struct ends there; type and
    // plan are kept and the rest is zero.
    DecodeCallingPartyNumber(Bytes{1, 0x21}, n);
    EXPECT_EQ(n, number(2, 1, 0, 0, ""));
    DecodeCallingPartyNumber({}, n);
    EXPECT_EQ(n, TCapiPartyNumber{});
    DecodeCallingPartyNumber(Bytes{9, 0x21, 0x80, '1'}, n);  // longer than its bytes
    EXPECT_EQ(n, TCapiPartyNumber{});
    DecodeCalledPartyNumber(Bytes{0}, n);
    EXPECT_EQ(n, TCapiPartyNumber{});
    const std::string thirty(30, '5');
    // The length 31 covers one octet and 30 digits; the decoder keeps the first 25.
    Bytes longNumber = {31, 0x81};
    longNumber.insert(longNumber.end(), thirty.begin(), thirty.end());
    DecodeCalledPartyNumber(longNumber, n);
    EXPECT_EQ(n.Digits, std::string(25, '5'));
}

TEST(CapiNumber, SubaddressesCodeTypeAndOddEven) {
    TCapiSubaddress s;
    s.OddEven = 1;
    CapiHeldStruct out;
    EncodeCalledSubaddress(out, s);
    // The octet is 0x80 | type << 4 | odd/even << 3, so 0x88 here and 0xA0 for type 2 below.
    EXPECT_EQ(out, (Bytes{1, 0x88}));
    s.Type = 2;
    s.OddEven = 0;
    s.Subaddress = std::string(22, 'x');
    EncodeCallingSubaddress(out, s);
    // The encoder cuts the 22 characters to 20: prefix, octet and 20 characters make 22 bytes.
    ASSERT_EQ(out.size(), 22u);
    EXPECT_EQ(out[1], 0xA0);
    TCapiSubaddress back;
    DecodeConnectedSubaddress(out, back);
    EXPECT_EQ(back.Type, 2);
    EXPECT_EQ(back.Subaddress, std::string(20, 'x'));
    DecodeCalledSubaddress(Bytes{0}, back);
    EXPECT_EQ(back, TCapiSubaddress{});
}

TEST(CapiNumber, FacilityNumbersKeepTheirDigitsAtByteThree) {
    CapiHeldStruct s;
    EncodeFacilityPartyNumber(s, 1, number(2, 1, 0, 0, "3012"));
    EXPECT_EQ(s, (Bytes{7, 1, 0x21, 0x80, '3', '0', '1', '2'}));
    TCapiPartyNumber back;
    DecodeFacilityPartyNumber(s, back);
    EXPECT_EQ(back, number(2, 1, 0, 0, "3012"));

    // With 0 as the leading byte the two bytes after it are zero too, so type, plan and
    // presentation are lost, but the digits still start at data byte 3.
    EncodeFacilityPartyNumber(s, 0, number(2, 1, 1, 3, "99"));
    EXPECT_EQ(s, (Bytes{5, 0, 0, 0, '9', '9'}));
    DecodeFacilityPartyNumber(s, back);
    EXPECT_EQ(back, number(0, 0, 0, 0, "99"));

    // The struct stops before its third byte, which must not cost the type and plan already read.
    DecodeFacilityPartyNumber(Bytes{2, 1, 0x21}, back);
    EXPECT_EQ(back, number(2, 1, 0, 0, ""));
}

TEST(CapiNumber, BProtocolHoldsProtocolsAndWholeConfigurations) {
    CapiHeldStruct s;
    // The three protocols go out as words, 6 bytes, then four configurations with their prefixes:
    // 1 + 3 + 1 + 1 bytes.
    EncodeBProtocol(s, 1, 1, 0, {}, Bytes{2, 'a', 'b'}, {}, {});
    // 12 data bytes, then the extra 0 that every built struct carries.
    EXPECT_EQ(s, (Bytes{12, 1, 0, 1, 0, 0, 0, 0, 2, 'a', 'b', 0, 0, 0}));
}

}  // namespace
}  // namespace korvane
