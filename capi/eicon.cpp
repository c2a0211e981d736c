/*
 * Drives the telephone audio of DIVA controllers with manufacturer requests; the operations return
 * false for another device kind. The audio operations translate the port mode and the line's B
 * channel into calls on the companion TEiconDIVACTIntf object, which builds the bytes and hands
 * them back to SendDIRequest. That method checks the line, picks the address and records a pending
 * request before the message goes out. HandleManufacturerConf takes the answer, ends the pending
 * request and either traces an error or moves the line on. PortMode is shared by OpenAudio,
 * SelectPort and SetVolumes, so it has to be set before them.
 */
#include "capi/eicon.h"

#include <cstdio>

namespace korvane {

TCapiEicon::TCapiEicon(TComponent* owner, Clock& clock)
    : TCapiBerkom(owner, clock), divaIntf_(std::make_unique<TEiconDIVACTIntf>(nullptr, *this)) {}

TCapiEicon::~TCapiEicon() = default;

// The table starts at request number 1, so number 2 reads entry 1. Numbers outside 1 to 7 give
// null, which a caller must test before printing.
const char* TCapiEicon::DIRequestName(std::uint16_t number) {
    static const char* const kNames[] = {"DI_ASSIGN_PLCI", "DI_ADV_CODEC", "DI_DSP_CTRL",
                                         "DI_SIG_CTRL",    "DI_RXT_CTRL",  "DI_IDI_CTRL",
                                         "DI_CFG_CTRL"};
    return number >= 1 && number <= 7 ? kNames[number - 1] : nullptr;
}

// Bit 7 is cleared first, so the result depends on the profile and the line's flag and not on what
// the address carried. With external equipment and the flag set, 0x0101 becomes 0x0181; without
// either, 0x0181 becomes 0x0101.
std::uint32_t TCapiEicon::ExternalAddress(std::uint32_t lineNumber, std::uint32_t address) const {
    address &= ~0x80u;
    if (ControllerHasExternalEquipment(address & 0x7F) && LineUsesExternal(lineNumber)) {
        address |= 0x80u;
    }
    return address;
}

// Every check comes before the address is chosen, so a refused request leaves the line as it was.
// The length must cover at least the two bytes of the request number read below.
bool TCapiEicon::SendDIRequest(std::uint32_t n, const std::uint8_t* bytes, std::size_t length) {
    if (!IsDiva() || Releasing() || bytes == nullptr || length < 2) {
        return false;
    }
    if (!IsValidLine(n)) {
        SetErrorCode(kCapiStatusInvalidLine);
        return false;
    }
    TCapiLine& line = GetLine(n);
    // The number is stored low byte first: the bytes 02 00 give 2.
    const std::uint16_t number = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    const bool needsCall = number == kDiAdvCodec || number == kDiSigCtrl || number == kDiIdiCtrl;
    if (number != kDiAssignPlci && !(needsCall && line.IsBusy())) {
        return false;  // not sent: the caller must not take it for done
    }
    // A query ends here with the checks passed; no address is stored and no message number is used
    // up.
    if (QueryMode) {
        return true;
    }
    // The call's PLCI is preferred, then the line's controller, then the default one. The default
    // is also stored in the line, so that later steps on this line use the same controller.
    std::uint32_t address = line.PLCI;
    if (address == 0) {
        address = line.Controller;
    }
    if (address == 0) {
        address = DefaultController();
        line.Controller = address;
    }
    // Request 2 alone gets its external-equipment bit recomputed; the other requests keep the
    // address as chosen above.
    if (number == kDiAdvCodec) {
        address = ExternalAddress(n, address);
    }
    SetErrorCode(0);
    // The confirmation ends the wait; one that never comes gives the number back after a
    // while, so that a device that leaves requests unanswered cannot use up the numbers.
    const std::uint16_t messageNumber = AddPendingRequest(fnNone, n, kFacilityTimeoutMs);
    if (messageNumber == 0) {
        SetErrorCode(kCapiStatusRequestFailed);
        return false;
    }
    const std::uint16_t info =
        PutRawRequest(ApplID(), messageNumber, address, kManufacturerDiva, {bytes, length});
    // A request that was not put gets no confirmation, so its number is given back at once instead
    // of staying taken until the time-out.
    if (!IsInfoOk(info)) {
        RemovePendingRequest(messageNumber);
        SetErrorCode(kCapiStatusRequestFailed);
    }
    return ErrorCode() == 0;
}

bool TCapiEicon::SetPortMode(std::uint8_t mode) {
    if (!IsDiva()) {
        return false;
    }
    PortMode = mode;
    return true;
}

bool TCapiEicon::OpenAudio(std::uint32_t n) {
    if (!IsDiva() || !IsValidLine(n)) {
        return false;
    }
    // The path needs a concrete B channel: any text other than B1 or B2 is refused before anything
    // is sent.
    const std::string& channel = GetLine(n).ChannelText;
    int c = 0;
    if (channel == "B1") {
        c = 1;
    } else if (channel == "B2") {
        c = 2;
    } else {
        return false;
    }
    switch (PortMode) {
        case kPortHandset:
            return divaIntf_->OpenHandsetPath(n, c);
        case kPortSpeakerphone:
            return divaIntf_->OpenSpeakerPath(n, c);
        default:
            return false;
    }
}

bool TCapiEicon::CloseAudio(std::uint32_t n) {
    if (!IsDiva()) {
        return false;
    }
    // Both kinds of path are closed whatever PortMode says, so a mode changed after OpenAudio does
    // not matter. The results of the two requests are not passed on.
    divaIntf_->CloseAudioPathA(n);
    divaIntf_->CloseAudioPathB(n);
    return true;
}

bool TCapiEicon::SelectPort(std::uint32_t n) {
    if (!IsDiva()) {
        return false;
    }
    switch (PortMode) {
        case kPortHandset:
            return divaIntf_->SelectHandset(n);
        case kPortSpeakerphone:
            return divaIntf_->SelectSpeakerphone(n);
        default:
            return false;
    }
}

bool TCapiEicon::ReleasePort(std::uint32_t n) {
    return IsDiva() && divaIntf_->SendPortRelease(n);
}

bool TCapiEicon::SetVolumes(std::uint32_t n, const TEiconVolumeSettings& s) {
    if (!IsDiva()) {
        return false;
    }
    // All at 0 sets every mask bit, which makes each test below succeed whatever the caller put in
    // Mask.
    const std::uint16_t mask = s.All == 0 ? 0xFFFF : s.Mask;
    TEiconDIVACTIntf& diva = *divaIntf_;
    // The port mode decides which bits count: 0x10 and 0x20 are ignored for the handset, and 0x01,
    // 0x02, 0x04, 0x08 and 0x80 for the speakerphone. The level pair is one block for both modes,
    // so each mode sends 0 for the half it does not use. True means that the mode is known, not
    // that each request went out.
    switch (PortMode) {
        case kPortHandset:
            if (mask & 0x01)
                diva.SetLevelA(n, s.LevelA);
            if (mask & 0x04)
                diva.SetLevelB(n, s.LevelB);
            if (mask & 0x02)
                diva.SetLevelPair(n, s.PairX, 0);
            if (mask & 0x08)
                diva.SetLevelE(n, s.LevelE);
            if (mask & 0x40)
                diva.SetGainPairA(n, s.GainA1, s.GainA2);
            if (mask & 0x80)
                diva.SetGainPairB(n, s.GainB1, s.GainB2);
            return true;
        case kPortSpeakerphone:
            if (mask & 0x10)
                diva.SetLevelC(n, s.LevelC);
            if (mask & 0x20)
                diva.SetLevelPair(n, 0, s.PairY);
            if (mask & 0x40)
                diva.SetGainPairA(n, s.GainA1, s.GainA2);
            return true;
        default:
            return false;
    }
}

void TCapiEicon::setExternalOnCallLines() {
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        if (GetLine(n).LineType == kLineCall) {
            SetLineUsesExternal(n, true);
        }
    }
}

