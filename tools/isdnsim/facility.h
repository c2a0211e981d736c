#pragma once
// FACILITY parameters: DTMF (selector 1) and supplementary services (selector 3). Only the
// parameter coding lives here; what a request does is the network's business.

#include <cstdint>
#include <optional>
#include <string>

namespace isdnsim {

inline constexpr std::uint16_t kSelectorHandset = 0;
inline constexpr std::uint16_t kSelectorDtmf = 1;
inline constexpr std::uint16_t kSelectorSupplementary = 3;

inline constexpr std::uint16_t kDtmfStartListen = 1;
inline constexpr std::uint16_t kDtmfStopListen = 2;
inline constexpr std::uint16_t kDtmfSend = 3;
// DTMF information of FACILITY_CONF.
inline constexpr std::uint16_t kDtmfOk = 0;
inline constexpr std::uint16_t kDtmfIncorrectDigit = 1;
inline constexpr std::uint16_t kDtmfUnknownRequest = 2;
// The key under which a DTMF request's refusal is provoked (no supplementary function has it).
inline constexpr std::uint16_t kDtmfFailureKey = 0xF001;

struct DtmfRequest {
    std::uint16_t function = 0;
    std::uint16_t toneMs = 0;
    std::uint16_t gapMs = 0;
    std::string digits;
};

std::optional<DtmfRequest> parseDtmfRequest(const std::string& parameter, std::string& error);
std::string dtmfConfirmation(std::uint16_t dtmfInfo);

// Supplementary-service functions of selector 3.
inline constexpr std::uint16_t kSsGetSupportedServices = 0x0000;
inline constexpr std::uint16_t kSsListen = 0x0001;
inline constexpr std::uint16_t kSsHold = 0x0002;
inline constexpr std::uint16_t kSsRetrieve = 0x0003;
inline constexpr std::uint16_t kSsSuspend = 0x0004;
inline constexpr std::uint16_t kSsResume = 0x0005;
inline constexpr std::uint16_t kSsEct = 0x0006;
inline constexpr std::uint16_t kSs3ptyBegin = 0x0007;
inline constexpr std::uint16_t kSs3ptyEnd = 0x0008;
inline constexpr std::uint16_t kSsMwiIndication = 0x8014;
// Supplementary service info values.
inline constexpr std::uint16_t kSsInfoOk = 0x0000;
inline constexpr std::uint16_t kSsInfoNotSupported = 0x300E;
inline constexpr std::uint16_t kSsInfoWrongState = 0x3010;
inline constexpr std::uint16_t kSsInfoNotAvailable = 0x3603;  // Q.950 notAvailable

struct SupplementaryRequest {
    std::uint16_t function = 0;
    std::string parameter;  // the function's own struct contents
};

std::optional<SupplementaryRequest> parseSupplementaryRequest(const std::string& parameter,
                                                              std::string& error);
// The confirmation parameter: the function, then a struct of the service info and `rest`.
// A notification's indication parameter: the function, then a struct of `contents`.
std::string supplementaryParameter(std::uint16_t function, const std::string& contents);
// The indication parameter of a service's result: the function, then a struct of the info.
std::string supplementaryIndication(std::uint16_t function, std::uint16_t info);
// The contents of the struct at the start of `parameter` (the call identity of suspend and
// resume); empty when it does not fit.
std::string leadingStruct(const std::string& parameter);
std::string supplementaryConfirmation(std::uint16_t function, std::uint16_t info,
                                      const std::string& rest = {});

}  // namespace isdnsim
