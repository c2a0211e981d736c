/*
 * Tests ByteWriter and ByteReader as a pair: what one writes in little-endian order the other
 * reads back in the same sequence. The other tests cover the bounds, where a read, seek or patch
 * outside the data throws ByteRangeError.
 */
#include "platform/base/bytes.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Bytes, LittleEndianRoundTrip) {
    ByteWriter out;
    out.u8(0x12).u16(0x3456).u32(0x789ABCDE).u64(0x0102030405060708).i16(-2).i32(-3).f64(1.5);
    out.chars("ab").fill(2, 0xEE);
    // Covers the first four values, 1 + 2 + 4 + 8 = 15 bytes; the reads below check the rest.
    const std::string expected("\x12\x56\x34\xDE\xBC\x9A\x78\x08\x07\x06\x05\x04\x03\x02\x01", 15);
    EXPECT_EQ(out.str().substr(0, 15), expected);

    ByteReader in(out.data());
    EXPECT_EQ(in.u8(), 0x12);
    EXPECT_EQ(in.u16(), 0x3456);
    EXPECT_EQ(in.u32(), 0x789ABCDEu);
    EXPECT_EQ(in.u64(), 0x0102030405060708u);
    EXPECT_EQ(in.i16(), -2);
    EXPECT_EQ(in.i32(), -3);
    EXPECT_EQ(in.f64(), 1.5);
    EXPECT_EQ(in.chars(2), "ab");
    EXPECT_EQ(in.remaining(), 2u);
    in.skip(2);
    EXPECT_TRUE(in.atEnd());
}

TEST(Bytes, ReadPastTheEndThrowsAndKeepsThePosition) {
    const std::uint8_t data[] = {1, 2, 3};
    ByteReader in(data, "journal entry");
    in.skip(1);
    try {
        in.u32();
        FAIL() << "no exception";
    } catch (const ByteRangeError& e) {
        EXPECT_STREQ(e.what(),
                     "journal entry is truncated or corrupt: needs 4 byte(s) at offset 1 but has 3 "
                     "byte(s) in all");
    }
    // The failed read took nothing, so the two bytes left can still be read as a smaller value.
    EXPECT_EQ(in.position(), 1u);
    EXPECT_EQ(in.u16(), 0x0302);
    EXPECT_THROW(in.u8(), ByteRangeError);
    EXPECT_THROW(in.seek(4), ByteRangeError);
    // The largest size_t: added to the position it would wrap round to a small number.
    EXPECT_THROW(in.bytes(static_cast<std::size_t>(-1)), ByteRangeError);
}

TEST(Bytes, PatchIsBoundedByWhatWasWritten) {
    ByteWriter out;
    out.u16(0).u8(7);
    out.patchU16(0, 0xBEEF);
    EXPECT_EQ(out.str(), std::string("\xEF\xBE\x07", 3));
    // Offset 2 exists, but two bytes from there would end at 4, and only 3 are written.
    EXPECT_THROW(out.patchU16(2, 1), ByteRangeError);
    EXPECT_THROW(out.patchU32(static_cast<std::size_t>(-1), 1), ByteRangeError);
}

}  // namespace
}  // namespace korvane
