// The message-text formatter behind every resource text with inserts.
//
// Syntax (the platform's message-text syntax, with the safe rules of this program):
//   %1 .. %99        insert n; an insert number beyond the given inserts gives an empty text
//                    (never a read past the inserts)
//   %n!fmt!          insert n formatted with the printf-style `fmt` (flags, width, precision,
//                    conversion d i u o x X c s e E f g G; length modifiers h l ll I32 I64
//                    accepted). Numeric conversions parse the insert as a decimal number
//                    (an insert that is no number counts as 0)
//   %%  %.  %!  %space   a percent sign, a period, an exclamation mark, a blank
//   %n  %r  %t       CR LF, CR, tab
//   %0               ends the text at once
// Any other character after % stands for itself. Text outside escapes is copied unchanged.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// The formatted text, or nullopt when `text` is malformed (an unclosed or unusable !fmt!).
std::optional<std::string> formatMessageText(std::string_view text,
                                             std::span<const std::string> inserts);

}  // namespace korvane
