/*
 * Reads BER-encoded bytes into a tree of TX209DataElement and turns elements into integers, party
 * numbers, dates and problem names. Parsing is recursive: readHeader decodes the identifier and
 * length, then parse reads the children from the contents, each child's TotalLength giving the
 * start of the next. Elements hold views into the caller's bytes, not copies, so those bytes must
 * outlive the tree. Failures are reported by a false, null, zero or empty result.
 */
#include "capi/coding/ber.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace korvane {

namespace {

struct Header {
    uint8_t tagClass = 0;
    uint8_t constructed = 0;
    uint32_t tag = 0;
    size_t headerLength = 0;  // identifier and length octets
    bool indefinite = false;
    size_t length = 0;
};

// Identifier and length octets. False when they run past the bytes, the tag number needs
// more than 28 bits, or the length more than 4 octets.
bool readHeader(std::span<const uint8_t> bytes, Header& h) {
    if (bytes.empty()) {
        return false;
    }
    size_t pos = 0;
    const uint8_t first = bytes[pos++];
    h.tagClass = first >> 6;
    h.constructed = (first >> 5) & 1;
    h.tag = X209TagNumber(first);
    // Tag number 31 in the first octet means the number follows in further octets, seven bits
    // each, with the top bit set on all but the last. The octets 81 00 give (1 << 7) | 0 = 128.
    if (h.tag == 31) {
        h.tag = 0;
        for (int octets = 0;; ++octets) {
            if (pos >= bytes.size() || octets == 4) {
                return false;
            }
            const uint8_t b = bytes[pos++];
            h.tag = (h.tag << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                break;
            }
        }
    }
    if (pos >= bytes.size()) {
        return false;
    }
    const uint8_t lengthOctet = bytes[pos++];
    if (!(lengthOctet & 0x80)) {
        h.length = lengthOctet;
    } else {
        const size_t n = lengthOctet & 0x7F;
        // A length octet of 0x80 announces no count; the end is marked by two zero octets after
        // the contents.
        if (n == 0) {
            h.indefinite = true;
        } else {
            // The remaining bytes are checked before the loop reads them. The octets 82 01 00 give
            // n = 2 and a length of 256.
            if (n > 4 || bytes.size() - pos < n) {
                return false;
            }
            h.length = 0;
            for (size_t i = 0; i < n; ++i) {
                h.length = (h.length << 8) | bytes[pos++];
            }
        }
    }
    h.headerLength = pos;
    return true;
}

bool endOfContents(std::span<const uint8_t> bytes, size_t pos) {
    // The caller must keep pos within the bytes, or the unsigned subtraction would wrap and the
    // reads run past the end.
    return bytes.size() - pos >= 2 && bytes[pos] == 0 && bytes[pos + 1] == 0;
}

}  // namespace

void TX209DataElement::clear() {
    Buffer = nullptr;
    TotalLength = 0;
    Contents = {};
    Class = 0;
    Constructed = 0;
    Tag = 0;
    Value = 0;
    Children.clear();
    Valid = false;
}

bool TX209DataElement::Parse(std::span<const uint8_t> bytes) {
    return parse(bytes, 0);
}

