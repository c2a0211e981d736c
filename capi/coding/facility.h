// Supplementary services in CAPI FACILITY messages (facility selector 3): the parser of
// FACILITY_IND parameters, the builders of FACILITY_REQ parameters, the FACILITY_CONF
// parser, and the advice-of-charge (AOC-E) decoder of ROSE components.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "capi/coding/ber.h"
#include "capi/coding/capi_struct.h"
#include "foundation/date_time.h"
#include "foundation/party_number.h"

namespace korvane {

inline constexpr uint16_t kFacilitySelectorDtmf = 1;
inline constexpr uint16_t kFacilitySelectorSupplementary = 3;

// Supplementary-service functions (requests) and notifications (indications from 0x8000).
enum : uint16_t {
    kSupplGetSupportedServices = 0x0000,
    kSupplListen = 0x0001,
    kSupplHold = 0x0002,
    kSupplRetrieve = 0x0003,
    kSupplSuspend = 0x0004,
    kSupplResume = 0x0005,
    kSupplECT = 0x0006,
    kSuppl3PTYBegin = 0x0007,
    kSuppl3PTYEnd = 0x0008,
    kSupplCFActivate = 0x0009,
    kSupplCFDeactivate = 0x000A,
    kSupplCFInterrogateParameters = 0x000B,
    kSupplCFInterrogateNumbers = 0x000C,
    kSupplCallDeflection = 0x000D,
    kSupplMCID = 0x000E,
    kSupplCCBSRequest = 0x000F,
    kSupplCCBSDeactivate = 0x0010,
    kSupplCCBSInterrogate = 0x0011,
    kSupplCCBSCall = 0x0012,
    kSupplMWIActivate = 0x0013,
    kSupplMWIDeactivate = 0x0014,
    kSupplCCNRRequest = 0x0015,
    kSupplCFActivateNotification = 0x8006,
    kSupplCFDeactivateNotification = 0x8007,
    kSupplCCBSEraseCallLinkageID = 0x800D,
    kSupplCCBSStatus = 0x800E,
    kSupplCCBSRemoteUserFree = 0x800F,
    kSupplCCBSBFree = 0x8010,
    kSupplCCBSErase = 0x8011,
    kSupplCCBSStopAlerting = 0x8012,
    kSupplCCBSInfoRetain = 0x8013,
    kSupplMWIIndication = 0x8014,
    kSupplCCNRInfoRetain = 0x8015,
};

struct TCapiInterrogateEntry {
    uint16_t Procedure = 0;
    uint16_t BasicService = 0;
    TCapiPartyNumber ServedUserNumber;   // facility form
    TCapiPartyNumber ForwardedToNumber;  // called form
    TCapiSubaddress ForwardedToSubaddress;

    bool operator==(const TCapiInterrogateEntry&) const = default;
};

inline constexpr size_t kMaxInterrogateEntries = 10;

// The MWI indication of notification 0x8014.
struct TCapiMWIIndication {
    bool BasicServicePresent = false;
    uint16_t BasicService = 0;
    bool CountPresent = false;
    uint32_t NumberOfMessages = 0;
    bool StatusPresent = false;
    uint16_t Status = 0;
    bool ReferencePresent = false;  // equal to StatusPresent
    uint16_t Reference = 0;
    bool TimePresent = false;
    TDateTime Time = 0;
    TCapiPartyNumber FirstNumber;   // facility form
    TCapiPartyNumber SecondNumber;  // facility form
    TCapiPartyNumber ThirdNumber;   // called form

