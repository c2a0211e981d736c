// The parameter text of an answering-machine script: items separated by commas and/or
// blanks (any character up to the space); an item that begins with a double quote runs to
// its closing quote, two double quotes inside standing for one. Each item is a name, "="
// and a value. Names match without regard to case and the first entry of a name counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TScriptParamText {
  public:
    explicit TScriptParamText(std::string_view text);

    // The value of the first entry of that name: everything after its first "=". An
    // entry without "=" has an empty value.
    std::optional<std::string> Find(std::string_view name) const;
    // The items as read, quotes taken off.
    const std::vector<std::string>& Items() const { return items_; }

  private:
    std::vector<std::string> items_;
};

// A whole decimal number with an optional sign, within 32 bits; nothing else.
std::optional<std::int32_t> ParseScriptInteger(std::string_view text);

}  // namespace korvane
