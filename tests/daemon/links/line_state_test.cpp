// The line-status record and the LINESTATE text made from it.

#include <gtest/gtest.h>

#include <string>

#include "daemon/links/line_status_record.h"
#include "daemon/links/remote_transmitter.h"
#include "daemon/links/tsp_records.h"

namespace korvane {
namespace {

// Every text differs from the others, so two swapped fields cannot go unnoticed. \xfc is a single
// byte, which makes MsnName four bytes long.
TLineStatusRecord sample() {
    TLineStatusRecord r;
    r.Active = 1;
    r.Line = 2;
    r.CallState = 5;
    r.CallStateText = "Verbunden";
    r.ShortText2 = "s2";
    r.ShortText3 = "s3";
    r.MsnNumber = "123";
    r.MsnName = "B\xfcro";
    r.LongText3 = "l3";
    r.PartyNumber = "0301234";
    r.LongText5 = "l5";
    r.PartyName = "Erika";
    return r;
}

// The record is four 4-byte numbers with the lowest byte first, then three texts of 15 bytes from
// offset 16 and six of 50 bytes from offset 61. That gives 16 + 45 + 300 = 361 bytes. Decoding
// must give back an equal record.
TEST(LineStatusRecordTest, FieldsStandAtTheirOffsets) {
    const auto bytes = sample().encode();
    ASSERT_EQ(bytes.size(), 361u);
    auto text = [&](std::size_t offset, std::size_t n) {
        return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, n);
    };
    EXPECT_EQ(text(0, 16), std::string("\1\0\0\0\1\0\0\0\2\0\0\0\5\0\0\0", 16));
    EXPECT_EQ(text(16, 10), std::string("Verbunden\0", 10));
    EXPECT_EQ(text(31, 3), std::string("s2\0", 3));
    EXPECT_EQ(text(46, 3), std::string("s3\0", 3));
    EXPECT_EQ(text(61, 4), std::string("123\0", 4));
    EXPECT_EQ(text(111, 5), std::string("B\xfcro\0", 5));
    EXPECT_EQ(text(161, 3), std::string("l3\0", 3));
    EXPECT_EQ(text(211, 8), std::string("0301234\0", 8));
    EXPECT_EQ(text(261, 3), std::string("l5\0", 3));
    EXPECT_EQ(text(311, 6), std::string("Erika\0", 6));
    EXPECT_EQ(TLineStatusRecord::decode(bytes), sample());
}

TEST(LineStatusRecordTest, ANewRecordIsKindOne) {
    EXPECT_EQ(TLineStatusRecord{}.encode()[0], 1);
}

// The 20 characters are cut to 15 and fill bytes 16 to 30, so "s2" follows at 31 without a zero
// between them. The 60 characters are cut to 50 and end at 360, the last byte. Decoding must
// therefore stop at the field's width as well as at a zero.
TEST(LineStatusRecordTest, TextsFillingTheirFieldsHaveNoTerminator) {
    auto r = sample();
    r.CallStateText = std::string(20, 'c');
    r.PartyName = std::string(60, 'n');
    const auto bytes = r.encode();
    EXPECT_EQ(bytes[30], 'c');
    EXPECT_EQ(bytes[31], 's');  // the next field begins at once
    EXPECT_EQ(bytes[360], 'n');
    const auto back = TLineStatusRecord::decode(bytes);
    EXPECT_EQ(back.CallStateText, std::string(15, 'c'));
    EXPECT_EQ(back.ShortText2, "s2");
    EXPECT_EQ(back.PartyName, std::string(50, 'n'));
}

// One byte short of 361 is enough for a refusal, so decode does not read a partial record.
TEST(LineStatusRecordTest, RecordsOfAnotherLengthAreRefused) {
    const auto bytes = sample().encode();
    EXPECT_THROW(TLineStatusRecord::decode(std::span(bytes).first(360)), ERecordError);
}

TEST(LineStateTextTest, FormatsTheRecord) {
    EXPECT_EQ(FormatLineState(sample()),
              "Line=2;CallState=5;CallStateAsString=Verbunden;CallIdName=Erika;"
              "CallIdNumber=0301234;MSNName=B\xfcro;MSNNumber=123");
}

TEST(LineStateTextTest, EachTextIsReadOnlyUpToItsOwnField) {
    // A record from outside whose texts fill their fields: no text runs into the next one.
    std::array<std::uint8_t, 361> bytes{};
    // Only the first number is set. Line and CallState keep their zero bytes, which is why the
    // text below begins with zeros.
    bytes[0] = 1;
    std::fill(bytes.begin() + 16, bytes.begin() + 61, 'S');   // the three short texts
    std::fill(bytes.begin() + 61, bytes.begin() + 361, 'L');  // the six long texts
    const auto text = FormatLineState(TLineStatusRecord::decode(bytes));
    const std::string longText(50, 'L');
    EXPECT_EQ(text, "Line=0;CallState=0;CallStateAsString=" + std::string(15, 'S') +
                        ";CallIdName=" + longText + ";CallIdNumber=" + longText +
                        ";MSNName=" + longText + ";MSNNumber=" + longText);
}

// The record is never encoded here, so FormatLineState itself has to apply the widths of 15 and
// 50.
TEST(LineStateTextTest, TextsLongerThanTheirFieldsAreCut) {
    auto r = sample();
    r.CallStateText = std::string(40, 'c');
    r.MsnName = std::string(90, 'm');
    const auto text = FormatLineState(r);
    EXPECT_NE(text.find("CallStateAsString=" + std::string(15, 'c') + ";"), std::string::npos);
    EXPECT_NE(text.find("MSNName=" + std::string(50, 'm') + ";"), std::string::npos);
}

}  // namespace
}  // namespace korvane