    bool operator==(const TCapiMWIIndication&) const = default;
};

// How a forwarding request was answered when the answer came as a ROSE component (a Facility
// element) or not at all: kind 0 result, 1 error, 2 reject, 3 time-out; the error or problem
// code and the reject's problem type (0 general, 1 invoke, 2 return result, 3 return error).
struct TSupplExtendedResult {
    bool Present = false;
    uint8_t Kind = 0;
    uint16_t Code = 0;
    uint8_t ProblemType = 0;
};

// One FACILITY_IND of selector 3, flattened. Fields a function does not carry stay 0.
struct TCapiSupplServiceRecord {
    uint16_t Function = 0;
    uint16_t Info = 0;
    uint32_t Handle = 0;
    uint8_t InterrogateCount = 0;
    std::array<TCapiInterrogateEntry, kMaxInterrogateEntries> InterrogateEntries{};
    uint16_t CcbsReason = 0;
    uint32_t CcbsHandle = 0;
    uint16_t RecallMode = 0;
    uint16_t CcbsReference = 0;
    uint16_t EraseReason = 0;
    uint16_t CallLinkageID = 0;
    uint16_t CIPValue = 0;
    TCapiPartyNumber CalledPty;  // called form
    TCapiSubaddress CalledPtySub;
    TCapiPartyNumber FacilityPty;  // facility form
    TCapiSubaddress FacilityPtySub;
    TCapiMWIIndication MWI;
    TSupplExtendedResult Extended;  // answers to forwarding requests only
};

// The FACILITY_CONF parameter of selector 3.
struct TCapiFacilityConfRecord {
    uint16_t Function = 0;
    uint16_t Info = 0;
    uint32_t SupportedServices = 0;  // function 0 only
};

// Clears the record and fills it from a FACILITY_IND parameter (selector 3); fields whose
// bytes are missing stay 0.
void ParseFacilityIndication(CapiStructRef parameter, TCapiSupplServiceRecord& record);

// Clears the record and fills it from a FACILITY_CONF parameter (selector 3).
void ParseFacilityConfirmation(CapiStructRef parameter, TCapiFacilityConfRecord& record);
// The word at offset 0 of a FACILITY_CONF parameter (the DTMF info of selector 1); 0 when
// missing.
uint16_t FacilityConfWord(CapiStructRef parameter);
// The data of a struct as text (the digits of a DTMF FACILITY_IND).
std::string CapiStructText(CapiStructRef parameter);

// The number and subaddress structs of supplementary-service parameters: a number in the
// facility party-number form of the kind given, a subaddress in the called form; an empty
// number or subaddress gives an empty struct.
CapiHeldStruct SupplFacilityNumber(const TCapiPartyNumber& number, uint8_t kind = 1);
CapiHeldStruct SupplSubaddress(const TCapiSubaddress& subaddress);

// FACILITY_REQ parameters of selector 3: the function word and the function's parameter
// struct. Numbers are coded in the facility party-number form as public numbers; an empty
// number or subaddress is sent as an empty struct.
CapiHeldStruct BuildSupplRequest(uint16_t function);  // 0x0000, 0x0002, 0x0003: no parameter
CapiHeldStruct BuildSupplListen(uint32_t notificationMask);
CapiHeldStruct BuildSupplSuspendResume(uint16_t function, std::string_view callIdentity);
CapiHeldStruct BuildSupplPlci(uint16_t function, uint32_t plci);  // ECT, 3PTY begin and end
CapiHeldStruct BuildSupplCFActivate(uint32_t handle, uint16_t procedure, uint16_t basicService,
                                    const TCapiPartyNumber& servedUser,
                                    const TCapiPartyNumber& forwardedTo,
                                    const TCapiSubaddress& forwardedToSubaddress);
// CF deactivate (0x000A) and CF interrogate parameters (0x000B).
CapiHeldStruct BuildSupplCFRequest(uint16_t function, uint32_t handle, uint16_t procedure,
                                   uint16_t basicService, const TCapiPartyNumber& servedUser);
CapiHeldStruct BuildSupplCallDeflection(bool presentationAllowed,
                                        const TCapiPartyNumber& deflectedTo,
                                        const TCapiSubaddress& deflectedToSubaddress);
// CCBS request (0x000F), CCBS deactivate (0x0010), CCNR request (0x0015).
CapiHeldStruct BuildSupplCcbs(uint16_t function, uint32_t handle, uint16_t value);
CapiHeldStruct BuildSupplCcbsCall(uint16_t ccbsReference, uint16_t cipValue,
                                  CapiStructRef bProtocol);
CapiHeldStruct BuildSupplCcbsStatus(uint16_t status);

// The FACILITY_REQ parameter of selector 1: function (1 start listen, 2 stop listen, 3 send),
// tone and gap in milliseconds, the digits as a struct, and for listen a characteristics
// struct holding the word 0.
CapiHeldStruct BuildDtmfRequest(uint16_t function, uint16_t toneMs, uint16_t gapMs,
                                std::string_view digits);

// Advice of charge at the end of a call (ETS 300 182 AOC-E), in charging units or in a
// currency.
struct TCapiAOCERecord {
    int64_t Units = 0;      // summed without overflow (saturated)
    int32_t BillingId = 0;  // -1 free of charge
    bool IsCurrency = false;
    std::string Currency;    // the currency's name, e.g. "EUR"
    int32_t Amount = 0;      // in steps of the multiplier
    uint8_t Multiplier = 3;  // 0 one thousandth, 1 one hundredth, 2 one tenth, 3 one, 4 ten,
                             // 5 hundred, 6 thousand
};
// Decodes the argument of an AOC-E charging-units invoke (AOCEChargingUnitInfo): the
// recorded units of the specific charging units summed and the billing id, or free of
// charge. False when the element holds neither.
bool DecodeAOCE(const TX209DataElement& element, TCapiAOCERecord& record);
// Decodes the argument of an AOC-E currency invoke (AOCECurrencyInfo): the recorded
// currency, amount, multiplier and billing id, or free of charge (billing id -1). False when
// the element holds neither.
bool DecodeAOCECurrency(const TX209DataElement& element, TCapiAOCERecord& record);
// The amount as text with its currency: "1.50 EUR"; free of charge gives "0".
std::string AOCECurrencyText(const TCapiAOCERecord& record);

}  // namespace korvane
