/*
 * Checks the reader and writer for CAPI structs, which are a length prefix followed by data. The
 * prefix is one byte, or 0xFF and a 16-bit length, low byte first. The reader is a view bounded by
 * the length it parsed and refuses fields that cross it; the writer collects data by offset and
 * adds the prefix only in GetData, followed by one extra 0 byte. Offsets count from the start of
 * the data, not from the prefix.
 */
#include "capi/coding/capi_struct.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(CapiReadStruct, ParsesShortLongAndEmptyPrefixes) {
    // 0x012C is 300 data bytes, and with the 3-byte prefix the struct takes 303.
    Bytes longStruct = {0xFF, 0x2C, 0x01};
    longStruct.resize(303, 0x55);
    TCapiReadStruct reader;
    ASSERT_TRUE(reader.Parse(longStruct));
    EXPECT_EQ(reader.DataLength(), 300);
    EXPECT_EQ(reader.PrefixSize(), 3);
    EXPECT_EQ(reader.Data().data(), longStruct.data() + 3);
    EXPECT_EQ(reader.GetSize(), 303);

    const Bytes empty = {0x00};
    ASSERT_TRUE(reader.Parse(empty));
    EXPECT_EQ(reader.DataLength(), 0);
    EXPECT_EQ(reader.PrefixSize(), 1);
    EXPECT_TRUE(reader.Data().empty());

    // The trailing 0x99 lies outside the declared 2 bytes; surplus input is allowed and left out
    // of the size.
    const Bytes shortStruct = {0x02, 0x11, 0x22, 0x99};
    ASSERT_TRUE(reader.Parse(shortStruct));
    EXPECT_EQ(reader.DataLength(), 2);
    EXPECT_EQ(reader.GetSize(), 3);
}

TEST(CapiReadStruct, RefusesAStructLongerThanTheBytesGiven) {
    // In turn: no prefix at all, 5 bytes claimed with 2 there, 0xFF without a length, half a
    // length, and 300 bytes claimed with 2 there.
    const Bytes cases[] = {{}, {0x05, 1, 2}, {0xFF}, {0xFF, 0x2C}, {0xFF, 0x2C, 0x01, 0, 0}};
    for (const Bytes& bytes : cases) {
        TCapiReadStruct reader;
        EXPECT_FALSE(reader.Parse(bytes)) << bytes.size();
        EXPECT_EQ(reader.DataLength(), 0);
        EXPECT_TRUE(reader.Whole().empty());
        // A failed read sets its output to 0, so the 7 must not survive.
        uint8_t value = 7;
        EXPECT_FALSE(reader.GetByte(0, value));
        EXPECT_EQ(value, 0);
    }
}

