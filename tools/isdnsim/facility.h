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
// Supplementary service info values.
inline constexpr std::uint16_t kSsInfoOk = 0x0000;
inline constexpr std::uint16_t kSsInfoNotSupported = 0x300E;

struct SupplementaryRequest {
    std::uint16_t function = 0;
    std::string parameter;  // the function's own struct contents
};

std::optional<SupplementaryRequest> parseSupplementaryRequest(const std::string& parameter,
                                                              std::string& error);
// The confirmation parameter: the function, then a struct of the service info and `rest`.
std::string supplementaryConfirmation(std::uint16_t function, std::uint16_t info,
                                      const std::string& rest = {});

}  // namespace isdnsim
