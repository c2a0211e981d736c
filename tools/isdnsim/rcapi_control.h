#pragma once
// The control requests of the remote-CAPI protocol (register, profile, manufacturer, version,
// serial number) and their answers. A frame body whose first word is 0 is a control request;
// any other body is a CAPI message.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/isdnsim/frame.h"
#include "tools/isdnsim/profile.h"

namespace isdnsim {

inline constexpr std::uint16_t kRcapiRegister = 0xF2FF;
inline constexpr std::uint16_t kRcapiGetProfile = 0xE0FF;
inline constexpr std::uint16_t kRcapiGetManufacturer = 0xFAFF;
inline constexpr std::uint16_t kRcapiGetVersion = 0xFCFF;
inline constexpr std::uint16_t kRcapiGetSerial = 0xFEFF;

// The answer command is the request command with the low bit of its high byte set.
inline constexpr std::uint16_t answerCommand(std::uint16_t request) {
    return static_cast<std::uint16_t>(request + 0x0100);
}

struct RegisterParams {
    std::uint16_t bufferSize = 0;
    std::uint16_t maxLogicalConnections = 0;
    std::uint16_t maxBDataBlocks = 0;
    std::uint16_t maxBDataLen = 0;
};

struct ControlRequest {
    std::uint16_t command = 0;
    std::uint32_t controller = 0;
    RegisterParams registration;  // register only
};

bool isControlRequest(const Bytes& body);
// Parses a control request; an unknown command or a body too short for it gives an error text.
std::optional<ControlRequest> parseControlRequest(const Bytes& body, std::string& error);

// Answer bodies (without the frame length).
Bytes registerAnswer(std::uint16_t info);
Bytes controlAnswer(const ControlRequest& request,
                    const std::vector<ControllerConfig>& controllers);

// The CAPI_REGISTER check of a real controller: 0 or the CAPI register error.
std::uint16_t checkRegistration(const RegisterParams& params);

}  // namespace isdnsim
