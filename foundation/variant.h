// The variant of the settings store: one typed value as the store's reads return it and its
// writes take it. The type codes are those of the platform's variant type word, which the
// 16-byte variant record of a binary registry value begins with.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "foundation/currency.h"
#include "foundation/date_time.h"

namespace korvane {

enum class TVarType : std::uint16_t {
    Empty = 0,  // unassigned
    Null = 1,
    SmallInt = 2,  // 16-bit signed
    Integer = 3,   // 32-bit signed
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    Boolean = 11,
    Byte = 17,
    String = 0x100,  // Windows-1252 text
};

class Variant {
  public:
    Variant() = default;  // unassigned
    Variant(std::int32_t value) : value_(value) {}
    Variant(bool value) : value_(value) {}
    Variant(std::string value) : value_(std::move(value)) {}
    Variant(const char* value) : value_(std::string(value)) {}

    static Variant Null() { return Variant(Raw{}, NullTag{}); }
    static Variant SmallInt(std::int16_t value) { return Variant(Raw{}, value); }
    static Variant Byte(std::uint8_t value) { return Variant(Raw{}, value); }
    static Variant Single(float value) { return Variant(Raw{}, value); }
    static Variant Double(double value) { return Variant(Raw{}, value); }
    static Variant Currency(TCurrency value) { return Variant(Raw{}, value); }
    static Variant Date(TDateTime value) { return Variant(Raw{}, DateTag{value}); }

    TVarType Type() const;
    bool IsEmpty() const { return Type() == TVarType::Empty; }
    // Small integer, integer, boolean or byte.
    bool IsOrdinal() const;

    // The integer of an ordinal variant; a boolean true is -1, as the platform converts it.
    // Throws std::bad_variant_access for other types.
    std::int32_t AsInteger() const;
    // Non-zero ordinals are true.
    bool AsBoolean() const { return AsInteger() != 0; }
    const std::string& AsString() const { return std::get<std::string>(value_); }
    float AsSingle() const { return std::get<float>(value_); }
    double AsDouble() const { return std::get<double>(value_); }
    TCurrency AsCurrency() const { return std::get<TCurrency>(value_); }
    TDateTime AsDate() const { return std::get<DateTag>(value_).value; }

    bool operator==(const Variant&) const = default;

  private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    struct DateTag {
        TDateTime value;
        bool operator==(const DateTag&) const = default;
    };
    using Storage = std::variant<std::monostate, NullTag, std::int16_t, std::int32_t, float, double,
                                 TCurrency, DateTag, bool, std::uint8_t, std::string>;
    struct Raw {};
    Variant(Raw, Storage value) : value_(std::move(value)) {}
    Storage value_;
};

}  // namespace korvane
