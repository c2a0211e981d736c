/*
 * Converts party number and subaddress records to and from CAPI structs, and packs the B protocol
 * parameters into one struct. The encoders mask each field into its octet, cut the text and hand
 * both to one builder that adds the length byte. The decoders clear the record, parse the struct
 * and copy out as much as its bytes allow. Malformed input is not reported: the record simply
 * stays cleared.
 */
#include "capi/coding/capi_number.h"

#include <algorithm>

namespace korvane {

namespace {

uint8_t typeAndPlan(const TCapiPartyNumber& n) {
    // Type 2 with plan 1 gives 0x21. The top bit stays 0, which in Q.931 announces a further
    // octet; the called number sets it because its digits follow at once.
    return static_cast<uint8_t>(((n.TypeOfNumber & 7) << 4) | (n.NumberingPlan & 15));
}

uint8_t presentationAndScreening(const TCapiPartyNumber& n) {
    // Presentation 1 with screening 1 gives 0x80 | 0x20 | 0x01 = 0xA1.
    return static_cast<uint8_t>(0x80 | ((n.Presentation & 3) << 5) | (n.Screening & 3));
}

std::string_view cut(std::string_view text, size_t maximum) {
    // The result is a view into the caller's text, which has to live until build has copied it.
    return text.substr(0, std::min(text.size(), maximum));
}

// A struct of the given head bytes followed by text; all of it stays below 255 bytes.
void build(CapiHeldStruct& out, std::initializer_list<uint8_t> head, std::string_view text) {
    out.clear();
    out.reserve(1 + head.size() + text.size());
    // The length byte counts head and text but not itself: two head bytes and the digits 12 give
    // 4.
    out.push_back(static_cast<uint8_t>(head.size() + text.size()));
    out.insert(out.end(), head);
    out.insert(out.end(), text.begin(), text.end());
}

void encodeSubaddress(CapiHeldStruct& out, const TCapiSubaddress& s) {
    // Type 2 with OddEven 1 gives 0x80 | 0x20 | 0x08 = 0xA8.
    build(out, {static_cast<uint8_t>(0x80 | ((s.Type & 7) << 4) | ((s.OddEven & 1) << 3))},
          cut(s.Subaddress, kMaxSubaddressLength));
}

std::string charsFrom(const TCapiReadStruct& reader, size_t offset, size_t maximum) {
    std::string text;
    reader.GetChars(offset, maximum, text);
    return text;
}

// Parses the struct and reads its first byte; false for a missing or empty struct.
bool firstOctet(CapiStructRef in, TCapiReadStruct& reader, uint8_t& octet) {
    // A parsed but empty struct fails in GetByte, so callers see it the same way as a malformed
    // one.
    return reader.Parse(in) && reader.GetByte(0, octet);
}

void decodeTypeAndPlan(uint8_t octet, TCapiPartyNumber& number) {
    number.TypeOfNumber = (octet >> 4) & 7;
    number.NumberingPlan = octet & 15;
}

void decodePresentationAndScreening(uint8_t octet, TCapiPartyNumber& number) {
    number.Presentation = (octet >> 5) & 3;
    number.Screening = octet & 3;
}

void decodeSubaddress(CapiStructRef in, TCapiSubaddress& subaddress) {
    subaddress = TCapiSubaddress{};
    TCapiReadStruct reader;
    uint8_t octet = 0;
    if (!firstOctet(in, reader, octet)) {
        return;
    }
    subaddress.Type = (octet >> 4) & 7;
    subaddress.OddEven = (octet >> 3) & 1;
    subaddress.Subaddress = charsFrom(reader, 1, kMaxSubaddressLength);
}

}  // namespace

void EncodeCallingPartyNumber(CapiHeldStruct& out, const TCapiPartyNumber& number) {
    build(out, {typeAndPlan(number), presentationAndScreening(number)},
          cut(number.Digits, kMaxPartyDigits));
}

void EncodeCalledPartyNumber(CapiHeldStruct& out, const TCapiPartyNumber& number) {
    build(out, {static_cast<uint8_t>(0x80 | typeAndPlan(number))},
          cut(number.Digits, kMaxPartyDigits));
}

void EncodeCallingSubaddress(CapiHeldStruct& out, const TCapiSubaddress& subaddress) {
    encodeSubaddress(out, subaddress);
}

void EncodeCalledSubaddress(CapiHeldStruct& out, const TCapiSubaddress& subaddress) {
    encodeSubaddress(out, subaddress);
}

void DecodeCallingPartyNumber(CapiStructRef in, TCapiPartyNumber& number) {
    number = TCapiPartyNumber{};
    TCapiReadStruct reader;
    uint8_t octet = 0;
    if (!firstOctet(in, reader, octet)) {
        return;
    }
    decodeTypeAndPlan(octet, number);
    // A one-byte struct ends with only type and plan set. The data 21 81 31 32 gives type 2, plan
    // 1, presentation 0, screening 1 and digits 12.
    if (reader.GetByte(1, octet)) {
        decodePresentationAndScreening(octet, number);
        number.Digits = charsFrom(reader, 2, kMaxPartyDigits);
    }
}

void DecodeConnectedNumber(CapiStructRef in, TCapiPartyNumber& number) {
    DecodeCallingPartyNumber(in, number);
}

void DecodeCalledPartyNumber(CapiStructRef in, TCapiPartyNumber& number) {
    number = TCapiPartyNumber{};
    TCapiReadStruct reader;
    uint8_t octet = 0;
    if (!firstOctet(in, reader, octet)) {
        return;
    }
    decodeTypeAndPlan(octet, number);
    // This form has no presentation octet, so presentation and screening keep their cleared
    // values.
    number.Digits = charsFrom(reader, 1, kMaxPartyDigits);
}

void DecodeCallingSubaddress(CapiStructRef in, TCapiSubaddress& subaddress) {
    decodeSubaddress(in, subaddress);
}

void DecodeCalledSubaddress(CapiStructRef in, TCapiSubaddress& subaddress) {
    decodeSubaddress(in, subaddress);
}

void DecodeConnectedSubaddress(CapiStructRef in, TCapiSubaddress& subaddress) {
    decodeSubaddress(in, subaddress);
}

void EncodeFacilityPartyNumber(CapiHeldStruct& out, uint8_t kind, const TCapiPartyNumber& number) {
    const bool isPublic = kind == 1;
    build(out,
          {kind, isPublic ? typeAndPlan(number) : uint8_t{0},
           isPublic ? presentationAndScreening(number) : uint8_t{0}},
          cut(number.Digits, kMaxPartyDigits));
}

void DecodeFacilityPartyNumber(CapiStructRef in, TCapiPartyNumber& number) {
    number = TCapiPartyNumber{};
    TCapiReadStruct reader;
    uint8_t kind = 0;
    if (!firstOctet(in, reader, kind)) {
        return;
    }
    uint8_t octet = 0;
    // Bytes 1 and 2 carry meaning for kind 1 only. The kind itself is not handed back to the
    // caller.
    if (kind == 1) {
        if (reader.GetByte(1, octet)) {
            decodeTypeAndPlan(octet, number);
        }
        if (reader.GetByte(2, octet)) {
            decodePresentationAndScreening(octet, number);
        }
    }
    number.Digits = charsFrom(reader, 3, kMaxPartyDigits);
}

void EncodeBProtocol(CapiHeldStruct& out, uint16_t b1, uint16_t b2, uint16_t b3,
                     CapiStructRef b1Configuration, CapiStructRef b2Configuration,
                     CapiStructRef b3Configuration, CapiStructRef globalConfiguration) {
    TCapiWriteStruct writer;
    writer.SetWord(0, b1);
    writer.SetWord(2, b2);
    writer.SetWord(4, b3);
    size_t offset = 6;
    for (CapiStructRef s :
         {b1Configuration, b2Configuration, b3Configuration, globalConfiguration}) {
        // SetStruct returns the bytes it wrote, which places the next struct right behind. Four
        // nil configurations take one 0 byte each, so the data is then 6 + 4 = 10 bytes long.
        offset += writer.SetStruct(offset, s);
    }
    writer.GetData(out);
}

}  // namespace korvane
