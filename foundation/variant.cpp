/*
 * Tells which type a variant holds and reads ordinals as one integer type. Type translates the
 * stored alternative into its type code, and IsOrdinal builds on that, while AsInteger looks at
 * the storage directly.
 */
#include "foundation/variant.h"

namespace korvane {

// The codes are not the alternatives' positions in Storage, so index() could not replace the
// visitor: bool is at index 8 but has code 11.
TVarType Variant::Type() const {
    struct Visitor {
        TVarType operator()(std::monostate) const { return TVarType::Empty; }
        TVarType operator()(NullTag) const { return TVarType::Null; }
        TVarType operator()(std::int16_t) const { return TVarType::SmallInt; }
        TVarType operator()(std::int32_t) const { return TVarType::Integer; }
        TVarType operator()(float) const { return TVarType::Single; }
        TVarType operator()(double) const { return TVarType::Double; }
        TVarType operator()(TCurrency) const { return TVarType::Currency; }
        TVarType operator()(DateTag) const { return TVarType::Date; }
        TVarType operator()(bool) const { return TVarType::Boolean; }
        TVarType operator()(std::uint8_t) const { return TVarType::Byte; }
        TVarType operator()(const std::string&) const { return TVarType::String; }
    };
    return std::visit(Visitor{}, value_);
}

// These are the four types AsInteger accepts; a change to one list needs the same change in the
// other.
bool Variant::IsOrdinal() const {
    const TVarType t = Type();
    return t == TVarType::SmallInt || t == TVarType::Integer || t == TVarType::Boolean ||
           t == TVarType::Byte;
}

// std::get does not convert between alternatives, so each narrower type is tried by itself before
// the final get, which throws for whatever is not a 32-bit integer. A byte of 200 stays 200.
std::int32_t Variant::AsInteger() const {
    if (const auto* v = std::get_if<std::int16_t>(&value_))
        return *v;
    if (const auto* v = std::get_if<std::uint8_t>(&value_))
        return *v;
    if (const auto* v = std::get_if<bool>(&value_))
        return *v ? -1 : 0;
    return std::get<std::int32_t>(value_);
}

}  // namespace korvane
