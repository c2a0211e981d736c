// Call forwarding and call deflection as Q.952 (ETS 300 207-1) diversion operations in
// Q.932 Facility information elements: the CAPI supplementary-service parameter structs of
// the forwarding requests turned into a Facility element holding a ROSE Invoke, and a
// received Facility element turned back into the function code and parameter struct that
// the CAPI functions would have delivered, so that both carriers are handled alike.
#pragma once

#include <cstdint>
#include <vector>

#include "capi/coding/capi_struct.h"
#include "capi/coding/facility.h"

namespace korvane {

// Q.952 operation values.
inline constexpr uint8_t kQ952ActivationDiversion = 7;
inline constexpr uint8_t kQ952DeactivationDiversion = 8;
inline constexpr uint8_t kQ952ActivationStatusNotification = 9;
inline constexpr uint8_t kQ952DeactivationStatusNotification = 10;
inline constexpr uint8_t kQ952InterrogationDiversion = 11;
inline constexpr uint8_t kQ952CallDeflection = 13;
// ETS 300 182: the charge at the end of the call in a currency, and in charging units.
inline constexpr uint8_t kQ956AOCECurrency = 35;
inline constexpr uint8_t kQ956AOCEChargingUnit = 36;

// Functions the decoder reports besides those of the CAPI path (facility.h).
inline constexpr int32_t kDiversionActivationNotification = kSupplCFActivateNotification;
inline constexpr int32_t kDiversionDeactivationNotification = kSupplCFDeactivateNotification;
inline constexpr int32_t kDiversionChargingUnits = 0x1001;
inline constexpr int32_t kDiversionChargingCurrency = 0x1002;

// Supplementary-service info of a ROSE return error (plus the error value) and of a reject
// (plus the problem value).
inline constexpr uint16_t kSupplInfoReturnError = 0x3600;
inline constexpr uint16_t kSupplInfoReject = 0x3700;

// How the network answered a request (ROSE ReturnResult, ReturnError or Reject).
struct TDiversionAnswer {
    enum Kind : uint8_t { ReturnResult = 0, ReturnError = 1, Reject = 2 };
    bool Answered = false;
    uint8_t AnswerKind = ReturnResult;
    int32_t ErrorValue = 0;    // return error: the error value; reject: the problem value
    uint8_t ProblemClass = 0;  // reject: 0 general, 1 invoke, 2 return result, 3 return error

    bool operator==(const TDiversionAnswer&) const = default;
};

// Each encoder takes the CAPI parameter struct of its request (wire form) and returns a
// CAPI struct whose data is the Facility information element: identifier 0x1C, length,
// protocol profile 0x91 and the ROSE Invoke. The invoke id is the request's Handle (bit 31
// left out). An empty served-user number is sent as allNumbers (NULL). An element whose
// contents would exceed the 255 octets a Q.931 element can carry is refused: the result
// is empty, never a cut element.
CapiHeldStruct EncodeActivationDiversion(CapiStructRef activate);
CapiHeldStruct EncodeDeactivationDiversion(CapiStructRef deactivate);
CapiHeldStruct EncodeInterrogationDiversion(CapiStructRef interrogate);
// The call deflection struct carries no handle; the invoke id is given.
CapiHeldStruct EncodeCallDeflection(CapiStructRef deflection, uint32_t invokeId);

// A facility party number struct as a BER PartyNumber: public numbers (kind 1) as
// publicPartyNumber with their type of number, every other kind as unknownPartyNumber; the
// digits are read from octet 3 for every kind. An empty struct gives an empty
// unknownPartyNumber.
std::vector<uint8_t> EncodePartyNumber(CapiStructRef facilityPartyNumber);

// Decodes the contents of a received Facility element (protocol profile octet first, in a
// CAPI struct). Function is -1 until an operation is understood; parameter holds the
// function's parameter struct as the CAPI path lays it out (notifications 0x8006 and
// 0x8007, the interrogation result 0x000B) or, for a return error, a reject or a result
// without a list, the info word and the Handle. Charging is filled for AOC-E (0x1001 in
// units, 0x1002 in a currency).
// False, with every output empty, when the element is not understood.
bool DecodeDiversionFacility(CapiStructRef facility, int32_t& function, CapiHeldStruct& parameter,
                             TDiversionAnswer& answer, TCapiAOCERecord& charging);

}  // namespace korvane
