// The daemon carries out command records (from its own command line, a second start, the
// remote control and the provider links) and the provider links' call requests.
#include <algorithm>

#include "daemon/command_play_file.h"
#include "daemon/isdn_daemon.h"
#include "daemon/links/tsp_client.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/sound_handler.h"
#include "foundation/format.h"
#include "foundation/trace.h"
#include "platform/base/bytes.h"

namespace korvane {

namespace {

// Results of the 9x provider link's make-call request.
constexpr std::int32_t kTspRequestDone = 1;
constexpr std::int32_t kTspNoFreeLine = 12;

// Commands of the NT provider's mailslot record.
constexpr std::uint16_t kNtMakeCall = 2;
constexpr std::uint16_t kNtHangUpAll = 3;
constexpr std::uint16_t kNtQueryState = 4;
constexpr std::size_t kNtHeaderSize = 4;

// DTMF of switch TD: at most 20 digits.
constexpr std::size_t kCommandDtmfDigits = 20;
constexpr std::size_t kPostDialFileLength = 127;

// The Eicon DIVA volume block's gain bytes: pair A (bytes 9, 10) and pair B (11, 12), each
// the speaker's gain first and the microphone's second. A command sets both pairs' gain.
constexpr std::size_t kDivaSpeakerGains[] = {9, 11};
constexpr std::size_t kDivaMicrophoneGains[] = {10, 12};

std::string digitsOnly(const std::string& text) {
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](char c) { return c >= '0' && c <= '9'; });
    return digits;
}

}  // namespace

void TISDNDaemon::ExecuteCommand(const TDaemonCommandOptions& original) {
    const TDaemonCommandOptions command = original;
    // A checkpoint of the trace file, as the start's stages are (the daemon's own log lines
    // go nowhere).
    DebugWrite("ID:ExecSP");
    bool done = false;
    bool terminate = false;
    if (command.SwitchX != 0) {
        NotifyClients(true, WM_DAEMON_REQUESTTERMINATE, 0, 0);
        terminate = true;
    }
    if (command.SwitchW != 0) {
        NotifyClients(true, WM_DAEMON_SHOWMAINWINDOW, 0, 0);
    }
    const bool engineReady = capiStarted_ && engine_->Registered();
    if (!terminate && !done && command.SwitchH != 0) {
        if (engineReady) {
            HangUpAll();
        }
        done = true;
    }
    if (!terminate && !done && command.SwitchA != 0) {
        if (engineReady) {
            for (std::uint32_t line = 1; line <= engine_->LineCount(); ++line) {
                if (engine_->GetLine(line).IsIncomingCall()) {
                    engine_->AnswerCall(line, 0, 0);
                }
            }
        }
        done = true;
    }
    if (!terminate && !done && command.NumberGiven != 0) {
        const std::string number = telephony_->NormalizeNumber(command.Number, true);
        // A file to play is checked before anything is dialled: a refused one dials nothing.
        TCommandPlayFile playFile;
        if (command.ParamGiven != 0) {
            playFile =
                ResolveCommandPlayFile(command.Param.substr(0, kPostDialFileLength), MessageDir,
                                       ProgramDir, EnglishTexts(), GetResModule());
            if (!playFile.refusal.empty()) {
                ReportError("Kernel", playFile.refusal);
            }
        }
        std::uint32_t line = 0;
        if (playFile.refusal.empty() && !number.empty() && engineReady &&
            engine_->Dial(line, number) && !playFile.path.empty()) {
            postDialFile_ = PostDialFile{line, false, true, playFile.path};
        }
        done = true;
    }
    if (!terminate) {
        ExecuteCallForwarding(command, engineReady);
    }
    if (!terminate && !done && command.TransferGiven != 0 && engineReady) {
        const std::string digits = command.TransferTarget.substr(0, kCommandDtmfDigits);
        for (std::uint32_t line = 1; line <= engine_->LineCount(); ++line) {
            if (engine_->GetLine(line).IsBusy() && engine_->GetLineState(line) == kLineConnected) {
                engine_->SendDTMF(line, digits, static_cast<std::uint16_t>(DtmfToneDuration),
                                  static_cast<std::uint16_t>(DtmfGapDuration), 0);
            }
        }
    }
    // The gains are -33..18 dB; the block keeps them as signed bytes.
    if (command.MicGainGiven != 0) {
        for (const std::size_t at : kDivaMicrophoneGains) {
            options_.EiconDivaVolume[at] = static_cast<std::uint8_t>(command.MicGain);
        }
    }
    if (command.SpkGainGiven != 0) {
        for (const std::size_t at : kDivaSpeakerGains) {
            options_.EiconDivaVolume[at] = static_cast<std::uint8_t>(command.SpkGain);
        }
    }
    if (command.MicGainGiven != 0 || command.SpkGainGiven != 0) {
        if (sound_) {
            sound_->ApplyDeviceVolumes();
        }
        if (OnDeviceVolumesChanged) {
            OnDeviceVolumesChanged();
        }
    }
}