bool TX209DataElement::parse(std::span<const uint8_t> bytes, int depth) {
    clear();
    Header h;
    // The depth limit bounds the recursion, so deeply nested input cannot exhaust the stack.
    if (depth > kX209MaxDepth || !readHeader(bytes, h)) {
        return false;
    }
    Buffer = bytes.data();
    Class = h.tagClass;
    Constructed = h.constructed;
    Tag = h.tag;
    const size_t start = h.headerLength;

    if (h.indefinite) {
        // Only a constructed element may have the indefinite form. Its children are read
        // one by one (each with its own length, so nested indefinite elements are skipped
        // whole) until the end-of-contents pair stands at a child boundary.
        if (!Constructed) {
            clear();
            return false;
        }
        size_t pos = start;
        // If the bytes run out before the end pair, the next child is parsed from an empty span
        // and fails, which rejects the whole element. A parsed child takes at least two octets, so
        // the loop always advances.
        while (!endOfContents(bytes, pos)) {
            auto child = std::make_unique<TX209DataElement>();
            if (!child->parse(bytes.subspan(pos), depth + 1)) {
                clear();
                return false;
            }
            pos += child->TotalLength;
            Children.push_back(std::move(child));
        }
        Contents = bytes.subspan(start, pos - start);
        // The end pair counts towards TotalLength but not Contents. For 30 80 02 01 05 00 00 the
        // contents are three octets and the total is seven.
        TotalLength = pos + 2;
        Valid = true;
        return true;
    }

    // Comparing with what is left, instead of adding start and length, avoids any overflow.
    if (h.length > bytes.size() - start) {
        clear();
        return false;
    }
    Contents = bytes.subspan(start, h.length);
    TotalLength = start + h.length;
    Valid = true;
    if (Constructed) {
        size_t pos = 0;
        while (pos < Contents.size()) {
            auto child = std::make_unique<TX209DataElement>();
            if (!child->parse(Contents.subspan(pos), depth + 1)) {
                // With a definite length the element's end is known anyway, so an unreadable child
                // only ends the list: the element stays valid with the children read so far. In
                // the indefinite form above the same failure rejects the element.
                break;
            }
            pos += child->TotalLength;
            Children.push_back(std::move(child));
        }
    } else if (Class == kX209Universal && Tag == kX209Integer) {
        Value = GetInteger();
    } else if (Contents.empty()) {
        // A primitive element without contents, such as a NULL, gets 1. An empty universal INTEGER
        // took the branch above and has 0.
        Value = 1;
    }
    return true;
}

const TX209DataElement* TX209DataElement::FindChild(int from, int to, int64_t tag, int constructed,
                                                    int tagClass) const {
    if (Children.empty()) {
        return nullptr;
    }
    const int last = static_cast<int>(Children.size()) - 1;
    // Both bounds are inclusive and clamped to the existing children, so a large value for the
    // upper one means up to the last. An empty range finds nothing.
    from = std::max(from, 0);
    to = std::min(to, last);
    for (int i = from; i <= to; ++i) {
        const TX209DataElement& c = *Children[static_cast<size_t>(i)];
        if ((tag == -1 || c.Tag == tag) && (constructed == -1 || c.Constructed == constructed) &&
            (tagClass == -1 || c.Class == tagClass)) {
            return &c;
        }
    }
    return nullptr;
}

// Reads the contents as a signed number whatever the element's tag, which lets it serve
// context-tagged values too. Empty contents and values beyond 32 bits both give 0, so 0 alone does
// not prove that a zero was sent.
int32_t TX209DataElement::GetInteger() const {
    std::span<const uint8_t> octets = Contents;
    if (octets.empty()) {
        return 0;
    }
    const bool negative = octets[0] & 0x80;
    // Leading octets that only repeat the sign carry no value.
    while (octets.size() > 4 && octets[0] == (negative ? 0xFF : 0x00) &&
           bool(octets[1] & 0x80) == negative) {
        octets = octets.subspan(1);
    }
    if (octets.size() > 4) {
        return 0;
    }
    // Starting from all ones extends the sign of short negative values: the single octet FE
    // becomes FFFFFFFE, which is -2.
    uint32_t value = negative ? 0xFFFFFFFFu : 0;
    for (uint8_t b : octets) {
        value = (value << 8) | b;
    }
    return static_cast<int32_t>(value);
}

bool EncodeX209Integer(int32_t value, std::span<uint8_t> buffer, size_t& written) {
    written = 0;
    size_t n = 1;
    while (n < 4) {
        // The value fits n octets when bits from 8n-1 upwards are all equal to its sign.
        const int32_t rest = value >> (8 * n - 1);
        // For 128, one octet leaves 128 >> 7 = 1, so a second is needed to keep the sign bit
        // clear, giving 02 02 00 80. For -128 the shift gives -1 and one octet is enough.
        if (rest == 0 || rest == -1) {
            break;
        }
        ++n;
    }
    // The size is checked before anything is written, so on failure the buffer is untouched and
    // written stays 0.
    if (n + 2 > buffer.size()) {
        return false;
    }
    buffer[0] = 0x02;
    buffer[1] = static_cast<uint8_t>(n);
    const auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < n; ++i) {
        buffer[2 + i] = static_cast<uint8_t>(bits >> (8 * (n - 1 - i)));
    }
    written = n + 2;
    return true;
}

