// The number and subaddress parameters of calls (Q.931 octets in CAPI struct form), coded
// between their wire form and the party number and subaddress records.
#pragma once

#include <cstdint>

#include "capi/coding/capi_struct.h"
#include "foundation/party_number.h"

namespace korvane {

// Each encoder replaces what `out` held. Digits beyond 25 and subaddresses beyond 20
// characters are cut, as the records keep them.

// Byte 0: type and plan; byte 1: 0x80, presentation and screening; the digits from byte 2.
// The connected number uses the same coding.
void EncodeCallingPartyNumber(CapiHeldStruct& out, const TCapiPartyNumber& number);
// Byte 0: 0x80, type and plan; the digits from byte 1.
void EncodeCalledPartyNumber(CapiHeldStruct& out, const TCapiPartyNumber& number);
// Byte 0: 0x80, type and odd/even; the subaddress from byte 1.
void EncodeCallingSubaddress(CapiHeldStruct& out, const TCapiSubaddress& subaddress);
void EncodeCalledSubaddress(CapiHeldStruct& out, const TCapiSubaddress& subaddress);

// Each decoder clears the record first and reads only what the struct holds.
void DecodeCallingPartyNumber(CapiStructRef in, TCapiPartyNumber& number);
void DecodeConnectedNumber(CapiStructRef in, TCapiPartyNumber& number);
void DecodeCalledPartyNumber(CapiStructRef in, TCapiPartyNumber& number);
void DecodeCallingSubaddress(CapiStructRef in, TCapiSubaddress& subaddress);
void DecodeCalledSubaddress(CapiStructRef in, TCapiSubaddress& subaddress);
void DecodeConnectedSubaddress(CapiStructRef in, TCapiSubaddress& subaddress);

// The party number of supplementary-service parameters: byte 0 the kind (1 public), byte 1
// type and plan, byte 2 presentation and screening, the digits from byte 3 for every kind.
// For kinds other than 1 bytes 1 and 2 are written as 0.
void EncodeFacilityPartyNumber(CapiHeldStruct& out, uint8_t kind, const TCapiPartyNumber& number);
void DecodeFacilityPartyNumber(CapiStructRef in, TCapiPartyNumber& number);

// The B protocol struct: the three protocols (words) and the four configuration structs,
// each in its whole wire form (an empty one as a single 0 byte).
void EncodeBProtocol(CapiHeldStruct& out, uint16_t b1, uint16_t b2, uint16_t b3,
                     CapiStructRef b1Configuration, CapiStructRef b2Configuration,
                     CapiStructRef b3Configuration, CapiStructRef globalConfiguration);

}  // namespace korvane
