/*
 * Tests how a text is split into tokens, by index and by position. In the first test allTokens
 * joins TokenCount and GetToken, and a table fixes the rules for quotes and separators. The second
 * test passes the offset that NextToken returns into the next call, then tries long tokens and bad
 * indexes.
 */
#include "foundation/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

std::vector<std::string> allTokens(std::string_view text) {
    std::vector<std::string> out;
    for (int i = 0; i < TokenCount(text); ++i) {
        out.push_back(GetToken(text, i));
    }
    return out;
}

TEST(Tokens, SplitsLikeTheCommandLine) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        V want;
    };
    const Case cases[] = {
        {"a b  c", V{"a", "b", "c"}},
        {"-d \"/home/x/My Files/y.wav\" -q", V{"-d", "/home/x/My Files/y.wav", "-q"}},
        {"\"\" x", V{"x"}},                  // a leading empty pair is skipped
        {"ab\"c d\"e f", V{"abc de", "f"}},  // a quoted part inside a token
        {"\"open to the end", V{"open to the end"}},
        {"\t\r\n a\x01"
         "b",
         V{"a", "b"}},                     // codes 1..32 separate
        {std::string("a\0b", 3), V{"a"}},  // code 0 ends the text
        {"M\xFCller +49", V{"M\xFCller", "+49"}},
        {"", V{}},
        {"   ", V{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(allTokens(c.text), c.want) << c.text;
    }
}

TEST(Tokens, PositionsAndLimits) {
    std::string token;
    const std::string text = "eins zwei";
    std::size_t pos = NextToken(text, 0, token);
    EXPECT_EQ(token, "eins");
    EXPECT_EQ(pos, 4u);
    // The offset 4 is that of the space behind "eins", so this call has to skip the separator
    // first.
    pos = NextToken(text, pos, token);
    EXPECT_EQ(token, "zwei");
    EXPECT_EQ(NextToken(text, pos, token), text.size());
    EXPECT_EQ(token, "");

    const std::string longToken(300, 'x');
    EXPECT_EQ(GetToken(longToken + " y", 0), std::string(kMaxTokenLength, 'x'));
    // The cut token is still consumed whole: index 1 is "y", not the rest of the x characters.
    EXPECT_EQ(GetToken(longToken + " y", 1), "y");
    EXPECT_EQ(GetToken("a b", 2), "");
    EXPECT_EQ(GetToken("a b", -1), "");
}

}  // namespace
}  // namespace korvane