bool DecodeX209PartyNumber(const TX209DataElement* address, X209PartyNumber& number,
                           TCapiSubaddress& subaddress) {
    number = X209PartyNumber{};
    subaddress = TCapiSubaddress{};
    if (!address || address->ChildCount() == 0) {
        return false;
    }
    const TX209DataElement& party = address->Child(0);
    const TX209DataElement* digits = &party;
    // Under tag 1 the party is a pair, the type of number followed by the digits. Under other tags
    // the element's own contents are the digits and TypeOfNumber keeps its default.
    if (party.Tag == 1) {
        if (party.ChildCount() < 2) {
            return false;
        }
        number.TypeOfNumber = static_cast<uint32_t>(party.Child(0).GetInteger());
        digits = &party.Child(1);
    }
    // Longer numbers are cut to 25 octets without an error.
    const size_t n = std::min<size_t>(digits->Contents.size(), 25);
    number.Digits.assign(reinterpret_cast<const char*>(digits->Contents.data()), n);
    return true;
}

bool ReadGeneralizedTime(std::string_view text, TDateTime& dateTime) {
    dateTime = 0;
    // The date is required; hour, minute and second count as far as their digits go, and
    // what follows the digits (a fraction, "Z", an offset) is not read.
    constexpr std::size_t kDateLength = 8;
    constexpr std::size_t kFullLength = 14;
    if (text.size() < kDateLength) {
        return false;
    }
    std::size_t digits = 0;
    while (digits < std::min(text.size(), kFullLength) && text[digits] >= '0' &&
           text[digits] <= '9') {
        ++digits;
    }
    // The length test above counts characters, this one leading digits: "2024-03-15" is long
    // enough but stops after four.
    if (digits < kDateLength) {
        return false;
    }
    auto field = [&](std::size_t from, std::size_t count) {
        int value = 0;
        // Positions past the last digit add nothing, so "202403150930Z" gives 09:30 with 0
        // seconds.
        for (std::size_t i = from; i < std::min(from + count, digits); ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    try {
        // A date that EncodeDateTime refuses with invalid_argument becomes a false result, so
        // malformed network data does not throw at the caller.
        dateTime = EncodeDateTime(field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2),
                                  field(12, 2));
    } catch (const std::invalid_argument&) {
        dateTime = 0;
        return false;
    }
    return true;
}

std::string_view RoseProblemName(int problemType, int problemValue) {
    static constexpr std::array<std::string_view, 3> kGeneral = {
        "unrecognizedComponent", "mistypedComponent", "badlyStructuredComponent"};
    static constexpr std::array<std::string_view, 8> kInvoke = {
        "duplicateInvocation",      "unrecognizedOperation",   "mistypedArgument",
        "resourceLimitation",       "initiatorReleasing",      "unrecognizedLinkedId",
        "linkedResponseUnexpected", "unexpectedChildOperation"};
    static constexpr std::array<std::string_view, 3> kReturnResult = {
        "unrecognizedInvocation", "resultResponseUnexpected", "mistypedResult"};
    static constexpr std::array<std::string_view, 5> kReturnError = {
        "unrecognizedInvocation", "errorResponseUnexpected", "unrecognizedError", "unexpectedError",
        "mistypedParameter"};
    auto pick = [problemValue](std::span<const std::string_view> names) -> std::string_view {
        // Negative values are excluded before the cast, which would turn them into huge indexes.
        // Unknown values give an empty name, as do unknown types below.
        if (problemValue < 0 || static_cast<size_t>(problemValue) >= names.size()) {
            return {};
        }
        return names[static_cast<size_t>(problemValue)];
    };
    switch (problemType) {
        case 0:
            return pick(kGeneral);
        case 1:
            return pick(kInvoke);
        case 2:
            return pick(kReturnResult);
        case 3:
            return pick(kReturnError);
        default:
            return {};
    }
}

}  // namespace korvane
