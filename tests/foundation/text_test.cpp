#include "foundation/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace korvane {
namespace {

TEST(Text, EveryWindows1252ByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    bool lossless = false;
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all), '?', &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(Text, KnownCharacters) {
    struct Case {
        const char* cp1252;
        const char* utf8;
    };
    const Case cases[] = {
        {"\x80", "\xE2\x82\xAC"},      // euro sign
        {"\xE4\xF6\xFC\xDF", "äöüß"},  // German letters
        {"\x8A\x9A", "Šš"},
        {"\x9F", "Ÿ"},
        {"\x81", "\xC2\x81"},  // undefined byte as its C1 control
        {"abc", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp1252ToUtf8(c.cp1252), c.utf8) << c.utf8;
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
    }
}

TEST(Text, UnrepresentableAndMalformedUtf8BecomeTheReplacement) {
    struct Case {
        const char* utf8;
        const char* want;
    };
    const Case cases[] = {
        {"a\xE2\x98\x8E"
         "b",
         "a?b"},                    // telephone sign: not in Windows-1252
        {"\xF0\x9F\x93\x9E", "?"},  // 4-byte sequence
        {"x\xC3", "x?"},            // truncated sequence
        {"\xC0\xAF", "??"},         // overlong encoding
        {"\xED\xA0\x80", "???"},    // surrogate
        {"\xFF", "?"},
    };
    for (const auto& c : cases) {
        bool lossless = true;
        EXPECT_EQ(utf8ToCp1252(c.utf8, '?', &lossless), c.want) << c.want;
        EXPECT_FALSE(lossless) << c.want;
    }
}

TEST(Text, CaseFolding) {
    EXPECT_EQ(cp1252Lower("ABC \x8A\x8C\x8E\x9F \xC0\xDE"), "abc \x9A\x9C\x9E\xFF \xE0\xFE");
    EXPECT_EQ(cp1252Lower("\xC4\xD6\xDC\xD7"), "\xE4\xF6\xFC\xD7");  // the sign 0xD7 stays
    EXPECT_EQ(cp1252Upper("\xE4\xF6\xFC\xDF\xF7\xFF"), "\xC4\xD6\xDC\xDF\xF7\x9F");
    EXPECT_EQ(cp1252Upper("m\xFC"
                          "ller 1"),
              "M\xDC"
              "LLER 1");
    EXPECT_TRUE(
        cp1252SameText("M\xDC"
                       "LLER",
                       "m\xFC"
                       "ller"));
    EXPECT_FALSE(cp1252SameText("Muller",
                                "M\xFC"
                                "ller"));
    EXPECT_EQ(cp1252CompareText("abc", "ABD"), -1);
    EXPECT_EQ(cp1252CompareText("abc", "AB"), 1);
    EXPECT_EQ(cp1252CompareText("", ""), 0);
    EXPECT_TRUE(
        cp1252ContainsText("Hans M\xDC"
                           "LLER",
                           "m\xFC"
                           "l"));
    EXPECT_FALSE(cp1252ContainsText("abc", ""));
}

// A text of up to Most characters drawn from Letters.
std::string randomText(std::mt19937& random, std::string_view letters, std::size_t most) {
    std::string text;
    for (std::size_t n = random() % (most + 1); n > 0; --n) {
        text += letters[random() % letters.size()];
    }
    return text;
}

// The search without copies answers as the search in the lower-cased copies does, over
// texts of few letters in both cases (so that partial matches and overlaps are common).
TEST(Text, ContainsTextAgreesWithSearchingLowerCasedCopies) {
    std::mt19937 random(5);
    const std::string letters = "aAb\xC4\xE4\x8A\x9A\xFF\x9F";
    const auto text = [&](std::size_t most) { return randomText(random, letters, most); };
    for (int round = 0; round < 20000; ++round) {
        const std::string haystack = text(12);
        const std::string needle = text(4);
        const bool expected =
            !needle.empty() && cp1252Lower(haystack).find(cp1252Lower(needle)) != std::string::npos;
        ASSERT_EQ(cp1252ContainsText(haystack, needle), expected) << haystack << " / " << needle;
    }
}

// The same over long texts (the search looks at many bytes at a time) and from every start
// position: where the needle is found, not only whether.
TEST(Text, FindTextAgreesWithSearchingLowerCasedCopiesFromAnyPosition) {
    std::mt19937 random(6);
    const std::string letters = "aAb\xC4\xE4\x8A\x9A\xFF\x9F\xDF";
    const auto text = [&](std::size_t most) { return randomText(random, letters, most); };
    for (int round = 0; round < 5000; ++round) {
        const std::string haystack = text(70);
        const std::string needle = text(5);
        const std::size_t from = random() % (haystack.size() + 2);
        const std::size_t expected = needle.empty() || from > haystack.size()
                                         ? std::string::npos
                                         : cp1252Lower(haystack).find(cp1252Lower(needle), from);
        ASSERT_EQ(cp1252FindText(haystack, needle, from), expected)
            << haystack << " / " << needle << " from " << from;
    }
}

// A letter is found in either case, and nothing else is: every byte against every byte,
// standing at each place of a text longer than a block of the search.
TEST(Text, FindTextMatchesEveryByteOnlyWithItsCasePartner) {
    for (int wanted = 0; wanted < 256; ++wanted) {
        const std::string needle(1, static_cast<char>(wanted));
        for (int present = 0; present < 256; ++present) {
            const bool same = cp1252ToLower(static_cast<char>(wanted)) ==
                              cp1252ToLower(static_cast<char>(present));
            for (const std::size_t at : {std::size_t{0}, std::size_t{17}, std::size_t{39}}) {
                // A filler that folds to nothing but itself and is neither byte.
                char filler = '#';
                while (filler == wanted || filler == present) {
                    ++filler;
                }
                std::string haystack(40, filler);
                haystack[at] = static_cast<char>(present);
                ASSERT_EQ(cp1252FindText(haystack, needle), same ? at : std::string::npos)
                    << "byte " << wanted << " in a text with byte " << present << " at " << at;
            }
        }
    }
}

}  // namespace
}  // namespace korvane
