// The line-status record that the program sends to monitor clients: 361 bytes, little-endian,
// packed. Texts fill their fields, zero-terminated only when shorter than the field.
//    0 u32 kind (always 1)      4 u32 daemon active      8 u32 line      12 i32 call state
//   16 [15] call state text    31 [15] second short text  46 [15] third short text
//   61 [50] own number (MSN)  111 [50] its name          161 [50] third long text
//  211 [50] caller or called number  261 [50] fifth long text  311 [50] caller or called name
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace korvane {

struct TLineStatusRecord {
    static constexpr std::size_t kSize = 361;
    static constexpr std::size_t kShortText = 15;
    static constexpr std::size_t kLongText = 50;

    std::uint32_t Kind = 1;
    std::uint32_t Active = 0;
    std::uint32_t Line = 0;
    std::int32_t CallState = 0;
    std::string CallStateText;
    std::string ShortText2;
    std::string ShortText3;
    std::string MsnNumber;
    std::string MsnName;
    std::string LongText3;
    std::string PartyNumber;
    std::string LongText5;
    std::string PartyName;

    // The 361 bytes; texts longer than their fields are cut.
    std::array<std::uint8_t, kSize> encode() const;
    // Reads a record of exactly 361 bytes; throws ERecordError for any other length.
    static TLineStatusRecord decode(std::span<const std::uint8_t> data);

    bool operator==(const TLineStatusRecord&) const = default;
};

}  // namespace korvane
