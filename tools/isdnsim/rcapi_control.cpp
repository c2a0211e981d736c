/*
 * Decodes the control requests of a remote-CAPI client and builds the answer bodies. A caller
 * first tests a body with isControlRequest, then gets a ControlRequest from parseControlRequest. A
 * registration goes on through checkRegistration to registerAnswer, the queries go to
 * controlAnswer. Nothing is kept between calls.
 */
#include "tools/isdnsim/rcapi_control.h"

#include <cstdio>

namespace isdnsim {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRegisterArgs = 8;  // four words; the version word arrives cut to a byte

// Each answer opens with these eight bytes: four zeros, the command with its high byte first, two
// zeros. For register, 0xF2FF, they are 00 00 00 00 F3 FF 00 00.
Bytes answerHead(std::uint16_t command) {
    Bytes out = {0, 0, 0, 0};
    putBe16(out, answerCommand(command));
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Appends 1 + field bytes whatever the length of the text. The last byte stays 0, so a field of 8
// holds at most 7 characters and longer text is cut.
void putText(Bytes& out, const std::string& text, std::size_t field) {
    out.push_back(0);  // the library skips one byte before the text
    for (std::size_t i = 0; i < field; ++i) {
        out.push_back(i + 1 < field && i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
}

const ControllerConfig* findController(const std::vector<ControllerConfig>& controllers,
                                       std::uint32_t number) {
    for (const auto& c : controllers) {
        if (c.number == number) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

// A CAPI message begins with its own length, header included, so its first word cannot be 0. A
// body under two bytes counts as a message here.
bool isControlRequest(const Bytes& body) {
    return body.size() >= 2 && body[0] == 0 && body[1] == 0;
}

std::optional<ControlRequest> parseControlRequest(const Bytes& body, std::string& error) {
    if (body.size() < kHeaderSize) {
        error = "control request of " + std::to_string(body.size()) + " bytes (needs 12)";
        return std::nullopt;
    }
    ControlRequest request;
    // The command is read high byte first (F2 FF gives 0xF2FF), while the controller and the
    // register words are little-endian.
    request.command = static_cast<std::uint16_t>((body[4] << 8) | body[5]);
    request.controller = readLe32(body.data() + 8);
    switch (request.command) {
        case kRcapiRegister:
            if (body.size() < kHeaderSize + kRegisterArgs) {
                error = "register request of " + std::to_string(body.size()) + " bytes (needs 20)";
                return std::nullopt;
            }
            request.registration.bufferSize = readLe16(body.data() + 12);
            request.registration.maxLogicalConnections = readLe16(body.data() + 14);
            request.registration.maxBDataBlocks = readLe16(body.data() + 16);
            request.registration.maxBDataLen = readLe16(body.data() + 18);
            return request;
        case kRcapiGetProfile:
        case kRcapiGetManufacturer:
        case kRcapiGetVersion:
        case kRcapiGetSerial:
            return request;
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "unknown control command 0x%04x", request.command);
            error = text;
            return std::nullopt;
        }
    }
}

// The first failing check decides the code: a buffer of 1023 gives 0x1004 even when the block
// length is too small as well. The number of logical connections is not checked.
std::uint16_t checkRegistration(const RegisterParams& params) {
    if (params.bufferSize < 1024) {
        return 0x1004;  // message buffer size too small
    }
    if (params.maxBDataLen < 128) {
        return 0x1002;  // logical block size too small
    }
    if (params.maxBDataBlocks < 1) {
        return 0x1002;
    }
    return 0;
}

Bytes registerAnswer(std::uint16_t info) {
    Bytes out = answerHead(kRcapiRegister);
    putLe16(out, info);
    return out;
}

Bytes controlAnswer(const ControlRequest& request,
                    const std::vector<ControllerConfig>& controllers) {
    Bytes out = answerHead(request.command);
    // Controller 0 asks about the CAPI as a whole: the first controller answers for it.
    const ControllerConfig* controller = request.controller == 0 && !controllers.empty()
                                             ? &controllers.front()
                                             : findController(controllers, request.controller);
    switch (request.command) {
        case kRcapiGetProfile:
            // Controller 0 gets only the controller count after the info word; a numbered one gets
            // the whole 64-byte profile.
            if (request.controller == 0) {
                putLe16(out, 0);
                putLe16(out, static_cast<std::uint16_t>(controllers.size()));
            } else if (controller == nullptr) {
                putLe16(out, 0x2002);  // illegal controller
            } else {
                putLe16(out, 0);
                const Bytes profile =
                    encodeProfile(*controller, static_cast<unsigned>(controllers.size()));
                out.insert(out.end(), profile.begin(), profile.end());
            }
            break;
        case kRcapiGetManufacturer:
            // The text and version answers carry no info word, so an unknown controller shows up
            // as empty text or zeros.
            putText(out, controller ? controller->manufacturer : std::string(), 64);
            break;
        case kRcapiGetSerial:
            putText(out, controller ? controller->serial : std::string(), 8);
            break;
        case kRcapiGetVersion:
            out.push_back(0);
            for (int i = 0; i < 4; ++i) {
                putLe32(out, controller ? controller->version[static_cast<std::size_t>(i)] : 0);
            }
            break;
        // A register request would get the bare head here; its answer comes from registerAnswer.
        default:
            break;
    }
    return out;
}

}  // namespace isdnsim
