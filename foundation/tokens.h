// The blank-separated token splitter of the command line and of remote commands.
//
// A token is a run of characters above code 32. Leading characters with codes 1 to 32 and
// leading pairs of double quotes ("") are skipped. Inside a token, a double quote opens a
// quoted part that is copied up to the next double quote, blanks included and the quotes
// dropped. A character of code 32 or less (or code 0, or the end) ends the token. A token
// keeps at most 255 characters; the rest of it is skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr std::size_t kMaxTokenLength = 255;

// Reads the token that starts at or after `pos` into `token` (empty when none is left) and
// returns the position after it.
std::size_t NextToken(std::string_view text, std::size_t pos, std::string& token);
// The number of tokens before the first empty one.
int TokenCount(std::string_view text);
// Token `index`, counted from 0; empty when there are fewer.
std::string GetToken(std::string_view text, int index);

}  // namespace korvane
