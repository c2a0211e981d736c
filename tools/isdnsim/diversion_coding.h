#pragma once
// The coding of call forwarding, call deflection and advice of charge at the end of a call,
// as the network reads and writes it: the CAPI supplementary-service parameters (FACILITY
// selector 3, functions 9 to 13) and the Q.952 / ETS 300 182 operations in ROSE
// components of Q.932 Facility information elements. The BER coding is the simulator's own,
// so that it checks the telephone's coding instead of sharing it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace isdnsim {

// Supplementary-service functions of the diversion services and their notifications.
inline constexpr std::uint16_t kSsCfActivate = 0x0009;
inline constexpr std::uint16_t kSsCfDeactivate = 0x000A;
inline constexpr std::uint16_t kSsCfInterrogate = 0x000B;
inline constexpr std::uint16_t kSsCfInterrogateNumbers = 0x000C;
inline constexpr std::uint16_t kSsCallDeflection = 0x000D;
inline constexpr std::uint16_t kSsCallIsDiverting = 0x8004;
inline constexpr std::uint16_t kSsCfActivateNotification = 0x8006;
inline constexpr std::uint16_t kSsCfDeactivateNotification = 0x8007;

// Q.950 error values the network answers with.
inline constexpr unsigned kErrorInvalidServedUserNr = 6;
inline constexpr unsigned kErrorInvalidCallState = 7;
inline constexpr unsigned kErrorInvalidDivertedNr = 12;
inline constexpr unsigned kErrorDiversionToServedUserNr = 15;
inline constexpr unsigned kErrorNotActivated = 46;
// The CAPI supplementary-service info of a Q.950 error and of a ROSE reject.
inline constexpr std::uint16_t kSsInfoQ950Error = 0x3600;
inline constexpr std::uint16_t kSsInfoReject = 0x3700;

// Forwarding procedures.
inline constexpr unsigned kProcedureUnconditional = 0;
inline constexpr unsigned kProcedureBusy = 1;
inline constexpr unsigned kProcedureNoReply = 2;
const char* procedureName(unsigned procedure);

// A request of the diversion services, from either carrier.
struct DiversionRequest {
    std::uint16_t function = 0;  // kSsCfActivate .. kSsCallDeflection (numbers: handle only)
    std::uint32_t handle = 0;    // the CAPI handle, or the invoke id of the operation
    unsigned procedure = 0;
    unsigned basicService = 0;  // 0 all services
    std::string servedUser;     // empty: every number of the line
    std::string forwardedTo;    // activation; deflection: the deflected-to number
};

// One forwarding the network keeps.
struct ForwardingEntry {
    unsigned procedure = 0;
    unsigned basicService = 0;
    std::string servedUser;
    std::string forwardedTo;
    unsigned controller = 0;  // whose numbers an empty served user stands for
    bool operator==(const ForwardingEntry&) const = default;
};

// A FACILITY_REQ parameter of function 9 to 13 (the function's own struct contents).
std::optional<DiversionRequest> parseCapiDiversionRequest(std::uint16_t function,
                                                          const std::string& parameter,
                                                          std::string& error);

// A Facility information element of INFO_REQ (with or without its identifier 0x1C and
// length) holding the Invoke of activationDiversion, deactivationDiversion,
// interrogationDiversion or callDeflection.
std::optional<DiversionRequest> parseFacilityDiversionRequest(const std::string& element,
                                                              std::string& error);

// Facility carrier: the contents of INFO_IND's Facility element (protocol profile first).
// A result (with the interrogation's list for function 11), a Q.950 error, a reject of the
// invoke (problem value of the invoke-problem class).
std::string facilityResult(const DiversionRequest& request,
                           const std::vector<ForwardingEntry>& list);
std::string facilityError(std::uint32_t invokeId, unsigned errorValue);
std::string facilityReject(std::uint32_t invokeId, unsigned problem);
// activationStatusNotificationDiv / deactivationStatusNotificationDiv.
std::string facilityStatusNotification(bool activated, const ForwardingEntry& entry,
                                       std::uint32_t invokeId);

// CAPI carrier: the FACILITY_IND parameter (function, then its struct): the service info,
// the handle and, for function 11, the forwardings of the list; for function 12 the served
// user numbers of the list, each a facility party number.
std::string capiDiversionResult(const DiversionRequest& request, std::uint16_t info,
                                const std::vector<ForwardingEntry>& list);
std::string capiStatusNotification(bool activated, const ForwardingEntry& entry);

// Notification indicator "call is diverting" (Q.931 element 0x27 contents).
std::string callIsDivertingElement();

// The charge of a call sent with its clearing (AOC-E).
struct ChargeAtEnd {
    enum class Kind { None, Units, Currency, Free };
    Kind kind = Kind::None;
    std::uint32_t units = 0;
    std::string currency;      // e.g. "EUR"
    std::uint32_t amount = 0;  // in steps of the multiplier
    unsigned multiplier = 3;   // 0 one thousandth, 1 one hundredth, 2 one tenth, 3 one, ...
    unsigned billingId = 0;    // 0 normal charging
};
// "12" (units), "1.50 EUR" (an amount and its currency), "free". Nothing when it is none
// of them; `error` says why.
std::optional<ChargeAtEnd> parseChargeAtEnd(const std::vector<std::string>& words,
                                            std::string& error);
// The Facility element contents (protocol profile first) of AOCEChargingUnit or
// AOCECurrency; free of charge goes as AOCEChargingUnit.
std::string aoceElement(const ChargeAtEnd& charge, std::uint32_t invokeId);

}  // namespace isdnsim
