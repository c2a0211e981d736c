/*
 * Converts the party number and subaddress records to and from fixed-size blocks. Both kinds write
 * their single-byte fields first and then share the short-string helpers, whose field takes one
 * length byte plus the full room whatever the text's length. That gives 4 + 1 + 25 = 30 bytes for
 * a party number and 2 + 1 + 20 = 23 for a subaddress, so the block size constants, the room and
 * the field order must change together.
 */
#include "foundation/party_number.h"

namespace korvane {
namespace {

void writeShortString(ByteWriter& out, const std::string& text, std::size_t room) {
    const std::size_t n = text.size() < room ? text.size() : room;
    out.u8(static_cast<std::uint8_t>(n));
    out.chars(std::string_view(text).substr(0, n));
    out.fill(room - n);
}

std::string readShortString(ByteReader& in, std::size_t room, const char* field) {
    const std::size_t start = in.position();
    const std::uint8_t n = in.u8();
    if (n > room) {
        // Steps over the character bytes before throwing, so the reader stands at the end of the
        // block and a caller that catches the error can go on with what follows.
        in.skip(room);
        throw ByteFormatError(in.what() + ": the " + field + " at offset " + std::to_string(start) +
                              " claims " + std::to_string(n) + " characters, more than its " +
                              std::to_string(room));
    }
    // Only the characters in use are taken: a short number then needs no memory of its own.
    std::string text = in.chars(n);
    in.skip(room - n);
    return text;
}

}  // namespace

void writePartyNumber(ByteWriter& out, const TCapiPartyNumber& number) {
    out.u8(number.TypeOfNumber)
        .u8(number.NumberingPlan)
        .u8(number.Presentation)
        .u8(number.Screening);
    writeShortString(out, number.Digits, kMaxPartyDigits);
}

TCapiPartyNumber readPartyNumber(ByteReader& in) {
    // Checked before the first field is read, so a short stream is reported for the block as a
    // whole and not for whichever field happened to run out.
    if (!in.canRead(kPartyNumberBlockSize)) {
        in.skip(kPartyNumberBlockSize);  // throws with the offset and size
    }
    TCapiPartyNumber number;
    number.TypeOfNumber = in.u8();
    number.NumberingPlan = in.u8();
    number.Presentation = in.u8();
    number.Screening = in.u8();
    number.Digits = readShortString(in, kMaxPartyDigits, "party number");
    return number;
}

void writeSubaddress(ByteWriter& out, const TCapiSubaddress& subaddress) {
    out.u8(subaddress.Type).u8(subaddress.OddEven);
    // A text longer than the room is cut, and its length byte holds the cut length: 22 characters
    // are stored as 20.
    writeShortString(out, subaddress.Subaddress, kMaxSubaddressLength);
}

TCapiSubaddress readSubaddress(ByteReader& in) {
    if (!in.canRead(kSubaddressBlockSize)) {
        in.skip(kSubaddressBlockSize);
    }
    TCapiSubaddress subaddress;
    subaddress.Type = in.u8();
    subaddress.OddEven = in.u8();
    subaddress.Subaddress = readShortString(in, kMaxSubaddressLength, "subaddress");
    return subaddress;
}

}  // namespace korvane
