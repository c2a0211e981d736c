// The party number and subaddress records in which numbers travel between the CAPI engine,
// the caller lookup and the stored lists, with the fixed-size blocks they are stored as.
//
// Party block, 30 bytes: type of number, numbering plan, presentation indicator, screening
// indicator (one byte each), then a short text: 1 length byte (0..25) and 25 character
// bytes; bytes beyond the length are written as 0 and ignored when read.
// Subaddress block, 23 bytes: type of subaddress, odd/even indicator, then 1 length byte
// (0..20) and 20 character bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/bytes.h"

namespace korvane {

inline constexpr std::size_t kPartyNumberBlockSize = 30;
inline constexpr std::size_t kMaxPartyDigits = 25;
inline constexpr std::size_t kSubaddressBlockSize = 23;
inline constexpr std::size_t kMaxSubaddressLength = 20;

struct TCapiPartyNumber {
    std::uint8_t TypeOfNumber = 0;   // 0..7
    std::uint8_t NumberingPlan = 0;  // 0..15
    std::uint8_t Presentation = 0;   // 0..3
    std::uint8_t Screening = 0;      // 0..3
    std::string Digits;              // Windows-1252, at most 25 characters are kept

    bool operator==(const TCapiPartyNumber&) const = default;
};

struct TCapiSubaddress {
    std::uint8_t Type = 0;     // 0..7
    std::uint8_t OddEven = 0;  // 0/1
    std::string Subaddress;    // at most 20 characters are kept

    bool operator==(const TCapiSubaddress&) const = default;
};

// Writes the 30-byte block; digits beyond 25 characters are cut.
void writePartyNumber(ByteWriter& out, const TCapiPartyNumber& number);
// Reads a 30-byte block. Throws ByteRangeError when fewer than 30 bytes remain and
// ByteFormatError (after consuming the block) when its length byte exceeds 25.
TCapiPartyNumber readPartyNumber(ByteReader& in);

// The same for the 23-byte subaddress block.
void writeSubaddress(ByteWriter& out, const TCapiSubaddress& subaddress);
TCapiSubaddress readSubaddress(ByteReader& in);

}  // namespace korvane