TEST(CapiReadStruct, ReadsFieldsOnlyInsideTheData) {
    // Seven data bytes, at offsets 0 to 6.
    const Bytes bytes = {0x07, 0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
    TCapiReadStruct reader;
    ASSERT_TRUE(reader.Parse(bytes));
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t d = 0;
    EXPECT_TRUE(reader.GetByte(0, b));
    EXPECT_EQ(b, 0x01);
    EXPECT_TRUE(reader.GetWord(1, w));
    EXPECT_EQ(w, 0x1234);
    EXPECT_TRUE(reader.GetDWord(3, d));
    EXPECT_EQ(d, 0x12345678u);
    // The last word would end one byte past the data.
    w = 9;
    EXPECT_FALSE(reader.GetWord(reader.DataLength() - 1, w));
    EXPECT_EQ(w, 0);
    // Offsets 4 to 7 are needed and 6 is the last. SIZE_MAX on the next line would wrap to 0 if
    // the check simply added the field size to the offset.
    EXPECT_FALSE(reader.GetDWord(4, d));
    EXPECT_FALSE(reader.GetByte(SIZE_MAX, b));

    std::string text;
    // No zero byte ends this string, so it runs to the end of the data. An offset equal to the
    // data length is refused and clears the text.
    EXPECT_TRUE(reader.GetString(5, text));
    EXPECT_EQ(text, "\x34\x12");
    EXPECT_FALSE(reader.GetString(7, text));
    EXPECT_EQ(text, "");

    uint8_t out[3] = {};
    EXPECT_TRUE(reader.GetBytes(4, out));
    EXPECT_EQ(out[0], 0x56);
    EXPECT_FALSE(reader.GetBytes(5, out));

    reader.GetChars(1, 2, text);
    EXPECT_EQ(text, "\x34\x12");
    // Unlike GetBytes, GetChars shortens a request that runs past the end, here to the last two
    // bytes.
    reader.GetChars(5, SIZE_MAX, text);
    EXPECT_EQ(text, "\x34\x12");
    reader.GetChars(7, 1, text);
    EXPECT_EQ(text, "");

    reader.HexDump(text);
    EXPECT_EQ(text, "<01 34 12 78 56 34 12>");
    const Bytes empty = {0};
    ASSERT_TRUE(reader.Parse(empty));
    reader.HexDump(text);
    EXPECT_EQ(text, "<>");
}

TEST(CapiReadStruct, NestedStructIsBoundedByTheOuterData) {
    // Outer struct of 4 bytes holding a nested struct that claims 5 bytes.
    const Bytes bytes = {0x04, 0x05, 'a', 'b', 'c', 'd', 'e', 'f'};
    TCapiReadStruct outer;
    TCapiReadStruct inner;
    ASSERT_TRUE(outer.Parse(bytes));
    EXPECT_FALSE(outer.GetStruct(0, inner));
    // Offset 4 is the end of the outer data, so there is not even a prefix to read.
    EXPECT_FALSE(outer.GetStruct(4, inner));

    const Bytes good = {0x04, 0x00, 0x02, 'x', 'y'};
    ASSERT_TRUE(outer.Parse(good));
    // An empty struct still occupies its prefix byte, so the next one starts at offset 1.
    ASSERT_TRUE(outer.GetStruct(0, inner));
    EXPECT_EQ(inner.DataLength(), 0);
    ASSERT_TRUE(outer.GetStruct(1, inner));
    EXPECT_EQ(inner.GetSize(), 3);
}

TEST(CapiWriteStruct, LengthIsTheLargestEndWritten) {
    TCapiWriteStruct writer;
    EXPECT_GE(writer.Capacity(), 100u);
    ASSERT_TRUE(writer.SetByte(0, 0xAB));
    // The word covers offsets 4 and 5, which makes the length 6; the gap at offsets 1 to 3 is
    // filled with zeros.
    ASSERT_TRUE(writer.SetWord(4, 0x1234));
    EXPECT_EQ(writer.DataLength(), 6);
    CapiHeldStruct out;
    ASSERT_TRUE(writer.GetData(out));
    EXPECT_EQ(out, (Bytes{0x06, 0xAB, 0, 0, 0, 0x34, 0x12, 0}));
    EXPECT_EQ(writer.PrefixSize(), 1);
}

TEST(CapiWriteStruct, LongStructGetsTheThreeBytePrefix) {
    TCapiWriteStruct writer;
    Bytes data(300, 0x42);
    ASSERT_TRUE(writer.SetBytes(0, data));
    CapiHeldStruct out;
    ASSERT_TRUE(writer.GetData(out));
    // 3 prefix bytes, 300 of data and the extra 0, which the stored length does not count.
    ASSERT_EQ(out.size(), 304u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0x2C);
    EXPECT_EQ(out[2], 0x01);
    EXPECT_EQ(out[303], 0);
    EXPECT_EQ(writer.PrefixSize(), 3);
}

TEST(CapiWriteStruct, EmptyWriterGivesTheEmptyStruct) {
    TCapiWriteStruct writer;
    CapiHeldStruct out = {1, 2, 3};
    // False reports that there was no data, yet the old contents are replaced by a valid empty
    // struct.
    EXPECT_FALSE(writer.GetData(out));
    EXPECT_EQ(out, Bytes{0});
}

TEST(CapiWriteStruct, WritesStructsWholeOrTheirContents) {
    TCapiWriteStruct writer;
    // The result is the number of bytes written. An empty span goes out as a single 0 prefix, so
    // for SetStruct a result of 0 means refusal.
    EXPECT_EQ(writer.SetStruct(0, {}), 1u);
    EXPECT_EQ(writer.DataLength(), 1);
    const Bytes nested = {0x02, 'h', 'i', 0x00};  // a held struct with its extra 0 byte
    // The prefix decides how much is copied, 1 + 2 bytes, so the extra 0 of the held struct is not
    // carried along.
    EXPECT_EQ(writer.SetStruct(1, nested), 3u);
    EXPECT_EQ(writer.SetStructContents(4, nested), 2u);
    // Empty contents write nothing, so here 0 is not a sign of a fault.
    EXPECT_EQ(writer.SetStructContents(6, {}), 0u);
    CapiHeldStruct out;
    ASSERT_TRUE(writer.GetData(out));
    EXPECT_EQ(out, (Bytes{0x06, 0x00, 0x02, 'h', 'i', 'h', 'i', 0}));
    // A struct shorter than its own prefix says is refused, and nothing is written.
    EXPECT_EQ(writer.SetStruct(6, Bytes{0x05, 'x'}), 0u);
    EXPECT_EQ(writer.DataLength(), 6);
}

TEST(CapiWriteStruct, StringEndsBeforeItsZero) {
    TCapiWriteStruct writer;
    ASSERT_TRUE(writer.SetString(2, "ab"));
    // Two characters from offset 2 end at 4. The final 0 in the output is the one GetData adds.
    EXPECT_EQ(writer.DataLength(), 4);
    CapiHeldStruct out;
    ASSERT_TRUE(writer.GetData(out));
    EXPECT_EQ(out, (Bytes{0x04, 0, 0, 'a', 'b', 0}));
}

TEST(CapiWriteStruct, RefusesWritesBeyondTheSixteenBitLength) {
    TCapiWriteStruct writer;
    EXPECT_FALSE(writer.SetByte(0x10000, 1));
    // The word would end at 0x10000, one past the largest length of 0xFFFF. A single byte at the
    // same offset ends exactly at the limit and is accepted below.
    EXPECT_FALSE(writer.SetWord(0xFFFE, 1));
    // Offset plus size wraps around to a small number here and in the next call, so a plain sum
    // would let both through.
    EXPECT_FALSE(writer.SetDWord(SIZE_MAX - 1, 1));
    EXPECT_FALSE(writer.SetBytes(SIZE_MAX, Bytes{1}));
    EXPECT_TRUE(writer.SetByte(0xFFFE, 1));
    EXPECT_EQ(writer.DataLength(), 0xFFFF);
}

TEST(CapiHeldStruct, CopyKeepsTheWholeStructAndDropsEmptyOnes) {
    CapiHeldStruct dest = {9, 9};
    CopyCapiStruct(dest, Bytes{0x00});
    // An empty struct is held as an empty vector rather than as a lone 0 byte.
    EXPECT_TRUE(dest.empty());
    CopyCapiStruct(dest, Bytes{0x02, 'a', 'b', 'c'});
    EXPECT_EQ(dest, (Bytes{0x02, 'a', 'b'}));
    // A broken source clears the destination instead of leaving the previous copy in place.
    CopyCapiStruct(dest, Bytes{0x09, 'a'});
    EXPECT_TRUE(dest.empty());
    dest = {1, 1};
    FreeCapiStruct(dest);
    EXPECT_TRUE(dest.empty());
}

}  // namespace
}  // namespace korvane
