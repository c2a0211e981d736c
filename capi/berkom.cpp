/*
 * Turns each audio operation on a Berkom adapter into one FACILITY_REQ. The public methods choose
 * the function, its two values, the address and whether the line must be busy, and sendRequest
 * does the checks, packs the words and puts the message. Sending a file wraps the base class's
 * send: the audio path is switched once the send has started and switched back after it has
 * stopped. Results travel through the status code, which BeginOperation clears at the start of
 * each operation.
 */
#include "capi/berkom.h"

#include <algorithm>

namespace korvane {

TCapiBerkom::TCapiBerkom(TComponent* owner, Clock& clock)
    : TCapiExternalAudioDevice(owner, clock) {}

// The checks run before QueryMode is looked at, so a query gets the same refusals as a real
// request and differs only in that nothing is put. A true result means that the request went out,
// not that the adapter has carried it out.
bool TCapiBerkom::sendRequest(std::uint32_t n, const char* context, bool lineMustBeBusy,
                              TAddress address, std::uint16_t function, std::uint16_t value1,
                              std::uint16_t value2) {
    TCapiLine* line = BeginOperation(n, context);
    if (line == nullptr) {
        return false;
    }
    if (line->Controller == 0) {
        SetErrorCode(kCapiStatusNoController);
        return false;
    }
    if (lineMustBeBusy && !line->IsBusy()) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    if (QueryMode) {
        return true;
    }
    // With TAddress::Call the PLCI is used whatever the state; CallWhenConnected falls back to the
    // controller until the line is connected.
    const std::uint32_t target =
        address == TAddress::Call || line->State == kLineConnected ? line->PLCI : line->Controller;
    // The leading 8 is the length of the four words that follow, each sent low byte first. An
    // output volume of 9 is cut to 7 and goes out as 8, then 0 1, 2 0, 7 0, 0 0, since function
    // 256 is 0x0100.
    CapiHeldStruct parameter{8};
    for (const std::uint16_t word : {function, std::uint16_t{2}, value1, value2}) {
        parameter.push_back(static_cast<std::uint8_t>(word));
        parameter.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    TCapiMessageRecord record;
    const std::uint16_t info =
        FacilityReq(record, target, NextMessageNumber(), kFacilitySelectorBerkom, parameter);
    if (!IsInfoOk(info)) {
        SetErrorCode(kCapiStatusRequestFailed);
    }
    return ErrorCode() == 0;
}

bool TCapiBerkom::SetAudioPath(std::uint32_t line, std::uint16_t path) {
    return sendRequest(line, "Berkom.SetAudioPath", false, TAddress::Call, kBerkomAudioPath, 1,
                       path);
}

bool TCapiBerkom::CloseAudio(std::uint32_t line) {
    return sendRequest(line, "Berkom.CloseAudio", false, TAddress::Call, kBerkomCloseAudio, 0, 0);
}

bool TCapiBerkom::SetOutputVolume(std::uint32_t line, std::uint16_t level) {
    return sendRequest(line, "Berkom.SetOutputVolume", true, TAddress::Call, kBerkomOutputVolume,
                       std::min<std::uint16_t>(level, 7), 0);
}

bool TCapiBerkom::SetInputVolume(std::uint32_t line, std::uint16_t level) {
    return sendRequest(line, "Berkom.SetInputVolume", true, TAddress::Call, kBerkomInputVolume,
                       level, 0);
}

bool TCapiBerkom::SendPortLevel(std::uint32_t n) {
    if (PortLevel == 0) {
        // Still checks the line, so that the caller learns of a wrong one.
        return BeginOperation(n, "Berkom.SendPortLevel") != nullptr;
    }
    return sendRequest(n, "Berkom.SendPortLevel", true, TAddress::Call, kBerkomPortLevel, 0,
                       PortCode(PortLevel));
}

bool TCapiBerkom::ReleasePort(std::uint32_t line) {
    return sendRequest(line, "Berkom.ReleasePort", true, TAddress::CallWhenConnected,
                       kBerkomReleasePort, 0, 0);
}

std::uint16_t TCapiBerkom::AudioPathOfMode() const {
    return AudioMode == 0 ? 1 : 3;
}

bool TCapiBerkom::OpenAudio(std::uint32_t line) {
    // Selecting the path of AudioMode now would take the line off the path the file is played on,
    // so only the line number is checked; StopSendFile selects that path later.
    if (IsSendingFile(line)) {
        return BeginOperation(line, "Berkom.OpenAudio") != nullptr;
    }
    return SetAudioPath(line, AudioPathOfMode());
}

void TCapiBerkom::SetPortLevel(int level) {
    PortLevel = static_cast<std::uint8_t>(std::clamp(level, 0, 10));
}

// Levels 5 and 10 have their own values because the plain product would give 32765 and 65530.
// Level 3 gives 19659, and the largest product, 9 x 6553 = 58977, still fits 16 bits.
std::uint16_t TCapiBerkom::PortCode(int level) {
    if (level <= 0) {
        return 0;
    }
    if (level == 10) {
        return 65535;
    }
    if (level == 5 || level > 10) {
        return 32768;
    }
    return static_cast<std::uint16_t>(level * 6553);
}

bool TCapiBerkom::Write(std::uint32_t line, const std::uint8_t* data, std::size_t length,
                        std::size_t& written) {
    written = 0;
    if (!IsValidLine(line)) {
        return false;
    }
    return TCapiExternalAudioDevice::Write(line, data, length, written);
}

// Only a Berkom adapter knows the audio paths: other controllers never see the requests.
bool TCapiBerkom::StartSendFile(std::uint32_t n, const std::string& fileName, std::uint32_t tag) {
    // The base class goes first, so a send it refuses leaves the audio path as it was.
    if (!TCapiExternalAudioDevice::StartSendFile(n, fileName, tag)) {
        return false;
    }
    if (IsBerkom() && !QueryMode) {
        SetAudioPath(n, kAudioPathFileSend);
    }
    return ErrorCode() == 0;
}

void TCapiBerkom::StopSendFile(TCapiLine& line) {
    // Has to be read before the base class stops the send; asked afterwards, the line would no
    // longer count as sending and the path would not be switched back. It also keeps a stop on a
    // line without a send from touching the path.
    const bool wasSending = IsSendingFile(line.LineNumber);
    TCapiExternalAudioDevice::StopSendFile(line);
    // Once the call has gone there is no path to switch: a request to its released PLCI
    // would only draw an error from the controller.
    if (wasSending && IsBerkom() && !QueryMode && line.State == kLineConnected && line.PLCI != 0) {
        SetAudioPath(line.LineNumber, AudioPathOfMode());
    }
}

}  // namespace korvane
