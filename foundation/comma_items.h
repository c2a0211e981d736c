// The items of a comma-separated list of numbers or names ("5551, 5552").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Blanks around each item are removed and empty items left out.
std::vector<std::string> commaSeparatedItems(std::string_view text);

}  // namespace korvane
