/*
 * Tests the conversion between C++ values and their stored bytes: 6-byte reals, date-times,
 * currency amounts, party numbers and subaddresses. For the first three, pascalLines picks the
 * reference lines of one kind, hexBytes parses the bytes in them, and the test compares both
 * directions. Further tests use values set by hand for rounding, limits and bad input. They tell
 * two failures apart: ByteRangeError when the bytes run out, ByteFormatError when a value or
 * length does not fit the format.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/currency.h"
#include "foundation/date_time.h"
#include "foundation/party_number.h"
#include "foundation/real48.h"

namespace korvane {
namespace {

// Leaves the stream behind the words it took, so a second call goes on with the next field. If the
// line ends early, h stays empty and std::stoul throws, which fails the test.
std::vector<std::uint8_t> hexBytes(std::istringstream& in, int count) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) {
        std::string h;
        in >> h;
        out.push_back(static_cast<std::uint8_t>(std::stoul(h, nullptr, 16)));
    }
    return out;
}

// Reference lines computed by the Free Pascal runtime (data/pascal_values.pas).
std::vector<std::string> pascalLines(const std::string& kind) {
    std::ifstream in(std::string(KORVANE_TEST_DATA) + "/foundation/data/pascal_values.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        // The added space keeps a kind from matching a longer word that starts with it. Kind and
        // space are cut off below.
        if (line.rfind(kind + " ", 0) == 0) {
            out.push_back(line.substr(kind.size() + 1));
        }
    }
    return out;
}

TEST(Real48, MatchesPascalRuntime) {
    const auto lines = pascalLines("real48");
    // A data file that cannot be opened gives an empty list, and without this check the loop would
    // pass without testing a value.
    ASSERT_GE(lines.size(), 10u);
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::string text;
        in >> text;
        // After the decimal text a line has six bytes of the real and then eight of the double
        // with the same value, so the order of these two calls matters.
        const auto r48 = hexBytes(in, 6);
        const auto dbl = hexBytes(in, 8);
        ByteReader reader(dbl);
        const double pascalValue = reader.f64();
        const double decoded = decodeReal48(std::span<const std::uint8_t, 6>(r48.data(), 6));
        EXPECT_EQ(decoded, pascalValue) << text;
        const Real48Bytes encoded = encodeReal48(std::strtod(text.c_str(), nullptr));
        EXPECT_EQ(std::vector<std::uint8_t>(encoded.begin(), encoded.end()), r48) << text;
        EXPECT_EQ(encodeReal48(decoded), encoded) << text << " round trip";
    }
}

TEST(Real48, ZeroExponentIsZeroAndLimitsAreEnforced) {
    // The first byte is the exponent; when it is 0 the other five bytes do not count.
    const std::uint8_t junk[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(decodeReal48(junk), 0.0);
    EXPECT_EQ(encodeReal48(1e-40), Real48Bytes{});  // below the smallest 6-byte real
    // Too small a value becomes zero without an error, but too large a one throws, as do NaN and
    // infinity.
    EXPECT_THROW(encodeReal48(1e39), ByteFormatError);
    EXPECT_THROW(encodeReal48(std::numeric_limits<double>::quiet_NaN()), ByteFormatError);
    EXPECT_THROW(encodeReal48(std::numeric_limits<double>::infinity()), ByteFormatError);
    // 1 + 2^-40 lies halfway between two 6-byte reals and rounds to the even one (1).
    EXPECT_EQ(encodeReal48(1.0 + std::ldexp(1.0, -40)), encodeReal48(1.0));
    // Rounding up across a power of two moves into the next exponent.
    EXPECT_EQ(decodeReal48(encodeReal48(2.0 - std::ldexp(1.0, -45))), 2.0);
}

TEST(Real48, StreamsThroughReaderAndWriter) {
    ByteWriter out;
    writeReal48(out, -0.12);
    ASSERT_EQ(out.size(), 6u);
    ByteReader in(out.data());
    EXPECT_NEAR(readReal48(in), -0.12, 1e-12);
    // The first read used up all six bytes.
    EXPECT_THROW(readReal48(in), ByteRangeError);
}

TEST(DateTime, MatchesPascalRuntime) {
    const auto lines = pascalLines("datetime");
    ASSERT_GE(lines.size(), 5u);
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::string date, time;
        in >> date >> time;
        const auto bytes = hexBytes(in, 8);
        DateTimeParts want;
        std::sscanf(date.c_str(), "%d-%d-%d", &want.Year, &want.Month, &want.Day);
        std::sscanf(time.c_str(), "%d:%d:%d.%d", &want.Hour, &want.Minute, &want.Second,
                    &want.Millisecond);
        const TDateTime encoded = EncodeDateTime(want.Year, want.Month, want.Day, want.Hour,
                                                 want.Minute, want.Second, want.Millisecond);
        ByteWriter out;
        writeDateTime(out, encoded);
        EXPECT_EQ(out.data(), bytes) << line;
        ByteReader reader(bytes);
        DateTimeParts got = DecodeDateTime(readDateTime(reader));
        // The reference text has no weekday, so the decoded one is copied to let the comparison
        // cover the other fields.
        want.DayOfWeek = got.DayOfWeek;
        EXPECT_EQ(got, want) << line;
    }
}

TEST(DateTime, WeekdaysUnixTimeAndInvalidDates) {
    EXPECT_EQ(DecodeDateTime(EncodeDateTime(2024, 12, 31)).DayOfWeek, 2);  // a Tuesday
    EXPECT_EQ(DecodeDateTime(EncodeDateTime(1899, 12, 30)).DayOfWeek, 6);  // a Saturday
    EXPECT_EQ(DateTimeFromUnixMs(0), kUnixEpochDateTime);
    const TDateTime t = EncodeDateTime(2004, 7, 15, 8, 30, 15, 250);
    EXPECT_EQ(UnixMsFromDateTime(t), 1089880215250);
    EXPECT_EQ(DateTimeFromUnixMs(1089880215250), t);
    // 1 June 1800 is 61940 days before 1970 and 18:00 adds 0.75 of a day: -61939.25 days of
    // 86400000 ms each give this number.
    EXPECT_EQ(UnixMsFromDateTime(EncodeDateTime(1800, 6, 1, 18)), -5351551200000);
    EXPECT_THROW(EncodeDateTime(2023, 2, 29), std::invalid_argument);
    EXPECT_THROW(EncodeDateTime(2023, 4, 31), std::invalid_argument);
    EXPECT_THROW(EncodeDateTime(2023, 1, 1, 24), std::invalid_argument);
    const TDateTime now = NowDateTime();
    EXPECT_GT(now, EncodeDateTime(2020, 1, 1));
}

TEST(Currency, MatchesPascalRuntime) {
    const auto lines = pascalLines("currency");
    ASSERT_GE(lines.size(), 5u);
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::string text;
        in >> text;
        const auto bytes = hexBytes(in, 8);
        ByteReader reader(bytes);
        const TCurrency value = readCurrency(reader);
        if (text.size() < 16) {  // beyond 15 digits a double cannot carry the exact amount
            EXPECT_EQ(TCurrency::FromDouble(std::strtod(text.c_str(), nullptr)), value) << text;
        }
        // Amounts too long for the check above are still tested here, from bytes to value and back
        // to the same bytes.
        ByteWriter out;
        writeCurrency(out, value);
        EXPECT_EQ(out.data(), bytes) << text;
    }
}

TEST(Currency, RoundsAndRejectsOverflow) {
    // Raw counts ten-thousandths: 0.00016 is 1.6 units and rounds to 2, and the negative amount
    // rounds to -2 in the same way.
    EXPECT_EQ(TCurrency::FromDouble(0.00016).Raw, 2);
    EXPECT_EQ(TCurrency::FromDouble(-0.00016).Raw, -2);
    EXPECT_EQ(TCurrency::FromDouble(std::ldexp(5.0, -15)).Raw, 2);  // 1.52587890625 units
    EXPECT_EQ(TCurrency::FromDouble(-12.34).ToDouble(), -12.34);
    // 1e15 would need 1e19 units, more than the roughly 9.22e18 that a signed 64-bit number holds.
    EXPECT_THROW(TCurrency::FromDouble(1e15), ByteFormatError);
    EXPECT_THROW(TCurrency::FromDouble(std::nan("")), ByteFormatError);
}

TEST(PartyNumber, BlockLayout) {
    TCapiPartyNumber number{1, 1, 0, 3, "4930123"};
    ByteWriter out;
    writePartyNumber(out, number);
    ASSERT_EQ(out.size(), kPartyNumberBlockSize);
    const std::string bytes = out.str();
    // Four values of one byte each, then the number of digits, 7.
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x01\x01\x00\x03\x07", 5));
    EXPECT_EQ(bytes.substr(5, 7), "4930123");
    // The 5 bytes of the header and 7 digits make 12, and zeros fill the block up to 30.
    EXPECT_EQ(bytes.substr(12), std::string(18, '\0'));
    ByteReader in(out.data());
    EXPECT_EQ(readPartyNumber(in), number);
    // The reader must also consume the zeros, or the next field of a record would start at the
    // wrong place.
    EXPECT_TRUE(in.atEnd());
}

TEST(PartyNumber, LongDigitsAreCutAndBadLengthsRejected) {
    TCapiPartyNumber number;
    number.Digits = std::string(30, '7');
    ByteWriter out;
    writePartyNumber(out, number);
    ASSERT_EQ(out.size(), kPartyNumberBlockSize);
    ByteReader in(out.data());
    // Behind the header 30 - 5 = 25 bytes remain for digits, so the writer drops the last five and
    // the block keeps its size.
    EXPECT_EQ(readPartyNumber(in).Digits, std::string(25, '7'));

    std::vector<std::uint8_t> bad(30, 0);
    // Byte 4 is the digit count, and 26 is one more than fits. The writer shortens, but the reader
    // refuses.
    bad[4] = 26;
    ByteReader badIn(bad, "journal entry");
    EXPECT_THROW(readPartyNumber(badIn), ByteFormatError);
    std::vector<std::uint8_t> shortBlock(29, 0);
    ByteReader shortIn(shortBlock);
    EXPECT_THROW(readPartyNumber(shortIn), ByteRangeError);
    // A block that is one byte short must fail before anything is consumed.
    EXPECT_EQ(shortIn.position(), 0u);
}

TEST(Subaddress, BlockLayoutAndLimits) {
    TCapiSubaddress sub{0, 1, "12345"};
    ByteWriter out;
    writeSubaddress(out, sub);
    ASSERT_EQ(out.size(), kSubaddressBlockSize);
    // The literal is split because the hex escape would otherwise swallow the digits after it. The
    // length 8 is needed because the text starts with a zero byte.
    EXPECT_EQ(out.str().substr(0, 8), std::string("\x00\x01\x05"
                                                  "12345",
                                                  8));
    ByteReader in(out.data());
    EXPECT_EQ(readSubaddress(in), sub);

    std::vector<std::uint8_t> bad(23, 0);
    // Three of the 23 bytes are header, which leaves 20 for the digits, so 21 is the first length
    // refused.
    bad[2] = 21;
    ByteReader badIn(bad);
    EXPECT_THROW(readSubaddress(badIn), ByteFormatError);
}

}  // namespace
}  // namespace korvane
