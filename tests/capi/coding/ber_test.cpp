/*
 * Exercises the BER element parser with hand-written octets and recorded fixtures, then the code
 * built on it: integer encoding, party numbers, generalized time and ROSE problem names. A parsed
 * element points into the octets it was given, so each test keeps its byte vector in a named
 * variable for as long as it uses the tree. The later part flattens a tree into rows and compares
 * them with the rows read from the output of openssl asn1parse, which gives a second opinion on
 * offsets, lengths and nesting that hand-written expectations could share a mistake with.
 */
#include "capi/coding/ber.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;

// A missing file is only a non-fatal failure here and yields an empty vector. The caller then
// stops at its own ASSERT on Parse, because empty input is refused.
Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(KORVANE_TEST_DATA) + "/capi/data/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "fixture " << name << " missing (tests/capi/data/make-ber-fixtures.sh)";
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Low tag bits that are all ones (1F) announce a tag number in base 128 octets: 81 00 is 1 * 128 +
// 0 = 128. The last 00 is the length, so the element takes four octets. Value is 1 for this empty
// element, whereas an empty INTEGER gives 0 in the integer test below.
TEST(X209DataElement, HighTagNumberWithEmptyContents) {
    const Bytes bytes = {0x1F, 0x81, 0x00, 0x00};
    TX209DataElement e;
    ASSERT_TRUE(e.Parse(bytes));
    EXPECT_EQ(e.Class, kX209Universal);
    EXPECT_EQ(e.Constructed, 0);
    EXPECT_EQ(e.Tag, 128u);
    EXPECT_EQ(e.ContentsLength(), 0u);
    EXPECT_EQ(e.Value, 1);
    EXPECT_EQ(e.TotalLength, 4u);
}

TEST(X209DataElement, MalformedHeadersFailWithoutReadingPastTheInput) {
    // In the last case 01 00 is a complete empty element, which leaves a single 00. The search for
    // the end must step from element to element; looking for the first 00 00 would wrongly accept
    // it.
    const Bytes cases[] = {
        {},
        {0x30},                                                   // no length octet
        {0x1F, 0x81},                                             // high tag runs out
        {0x1F, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00},               // tag beyond 28 bits
        {0x04, 0x82, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},  // 256 announced, 10 given
        {0x04, 0x85, 0, 0, 0, 0, 1, 0xAA},                        // five length octets are refused
        {0x04, 0x83, 0x00},                                       // length octets run out
        {0x04, 0x80, 0x01, 0x00, 0x00},  // a primitive cannot be indefinite
        {0x30, 0x80, 0x02, 0x01, 0x05},  // no end-of-contents
        {0x30, 0x80, 0x01, 0x00, 0x00},  // the zero pair is no element boundary
    };
    for (const Bytes& bytes : cases) {
        const Bytes exact(bytes);  // an exact copy so the sanitizer sees any overrun
        TX209DataElement e;
        EXPECT_FALSE(e.Parse(exact)) << ::testing::PrintToString(bytes);
        // A refused element keeps no partial result: 30 80 02 01 05 has a good first child, yet no
        // children are reported once the end-of-contents is missing.
        EXPECT_FALSE(e.Valid);
        EXPECT_EQ(e.ChildCount(), 0u);
    }
}

// The largest accepted long form: one tag octet, 84, four length octets and two octets of contents
// make 8. Leading zeros in the length are allowed.
TEST(X209DataElement, FourLengthOctetsAreAccepted) {
    const Bytes bytes = {0x04, 0x84, 0, 0, 0, 2, 0xAB, 0xCD};
    TX209DataElement e;
    ASSERT_TRUE(e.Parse(bytes));
    EXPECT_EQ(e.ContentsLength(), 2u);
    EXPECT_EQ(e.TotalLength, 8u);
}

TEST(X209DataElement, NestedIndefiniteLengthsEndAtTheirOwnEndOfContents) {
    const Bytes bytes = fixture("nested_indefinite.ber");
    TX209DataElement e;
    ASSERT_TRUE(e.Parse(bytes));
    EXPECT_EQ(e.TotalLength, bytes.size());
    EXPECT_EQ(e.ContentsLength(), bytes.size() - 4);  // header and end-of-contents
    ASSERT_EQ(e.ChildCount(), 2u);
    EXPECT_EQ(e.Child(0).Value, 5);
    const TX209DataElement& seq = e.Child(1);
    EXPECT_EQ(seq.Tag, kX209Sequence);
    ASSERT_EQ(seq.ChildCount(), 2u);
    // If the parser took these two zero octets for an end-of-contents pair, the inner sequence
    // would end too early and the NULL after it would be lost.
    EXPECT_EQ(seq.Child(0).Contents.size(), 2u) << "the zero pair inside is data";
    EXPECT_EQ(seq.Child(1).Tag, kX209Null);
    // Header 2, octet string 4, NULL 2 and the end-of-contents pair 2 make 10.
    EXPECT_EQ(seq.TotalLength, 10u);
}