void TCapiEicon::AfterRegister() {
    TCapiBerkom::AfterRegister();
    if (!IsDiva()) {
        return;
    }
    if (GetControllerCount() > 0) {
        EnableHandset(1);
    }
    // The audio path is opened on the call's B channel, which the network names in the
    // Channel identification element: a listen made before the device was known did not
    // ask for it, so the controller is asked again.
    bool asked = true;
    // One line without the bit is enough to make asked false.
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        asked = asked && (GetLine(n).InfoMask & kInfoMaskChannelId) != 0;
    }
    SetLinesFlag(kInfoMaskChannelId, true, !asked && ListenEnabled);
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        SetLineUsesExternal(n, true);
    }
}

// The base class handles the new kind first; the external flag is then set on call lines alone,
// while AfterRegister sets it on every line.
void TCapiEicon::DoDeviceTypeChanged(std::uint8_t kind) {
    TCapiBerkom::DoDeviceTypeChanged(kind);
    if (kind == kDeviceEicon) {
        setExternalOnCallLines();
    }
}

// The base class sees every confirmation; the rest applies to the DIVA manufacturer id.
void TCapiEicon::HandleManufacturerConf(TCapiLine& line, TCapiMessageRecord& r) {
    TCapiBerkom::HandleManufacturerConf(line, r);
    if (r.ManuID != kManufacturerDiva) {
        return;
    }
    // A confirmation found by the call's PLCI has not ended its request yet.
    RemovePendingRequest(r.Messagenumber);
    std::span<const std::uint8_t> data;
    if (DecodeManufacturerHeader(r.Message, data) != 0 || data.size() < 2) {
        return;
    }
    // The data holds the request number and then an optional result word, both low byte first: 01
    // 00 02 30 gives number 1 and info 0x3002. Data of fewer than four bytes counts as success.
    const std::uint16_t number = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const std::uint16_t info =
        data.size() >= 4 ? static_cast<std::uint16_t>(data[2] | (data[3] << 8)) : 0;
    if (info != 0) {
        const char* name = DIRequestName(number);
        char text[512];
        std::snprintf(text, sizeof text, "Error in CONF:%s (%s)",
                      name != nullptr ? name : std::to_string(number).c_str(),
                      GetInfoText(info).c_str());
        Trace(text);
        TraceEmptyLine();
        return;
    }
    // A successful request 1 yields the address of the new call, so the PLCI must be stored before
    // the state change that announces the setup.
    if (number == kDiAssignPlci && line.LineType == kLineCall) {
        line.PLCI = r.Address;
        SetLineState(line.LineNumber, kLineSetup);
    }
}

}  // namespace korvane