void TISDNDaemon::HangUpAll() {
    for (std::uint32_t line = 1; line <= engine_->LineCount(); ++line) {
        if (engine_->GetLineState(line) != kLineIdle) {
            engine_->HangUp(line, 0);
        }
    }
}

void TISDNDaemon::TspMakeCall(const std::string& text, std::int32_t& result) {
    NotifyTspState();
    tspLine_ = 0;
    const std::uint32_t line =
        capiStarted_ && engine_->Registered() ? engine_->FindFreeLineOfType(kLineCall) : 0;
    if (line == 0) {
        result = kTspNoFreeLine;
        return;
    }
    tspLine_ = line;
    result = kTspRequestDone;
    const std::string digits = digitsOnly(text);
    TspTrace(formatText("TSP requests call to >%s<, calling >%s<", text.c_str(), digits.c_str()));
    if (!digits.empty() && !DialForProvider(tspLine_, digits) &&
        engine_->ErrorCode() == kDaemonStatusNumberTooLong) {
        // The provider's program hears that the number was wrong, not that a call is up.
        tspLine_ = 0;
        result = TSPERR_INVALIDPARAM;
    }
    // From now on the line's call is the provider's: its states reach the application.
    if (engine_->IsValidLine(tspLine_)) {
        providerCall_.Placed(engine_->GetLine(tspLine_));
    }
}

void TISDNDaemon::TspHangUpAll(std::int32_t& result) {
    TDaemonCommandOptions command;
    command.SwitchH = 1;
    ExecuteCommand(command);
    result = kTspRequestDone;
}

void TISDNDaemon::TspNtMessage(const std::uint8_t* data, std::uint32_t size) {
    if (data == nullptr || size < kNtHeaderSize) {
        return;
    }
    const std::uint16_t commandCode = ByteReader(std::span<const std::uint8_t>(data, 2)).u16();
    // The text ends at its terminator, and never beyond the record.
    const auto* first = reinterpret_cast<const char*>(data + kNtHeaderSize);
    const auto* last = first + (size - kNtHeaderSize);
    const std::string text(first, std::find(first, last, '\0'));
    switch (commandCode) {
        case kNtMakeCall: {
            if (!capiStarted_ || !engine_->Registered()) {
                return;
            }
            std::uint32_t line = engine_->FindFreeLineOfType(kLineCall);
            if (line == 0) {
                return;
            }
            const std::string number = telephony_->NormalizeNumber(text, false);
            TspNtTrace(formatText("TSP requests call to >%s<, calling >%s<", text.c_str(),
                                  number.c_str()));
            if (!number.empty()) {
                DialForProvider(line, number);
            }
            SetActiveState(phase_, active_);
            break;
        }
        case kNtHangUpAll: {
            TDaemonCommandOptions command;
            command.SwitchH = 1;
            ExecuteCommand(command);
            break;
        }
        case kNtQueryState:
            NotifyClients(false, WM_DAEMON_TSPSTATE, 1, 0);
            break;
        default:
            break;
    }
}

bool TISDNDaemon::DialForProvider(std::uint32_t& line, const std::string& number) {
    if (telephony_->TspUseDialingRules()) {
        return engine_->Dial(line, number);
    }
    return engine_->MakeCallEx(line, number, 0) == kDialDone;
}

}  // namespace korvane
