// ASN.1 Basic Encoding Rules (X.209) for the ROSE components of supplementary services:
// one element and its children, INTEGER coding, party numbers and ROSE problem names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/party_number.h"

namespace korvane {

// Tag classes.
inline constexpr uint8_t kX209Universal = 0;
inline constexpr uint8_t kX209Application = 1;
inline constexpr uint8_t kX209Context = 2;
inline constexpr uint8_t kX209Private = 3;

// Universal tags the coders look for.
inline constexpr uint32_t kX209Integer = 2;
inline constexpr uint32_t kX209OctetString = 4;
inline constexpr uint32_t kX209Null = 5;
inline constexpr uint32_t kX209Enumerated = 10;
inline constexpr uint32_t kX209Sequence = 16;
inline constexpr uint32_t kX209Set = 17;

// Constructed elements nested deeper than this are refused (they would only come from a
// hostile or broken peer, and each level costs stack).
inline constexpr int kX209MaxDepth = 32;

// One BER element; a constructed element holds its children, parsed recursively.
class TX209DataElement {
  public:
    TX209DataElement() = default;
    TX209DataElement(const TX209DataElement&) = delete;
    TX209DataElement& operator=(const TX209DataElement&) = delete;

    // Clears the element and decodes it from the start of bytes, never reading past them.
    // A child that fails to parse ends a definite-length child list (the children before it
    // are kept); an indefinite-length element whose end-of-contents cannot be found fails.
    bool Parse(std::span<const uint8_t> bytes);

    // First child in [from, to] (the part of it that holds children) whose tag, constructed flag
    // and class match; -1 for any of the three means "any". Null when none matches.
    const TX209DataElement* FindChild(int from, int to, int64_t tag, int constructed,
                                      int tagClass) const;
    // The contents as a two's-complement INTEGER, sign-extended; 0 for empty contents and
    // for values that do not fit 32 bits.
    int32_t GetInteger() const;

    size_t ChildCount() const { return Children.size(); }
    const TX209DataElement& Child(size_t index) const { return *Children[index]; }

    const uint8_t* Buffer = nullptr;
    // Identifier, length and contents octets, and the end-of-contents pair of an
    // indefinite-length element.
    size_t TotalLength = 0;
    std::span<const uint8_t> Contents;
    size_t ContentsLength() const { return Contents.size(); }
    uint8_t Class = 0;
    uint8_t Constructed = 0;
    uint32_t Tag = 0;
    // 0 after parsing; 1 for a primitive with empty contents; the value of a universal
    // INTEGER.
    int32_t Value = 0;
    std::vector<std::unique_ptr<TX209DataElement>> Children;
    bool Valid = false;

  private:
    bool parse(std::span<const uint8_t> bytes, int depth);
    void clear();
};

// The tag number of an identifier octet (its low 5 bits).
inline uint8_t X209TagNumber(uint8_t identifier) {
    return identifier & 0x1F;
}

// Writes 0x02, the octet count and the value in the fewest two's-complement octets
// (a positive value whose top bit would be set gets a leading 0x00). False, and nothing
// written, when it does not fit the buffer. written receives the bytes written.
bool EncodeX209Integer(int32_t value, std::span<uint8_t> buffer, size_t& written);

// A party number of the Q.932 Address: type of number and at most 25 digits.
struct X209PartyNumber {
    uint32_t TypeOfNumber = 0;
    std::string Digits;
};

// Decodes an Address (SEQUENCE of PartyNumber and an optional subaddress). False when the
// element is missing or holds no digits. The subaddress is always returned empty.
bool DecodeX209PartyNumber(const TX209DataElement* address, X209PartyNumber& number,
                           TCapiSubaddress& subaddress);

// Reads a GeneralizedTime text laid out YYYYMMDDhhmmss: the date is required, the time fields
// count as far as their digits go (missing ones are 0), and anything after the digits, such
// as fractions or a zone, is ignored. False, and a zero result, when the text has fewer than
// eight digits at its start or names no real date and time.
bool ReadGeneralizedTime(std::string_view text, TDateTime& dateTime);

// The name of a ROSE reject problem (problem type 0..3 = general, invoke, return result,
// return error); empty for other combinations.
std::string_view RoseProblemName(int problemType, int problemValue);

}  // namespace korvane