// The second child announces 5 octets but only 2 remain. The parent still parses because its own
// length of 7 is complete, so a caller has to check ChildCount rather than rely on the result of
// Parse alone.
TEST(X209DataElement, AFailingChildEndsTheListAndKeepsTheOnesBefore) {
    const Bytes bytes = {0x30, 0x07, 0x02, 0x01, 0x01, 0x04, 0x05, 0x01, 0x02};
    TX209DataElement e;
    ASSERT_TRUE(e.Parse(bytes));
    ASSERT_EQ(e.ChildCount(), 1u);
    EXPECT_EQ(e.Child(0).Value, 1);
}

TEST(X209DataElement, DeepNestingIsRefused) {
    Bytes bytes;
    for (int i = 0; i < 100; ++i) {
        bytes.push_back(0x30);
        bytes.push_back(0x80);
    }
    // 200 zeros are the 100 end-of-contents pairs that close the 100 open sequences. The input is
    // therefore well formed and only its depth can make Parse fail.
    bytes.insert(bytes.end(), 200, 0x00);
    TX209DataElement e;
    EXPECT_FALSE(e.Parse(bytes));
}

// The sign comes from the top bit of the first octet, so FF is -1 but 00 FF is 255. More than four
// octets are fine while the extra ones only repeat the sign. A value outside 32 bits reads as 0
// although Parse succeeds, so 0 alone does not tell a real zero from an overflow.
TEST(X209DataElement, IntegersAreTwosComplement) {
    struct Case {
        Bytes contents;
        int32_t value;
    };
    const Case cases[] = {
        {{0x7F}, 127},
        {{0x80}, -128},
        {{0xFF}, -1},
        {{0x00, 0xFF}, 255},
        {{0xFF, 0xFF}, -1},
        {{0x01, 0x2C}, 300},
        {{0x80, 0x00, 0x00, 0x00}, INT32_MIN},
        {{0x00, 0x80, 0x00, 0x00}, 0x800000},
        {{}, 0},
        {{0x00, 0x00, 0x00, 0x00, 0x05}, 5},  // redundant sign octets
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {{0x00, 0x80, 0x00, 0x00, 0x00}, 0},  // 2^31 does not fit
        {{0x01, 0x00, 0x00, 0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes = {0x02, static_cast<uint8_t>(c.contents.size())};
        bytes.insert(bytes.end(), c.contents.begin(), c.contents.end());
        TX209DataElement e;
        ASSERT_TRUE(e.Parse(bytes));
        EXPECT_EQ(e.GetInteger(), c.value) << ::testing::PrintToString(c.contents);
        EXPECT_EQ(e.Value, c.value) << ::testing::PrintToString(c.contents);
    }
}

// 128 needs a leading 00, since 80 alone would read back as -128; likewise -129 needs FF 7F, since
// 7F alone is 127. Each result is parsed again to show that encoder and parser agree.
TEST(X209Integer, EncodesTheFewestTwosComplementOctets) {
    struct Case {
        int32_t value;
        Bytes want;
    };
    const Case cases[] = {
        {0, {0x02, 0x01, 0x00}},
        {300, {0x02, 0x02, 0x01, 0x2C}},
        {127, {0x02, 0x01, 0x7F}},
        {128, {0x02, 0x02, 0x00, 0x80}},
        {-1, {0x02, 0x01, 0xFF}},
        {-129, {0x02, 0x02, 0xFF, 0x7F}},
        {0x7FFFFFFF, {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
        {INT32_MIN, {0x02, 0x04, 0x80, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes out(8, 0xEE);
        size_t written = 0;
        ASSERT_TRUE(EncodeX209Integer(c.value, out, written)) << c.value;
        out.resize(written);
        EXPECT_EQ(out, c.want) << c.value;
        TX209DataElement e;
        ASSERT_TRUE(e.Parse(out));
        EXPECT_EQ(e.GetInteger(), c.value);
    }
    // 300 takes four octets and only three are offered. The encoder must report failure, set the
    // count to 0 and leave the buffer as it was, with no partial element in it.
    Bytes small(3, 0xEE);
    size_t written = 9;
    EXPECT_FALSE(EncodeX209Integer(300, small, written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(small, Bytes(3, 0xEE));
}

// The arguments are the first and last child index, then tag, constructed flag and class, where -1
// matches anything. A start below 0 begins at the first child and an end past the last child is
// harmless, while a start past the children or behind the end finds nothing. The result points at
// the child inside the tree, so it is compared by address.
TEST(X209DataElement, FindChildMatchesWithinTheRange) {
    const Bytes bytes = fixture("aoce_units.ber");
    TX209DataElement e;
    ASSERT_TRUE(e.Parse(bytes));
    ASSERT_EQ(e.ChildCount(), 3u);
    EXPECT_EQ(e.FindChild(5, 100, -1, -1, -1), nullptr);
    EXPECT_EQ(e.FindChild(0, 100, kX209Integer, 0, kX209Universal), &e.Child(0));
    EXPECT_EQ(e.FindChild(1, 100, kX209Integer, 0, kX209Universal), &e.Child(1));
    EXPECT_EQ(e.FindChild(-3, 100, kX209Sequence, 1, -1), &e.Child(2));
    EXPECT_EQ(e.FindChild(0, 1, kX209Sequence, -1, -1), nullptr);
    EXPECT_EQ(e.FindChild(2, 0, -1, -1, -1), nullptr);
    const Bytes leafBytes = {0x05, 0x00};
    TX209DataElement leaf;
    ASSERT_TRUE(leaf.Parse(leafBytes));
    EXPECT_EQ(leaf.FindChild(0, 0, -1, -1, -1), nullptr);
}

TEST(X209PartyNumber, PublicNumberGivesTypeAndDigits) {
    const Bytes bytes = fixture("address_public.ber");
    TX209DataElement e;
    ASSERT_TRUE(e.Parse(bytes));
    X209PartyNumber number;
    TCapiSubaddress sub;
    // Left over on purpose: decoding has to reset the subaddress even when the element carries
    // none.
    sub.Subaddress = "old";
    ASSERT_TRUE(DecodeX209PartyNumber(&e, number, sub));
    EXPECT_EQ(sub, TCapiSubaddress{});
    EXPECT_EQ(number.TypeOfNumber, 1u);
    EXPECT_EQ(number.Digits, "4930123456");
}

TEST(X209PartyNumber, OtherChoicesGiveTheirContentsCutTo25) {
    const Bytes bytes = fixture("address_unknown.ber");
    TX209DataElement e;
    ASSERT_TRUE(e.Parse(bytes));
    X209PartyNumber number;
    TCapiSubaddress sub;
    ASSERT_TRUE(DecodeX209PartyNumber(&e, number, sub));
    EXPECT_EQ(number.TypeOfNumber, 0u);
    EXPECT_EQ(number.Digits, "1234567890123456789012345");
    // The number still holds the digits of the call before, so this also shows that a failing
    // decode clears them.
    EXPECT_FALSE(DecodeX209PartyNumber(nullptr, number, sub));
    EXPECT_EQ(number.Digits, "");
    const Bytes emptyBytes = {0x30, 0x00};
    TX209DataElement empty;
    ASSERT_TRUE(empty.Parse(emptyBytes));
    EXPECT_FALSE(DecodeX209PartyNumber(&empty, number, sub));
    // A publicPartyNumber without its digits element.
    const Bytes noDigitsBytes = {0x30, 0x05, 0xA1, 0x03, 0x0A, 0x01, 0x01};
    TX209DataElement noDigits;
    ASSERT_TRUE(noDigits.Parse(noDigitsBytes));
    EXPECT_FALSE(DecodeX209PartyNumber(&noDigits, number, sub));
}

TEST(GeneralizedTime, ReadsDateAndTimeFieldsThatArePresent) {
    // A value no case expects, so that a call which leaves the output untouched is noticed. A
    // failed read has to set it to 0.
    TDateTime t = 5;
    ASSERT_TRUE(ReadGeneralizedTime("20240601130507Z", t));
    EXPECT_EQ(DecodeDateTime(t), (DateTimeParts{2024, 6, 1, 13, 5, 7, 0, 6}));
    ASSERT_TRUE(ReadGeneralizedTime("19991231235959", t));
    EXPECT_EQ(t, EncodeDateTime(1999, 12, 31, 23, 59, 59));
    // Eight characters and more: the fields that are there, the others 0; anything after
    // the digits (a fraction, "Z", an offset) is not read.
    struct Short {
        const char* text;
        DateTimeParts parts;
    };
    // A field counts only when both its digits are there: in "2024060113050" the single last 0 is
    // dropped and the seconds stay 0.
    const Short shorter[] = {
        {"20240601", {2024, 6, 1, 0, 0, 0, 0, 6}},
        {"2024060113", {2024, 6, 1, 13, 0, 0, 0, 6}},
        {"2024060113Z", {2024, 6, 1, 13, 0, 0, 0, 6}},
        {"202406011305", {2024, 6, 1, 13, 5, 0, 0, 6}},
        {"2024060113050", {2024, 6, 1, 13, 5, 0, 0, 6}},
        {"20240601130507.5+0100", {2024, 6, 1, 13, 5, 7, 0, 6}},
    };
    for (const Short& c : shorter) {
        t = 5;
        ASSERT_TRUE(ReadGeneralizedTime(c.text, t)) << c.text;
        EXPECT_EQ(DecodeDateTime(t), c.parts) << c.text;
    }
    // Too short, month 13 with and without a time, 30 February, letters in the month, hour 25, and
    // empty text.
    const char* bad[] = {
        "2024060",    "20241301", "20241301000000", "2024023000000 ", "2024ab01000000",
        "2024060125", ""};
    for (const char* text : bad) {
        t = 5;
        EXPECT_FALSE(ReadGeneralizedTime(text, t)) << text;
        EXPECT_EQ(t, 0) << text;
    }
}

// The first number selects the group of problems, the second the problem within it. A number
// outside either range, negative ones included, gives an empty name.
TEST(RoseProblemName, NamesEachProblemAndNothingElse) {
    EXPECT_EQ(RoseProblemName(0, 2), "badlyStructuredComponent");
    EXPECT_EQ(RoseProblemName(1, 1), "unrecognizedOperation");
    EXPECT_EQ(RoseProblemName(1, 7), "unexpectedChildOperation");
    EXPECT_EQ(RoseProblemName(2, 2), "mistypedResult");
    EXPECT_EQ(RoseProblemName(3, 4), "mistypedParameter");
    EXPECT_EQ(RoseProblemName(3, 5), "");
    EXPECT_EQ(RoseProblemName(4, 0), "");
    EXPECT_EQ(RoseProblemName(0, -1), "");
}

// What openssl asn1parse reports for each element, in pre-order, compared with our tree.
struct Row {
    size_t offset;
    int depth;
    size_t headerLength;
    std::string length;  // a number, or "inf"
    bool constructed;
    std::string tag;
};

std::string tagText(const TX209DataElement& e) {
    // Context tags are handled before the switch because their numbers overlap the universal ones:
    // context tag 2 is not an INTEGER.
    if (e.Class == kX209Context) {
        return "cont [ " + std::to_string(e.Tag) + " ]";
    }
    switch (e.Tag) {
        case 2:
            return "INTEGER";
        case 4:
            return "OCTET STRING";
        case 5:
            return "NULL";
        case 10:
            return "ENUMERATED";
        case 16:
            return "SEQUENCE";
        case 17:
            return "SET";
        case 18:
            return "NUMERICSTRING";
        // Not the wording openssl uses, so a fixture that brings in another universal tag fails
        // the comparison until its name is added above.
        default:
            return "universal " + std::to_string(e.Tag);
    }
}

void collect(const TX209DataElement& e, const uint8_t* base, int depth, std::vector<Row>& rows) {
    // Valid only while the element points into the buffer that starts at base. The header length
    // below likewise needs Contents to point just behind the header even when it is empty.
    const size_t offset = static_cast<size_t>(e.Buffer - base);
    const size_t header = static_cast<size_t>(e.Contents.data() - e.Buffer);
    // Only an indefinite element is longer than header plus contents, by its end-of-contents pair:
    // a total of 10 with header 2 and contents 6 gives "inf".
    const bool indefinite = e.TotalLength != header + e.ContentsLength();
    rows.push_back({offset, depth, header, indefinite ? "inf" : std::to_string(e.ContentsLength()),
                    e.Constructed != 0, tagText(e)});
    for (size_t i = 0; i < e.ChildCount(); ++i) {
        collect(e.Child(i), base, depth + 1, rows);
    }
}

// Returns no rows when the command cannot be started, which the caller sees as a different row
// count. Error text is merged into the output and dropped with the other lines that do not match.
std::vector<Row> opensslRows(const std::string& path) {
    std::vector<Row> rows;
    const std::string command = "openssl asn1parse -inform DER -i -in '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return rows;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        Row row{};
        char length[16] = {};
        char kind[8] = {};
        int consumed = 0;
        // The length is padded with blanks, so its set accepts them and they are trimmed
        // afterwards; it stops at the "p" of "prim" or the "c" of "cons". The %n is not counted in
        // the result, hence five fields for a full match, and it marks where the tag name starts.
        if (std::sscanf(line, " %zu:d=%d hl=%zu l=%15[0-9inf ] %7[a-z]:%n", &row.offset, &row.depth,
                        &row.headerLength, length, kind, &consumed) < 5) {
            continue;
        }
        row.length = length;
        row.length.erase(0, row.length.find_first_not_of(' '));
        row.length.erase(row.length.find_last_not_of(' ') + 1);
        row.constructed = std::string(kind) == "cons";
        std::string tag = line + consumed;
        tag.erase(0, tag.find_first_not_of(' '));
        // A printed value follows the name after a colon, as in "INTEGER :-02", and must not
        // become part of the tag.
        tag = tag.substr(0, tag.find_first_of(":\n"));
        if (const size_t dump = tag.find("[HEX DUMP]"); dump != std::string::npos) {
            tag.erase(dump);
        }
        tag.erase(tag.find_last_not_of(' ') + 1);
        if (tag == "EOC") {
            continue;  // our tree does not list end-of-contents pairs
        }
        row.tag = tag;
        rows.push_back(row);
    }
    pclose(pipe);
    return rows;
}

TEST(X209DataElement, ParsesFixturesAsOpensslDoes) {
    if (std::system("openssl version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "openssl is not installed (scripts/install-deps installs it)";
    }
    for (const char* name : {"aoce_units.ber", "aoce_free.ber", "aoce_currency.ber",
                             "address_public.ber", "address_unknown.ber", "rose_reject.ber",
                             "rose_error.ber", "long_octets.ber", "nested_indefinite.ber"}) {
        const std::string path = std::string(KORVANE_TEST_DATA) + "/capi/data/" + name;
        const Bytes bytes = fixture(name);
        TX209DataElement e;
        ASSERT_TRUE(e.Parse(bytes)) << name;
        // Each fixture is exactly one element with nothing behind it.
        EXPECT_EQ(e.TotalLength, bytes.size()) << name;
        std::vector<Row> ours;
        collect(e, bytes.data(), 0, ours);
        const std::vector<Row> theirs = opensslRows(path);
        // Has to stop the test, since the loop indexes both lists by the size of ours.
        ASSERT_EQ(ours.size(), theirs.size()) << name;
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].offset, theirs[i].offset) << name << " row " << i;
            EXPECT_EQ(ours[i].depth, theirs[i].depth) << name << " row " << i;
            EXPECT_EQ(ours[i].headerLength, theirs[i].headerLength) << name << " row " << i;
            EXPECT_EQ(ours[i].length, theirs[i].length) << name << " row " << i;
            EXPECT_EQ(ours[i].constructed, theirs[i].constructed) << name << " row " << i;
            EXPECT_EQ(ours[i].tag, theirs[i].tag) << name << " row " << i;
        }
    }
}

// Holds values taken from openssl output, so they are checked even where openssl is not installed.
// The leading 00 in 00 80 is what keeps 128 from reading as -128.
TEST(X209DataElement, FixtureIntegersMatchOpenssl) {
    const Bytes errorBytes = fixture("rose_error.ber");
    const Bytes freeBytes = fixture("aoce_free.ber");
    TX209DataElement error;
    ASSERT_TRUE(error.Parse(errorBytes));
    ASSERT_EQ(error.ChildCount(), 2u);
    EXPECT_EQ(error.Child(0).Value, 128);  // openssl: INTEGER :80, coded 00 80
    TX209DataElement free;
    ASSERT_TRUE(free.Parse(freeBytes));
    EXPECT_EQ(free.Child(0).Value, -2);  // openssl: INTEGER :-02
    EXPECT_EQ(free.Child(2).Child(0).Value, 1) << "an empty primitive has Value 1";
}

}  // namespace
}  // namespace korvane
