// The command record's bytes at their offsets, round trips, the hand-over and the bounds of
// records that come from outside.

#include "daemon/command_options.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// Pins down the 317-byte layout of the command record and the 321-byte hand-over message that
// carries it. The tests encode options, then look at raw bytes through this helper or decode them
// again and compare. Texts stand in fixed fields with room for a closing zero, and numbers are
// little-endian. Since records may come from outside, a wrong length is refused and a text without
// its zero must not run into the next field.
std::string at(const std::array<std::uint8_t, 317>& record, std::size_t offset, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(record.data()) + offset, n);
}

// No field is left at its cleared value, so one that encode or decode forgets breaks the round
// trip. Flags hold values above 1 to show that the byte itself is kept.
TDaemonCommandOptions everyField() {
    TDaemonCommandOptions o;
    o.NumberGiven = 1;
    o.Number = "0301234";
    o.CfActivate = 1;
    o.CfDeactivate = 2;
    o.CfProcedure = 2;
    o.CfBasicService = 255;
    o.CfText1 = "123";
    o.CfText2 = "456";
    o.SwitchH = 1;
    o.SwitchX = 3;
    o.SwitchA = 4;
    o.Profile = "work";
    o.ParamGiven = 5;
    o.Param = "ansage.wav";
    o.SwitchW = 6;
    o.MultiInstance = 7;
    o.SwitchM = 8;
    o.ShowSplash = 9;
    o.TransferGiven = 10;
    o.TransferTarget = "0301234";
    o.MicGainGiven = 11;
    o.MicGain = -33;
    o.SpkGainGiven = 12;
    o.SpkGain = 0x01020304;
    return o;
}

TEST(CommandOptionsTest, FieldsStandAtTheirOffsets) {
    const auto r = everyField().encode();
    ASSERT_EQ(r.size(), 317u);
    struct Byte {
        std::size_t offset;
        std::uint8_t value;
    };
    // The gaps between these offsets are the texts and the gains: Number, for example, fills bytes
    // 1 to 41, which is 40 characters and a zero.
    const Byte bytes[] = {{0, 1},   {42, 1},   {43, 2},   {44, 2},  {45, 255}, {128, 1},
                          {129, 3}, {130, 4},  {152, 5},  {281, 6}, {282, 7},  {283, 8},
                          {284, 9}, {285, 10}, {307, 11}, {312, 12}};
    for (const auto& b : bytes) {
        EXPECT_EQ(r[b.offset], b.value) << "offset " << b.offset;
    }
    // The explicit length keeps the closing zero in the expected string; without it the literal
    // would end before the zero and the comparison would fail.
    EXPECT_EQ(at(r, 1, 8), std::string("0301234\0", 8));
    EXPECT_EQ(at(r, 46, 4), std::string("123\0", 4));
    EXPECT_EQ(at(r, 87, 4), std::string("456\0", 4));
    EXPECT_EQ(at(r, 131, 5), std::string("work\0", 5));
    EXPECT_EQ(at(r, 153, 11), std::string("ansage.wav\0", 11));
    EXPECT_EQ(at(r, 286, 8), std::string("0301234\0", 8));
    EXPECT_EQ(at(r, 308, 4), "\xdf\xff\xff\xff");  // -33, little-endian
    EXPECT_EQ(at(r, 313, 4), "\x04\x03\x02\x01");
}

TEST(CommandOptionsTest, ClearedRecordIsAllZero) {
    // Covers the unused bytes of the text fields too, which must not carry leftovers.
    const auto r = TDaemonCommandOptions{}.encode();
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i], 0) << "offset " << i;
    }
}

TEST(CommandOptionsTest, RoundTripKeepsEveryField) {
    const auto options = everyField();
    EXPECT_EQ(TDaemonCommandOptions::decode(options.encode()), options);
}

TEST(CommandOptionsTest, LongTextsAreCutToTheirFields) {
    TDaemonCommandOptions o;
    o.Number = std::string(60, '1');
    o.Param = std::string(200, 'p');
    o.Profile = std::string(30, 'w');
    const auto back = TDaemonCommandOptions::decode(o.encode());
    EXPECT_EQ(back.Number, std::string(40, '1'));
    EXPECT_EQ(back.Param, std::string(127, 'p'));
    EXPECT_EQ(back.Profile, std::string(20, 'w'));
}

TEST(CommandOptionsTest, FullWidthFieldsWithoutTerminatorStayInTheirField) {
    auto r = TDaemonCommandOptions{}.encode();
    // Fills all 41 bytes, so the 41st "7" stands where the zero belongs. Decoding keeps 40 and
    // must not read on into CfActivate at byte 42.
    std::fill(r.begin() + 1, r.begin() + 42, '7');     // Number, no zero
    std::fill(r.begin() + 131, r.begin() + 152, 'p');  // Profile, no zero
    r[152] = 1;                                        // ParamGiven right after it
    const auto o = TDaemonCommandOptions::decode(r);
    EXPECT_EQ(o.Number, std::string(40, '7'));  // cut to the field's maximum
    EXPECT_EQ(o.CfActivate, 0);
    EXPECT_EQ(o.Profile, std::string(20, 'p'));
    EXPECT_EQ(o.ParamGiven, 1);
}

// The length must match exactly: one byte less and one byte more both throw.
TEST(CommandOptionsTest, RecordsOfAnotherLengthAreRefused) {
    const auto r = TDaemonCommandOptions{}.encode();
    EXPECT_THROW(TDaemonCommandOptions::decode(std::span(r).first(316)), ERecordError);
    std::vector<std::uint8_t> longer(r.begin(), r.end());
    longer.push_back(0);
    EXPECT_THROW(TDaemonCommandOptions::decode(longer), ERecordError);
}

TEST(CommandOptionsTest, HandOverIsKindOneAndTheRecord) {
    const auto options = everyField();
    const auto message = encodeHandOver(&options);
    // Four bytes of kind come before the record: 4 + 317 = 321.
    ASSERT_EQ(message.size(), 321u);
    EXPECT_EQ(message[0], 1);
    EXPECT_EQ(message[1] | message[2] | message[3], 0);
    EXPECT_EQ(decodeHandOver(message), options);

    // Null options still make a full message with a cleared record, which decodes to default
    // options and not to nullopt.
    const auto empty = encodeHandOver(nullptr);
    EXPECT_TRUE(std::all_of(empty.begin() + 4, empty.end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(decodeHandOver(empty), TDaemonCommandOptions{});
}

TEST(CommandOptionsTest, ShortOrForeignHandOversChangeNothing) {
    const auto message = encodeHandOver(nullptr);
    // Three bytes cannot hold the kind, so there is no hand-over at all. From four bytes on the
    // kind is known to be 1, and a record that is too short throws.
    EXPECT_EQ(decodeHandOver(std::span(message).first(3)), std::nullopt);
    EXPECT_THROW(decodeHandOver(std::span(message).first(4)), ERecordError);
    EXPECT_THROW(decodeHandOver(std::span(message).first(320)), ERecordError);
    auto other = message;
    // The length still fits, but another kind is passed over without an exception.
    other[0] = 2;
    EXPECT_EQ(decodeHandOver(other), std::nullopt);
}

}  // namespace
}  // namespace korvane
