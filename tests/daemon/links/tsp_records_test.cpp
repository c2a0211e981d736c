// The provider records: the 136-byte copy-data record, the mailslot message, and the names
// of the function and result codes.

#include "daemon/links/tsp_records.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// Checks the byte layout of two message kinds by encoding a message, looking at its raw bytes and
// decoding it again, while other tests hand decode buffers of awkward lengths. The copy-data
// record has a fixed size, so its text is cut or zero-filled; the mailslot message grows with its
// text. Numbers stand low byte first, so 0x01020304 becomes 4, 3, 2, 1. Input shorter than the
// fixed part throws ERecordError, whereas a missing text terminator is accepted.
TEST(TspRecordsTest, MessageFieldsStandAtTheirOffsets) {
    TSPMessage message;
    message.Function = TSP_LINEMAKECALL;
    message.dwParam1 = 0x01020304;
    message.szText = "0301234";
    const auto bytes = message.encode();
    ASSERT_EQ(bytes.size(), 136u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<std::uint8_t>{3, 0, 0, 0, 4, 3, 2, 1}));
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 15), "0301234");
    EXPECT_TRUE(std::all_of(bytes.begin() + 15, bytes.end(), [](auto b) { return b == 0; }));
    const auto back = TSPMessage::decode(bytes);
    EXPECT_EQ(back.Function, 3u);
    EXPECT_EQ(back.dwParam1, 0x01020304u);
    EXPECT_EQ(back.szText, "0301234");
}

TEST(TspRecordsTest, LongTextIsSentAsItsFirst127Characters) {
    TSPMessage message;
    message.szText = std::string(200, 'x');
    const auto bytes = message.encode();
    ASSERT_EQ(bytes.size(), 136u);
    // The text starts at byte 8, so 127 characters fill bytes 8 to 134 and the last byte stays
    // free for the terminator.
    EXPECT_EQ(bytes[135], 0);
    EXPECT_EQ(TSPMessage::decode(bytes).szText, std::string(127, 'x'));
}

TEST(TspRecordsTest, TextWithoutTerminatorIsCutToItsMaximum) {
    std::vector<std::uint8_t> bytes(136, 'y');
    bytes.resize(150, 'z');  // bytes after the record are not the text's
    EXPECT_EQ(TSPMessage::decode(bytes).szText, std::string(127, 'y'));
}

TEST(TspRecordsTest, ShortCopyDataIsRefused) {
    const std::vector<std::uint8_t> bytes(135, 0);
    EXPECT_THROW(TSPMessage::decode(bytes), ERecordError);
}

TEST(TspRecordsTest, MailslotMessage) {
    TSPMailslotMessage message;
    message.Command = TSPMAILSLOT_MAKECALL;
    message.Param = 7;
    message.Text = "+49 (30) 1234";
    const auto bytes = message.encode();
    EXPECT_EQ(bytes.size(), 4u + 13u + 1u);
    EXPECT_EQ(bytes[0], 2);
    // Param starts at byte 2, after a two-byte Command; 7 fits in its low byte.
    EXPECT_EQ(bytes[2], 7);
    EXPECT_EQ(bytes.back(), 0);
    const auto back = TSPMailslotMessage::decode(bytes);
    EXPECT_EQ(back.Command, 2);
    EXPECT_EQ(back.Param, 7);
    EXPECT_EQ(back.Text, "+49 (30) 1234");
}

TEST(TspRecordsTest, MailslotTextWithoutTerminatorEndsWithTheMessage) {
    const std::vector<std::uint8_t> bytes = {3, 0, 0, 0, '1', '2'};
    EXPECT_EQ(TSPMailslotMessage::decode(bytes).Text, "12");
    // Exactly four bytes are a complete header with no text, which is valid and gives an empty
    // string.
    EXPECT_EQ(TSPMailslotMessage::decode(std::span(bytes).first(4)).Text, "");
}

TEST(TspRecordsTest, MailslotMessageShorterThanItsHeaderIsRefused) {
    const std::vector<std::uint8_t> bytes = {2, 0, 0};
    EXPECT_THROW(TSPMailslotMessage::decode(bytes), ERecordError);
}

TEST(TspRecordsTest, CodeNames) {
    EXPECT_EQ(TspFunctionName(1), "TSP_CONNECT");
    EXPECT_EQ(TspFunctionName(13), "TSP_LINEMAKECALL_COMPLETE");
    EXPECT_EQ(TspFunctionName(0), "");
    EXPECT_EQ(TspFunctionName(14), "");
    // Both sides of each edge are probed: 12 and 20 have names, while 13 and 19 between them, 23
    // and the negative code give an empty string.
    const std::pair<std::int32_t, const char*> results[] = {
        {0, "TSPERR_UNKNOWN"},
        {1, "TSPERR_NOERROR"},
        {12, "TSPERR_CLIENT_BUSY"},
        {13, ""},
        {19, ""},
        {20, "TSPERR_SYSTEM_GENERAL"},
        {22, "TSPERR_SYSTEM_REGISTERCLASS"},
        {23, ""},
        {-1, ""},
    };
    for (const auto& [code, name] : results) {
        EXPECT_EQ(TspResultName(code), name) << code;
    }
}

}  // namespace
}  // namespace korvane
