/*
 * Turns the parameter text into a graph of named steps, each linked by Prerequisite to the one
 * before it and, where needed, by its successors to a fallback. Numbers are read while the graph
 * grows, and a malformed one ends the build with the graph half made, so a script whose
 * BuildScript returned false must be dropped. A complete graph is checked for duplicate names and
 * successor loops before it becomes Prepared, the state TraceStarted requires. CheckParams takes
 * the same path without a line.
 */
#include "capi/script_builder.h"

#include <algorithm>

#include "capi/basic.h"
#include "capi/line.h"
#include "capi/script_actions.h"
#include "capi/script_triggers.h"
#include "foundation/format.h"

namespace korvane {
namespace {

// The CAPI layer of a script that is only built, never run.
class NoCapi final : public TScriptCapi {
  public:
    bool AnswerCall(std::uint32_t, std::uint16_t) override { return false; }
    bool HangUp(std::uint32_t) override { return false; }
    bool HardReject(std::uint32_t) override { return false; }
    bool SendFile(std::uint32_t, const std::string&) override { return false; }
    bool StopRecording(std::uint32_t) override { return false; }
    bool StartRecording(std::uint32_t, const std::string&, int) override { return false; }
    std::string LastErrorText() override { return {}; }
    std::string RequestKindName(std::uint32_t) override { return {}; }
};

}  // namespace

// Building adds and links objects but makes no CAPI request, so the refusals of NoCapi never come
// into play. Only parameters on the chosen branch are read: with HardReject=1 a malformed
// MaxRecordTime goes unreported.
std::string TScriptObjectCreator::CheckParams(const std::string& text) {
    NoCapi capi;
    TScriptObjectCreator script(capi, steadyClock());
    if (script.BuildScript(text)) {
        return {};
    }
    return script.LastErrorMessage;
}

std::string TScriptObjectCreator::GetParam(const TScriptParamText& params, const char* name,
                                           const std::string& fallback) {
    std::optional<std::string> value = params.Find(name);
    // A value that is present but empty counts as not set, so an empty MaxRecordTime yields 120
    // just as a missing one does.
    if (!value || value->empty()) {
        DoTrace(formatText("Param %s= not set, using default", name));
        return fallback;
    }
    return *value;
}

std::optional<std::int32_t> TScriptObjectCreator::GetInteger(const TScriptParamText& params,
                                                             const char* name,
                                                             std::int32_t fallback) {
    // The default takes the same way through text, 120 becoming "120" and then 120 again, so a
    // failed parse points to a value that was set.
    const std::string text = GetParam(params, name, std::to_string(fallback));
    std::optional<std::int32_t> value = ParseScriptInteger(text);
    if (!value) {
        ReportScriptError("BuildScript",
                          formatText("Param %s=\"%s\" is not a whole number: the call runs no "
                                     "script (write the value in decimal digits)",
                                     name, text.c_str()));
    }
    return value;
}

bool TScriptObjectCreator::BuildScript(const std::string& text) {
    const TScriptParamText params(text);
    const auto delay = GetInteger(params, "DelayUntilAccept", kDefaultDelayUntilAccept);
    if (!delay) {
        return false;
    }
    // Has no prerequisite and therefore starts on the first pass.
    auto& wait = Add<TScriptTriggerWait>("001:TriggerWait");
    // A negative delay becomes 0; cast directly, -1 would turn into 4294967295 seconds.
    wait.Seconds = static_cast<std::uint32_t>(std::max<std::int32_t>(*delay, 0));

    const auto hardReject = GetInteger(params, "HardReject", 0);
    if (!hardReject) {
        return false;
    }
    if (*hardReject != 0) {
        auto& reject = Add<TScriptActionHardReject>("002:HardReject");
        reject.Prerequisite = "001:TriggerWait";
        reject.TimeoutSuccessor = reject.ErrorSuccessor = "999:HangUp";
    } else {
        auto& answer = Add<TScriptActionAnswerCall>("002:AnswerCall");
        answer.Prerequisite = "001:TriggerWait";
        answer.TimeoutSuccessor = answer.ErrorSuccessor = "999:HangUp";
        auto& connected = Add<TScriptTriggerConnectionState>("002a:TriggerStateConnected");
        connected.Prerequisite = "002:AnswerCall";
        connected.TimeoutSuccessor = connected.ErrorSuccessor = "999:HangUp";
        connected.LineStates = 1u << kLineConnected;
        // Bits 0 and 3 are set, a mask of 1 + 8 = 9.
        connected.CallKinds = 1u << 0 | 1u << 3;

        // A play step and the trigger that waits for its file to have been played.
        const auto addPlay = [this](const char* playName, const char* playedName,
                                    const std::string& after, const std::string& file) {
            auto& play = Add<TScriptActionPlayWaveFile>(playName);
            play.Prerequisite = after;
            // If the file cannot be sent, "continue" marks the played trigger finished, so the
            // steps behind it still run instead of losing their entry point.
            play.ErrorSuccessor = "continue";
            play.ContinueTarget = playedName;
            play.FileName = file;
            auto& played = Add<TScriptTriggerFunctionReturnInfo>(playedName);
            played.Prerequisite = playName;
            played.RequestKind = fnWriteFile;
        };
        addPlay("003:PlayAnnouncement", "003a:TriggerAnnouncementPlayed",
                "002a:TriggerStateConnected", GetParam(params, "AnnouncementFile", ""));

        // The step the closing part hangs on. It moves along as optional parts are added: 003a for
        // an announcement alone, 004b once there is a recording, 005c after a closing
        // announcement.
        std::string lastStep = "003a:TriggerAnnouncementPlayed";
        const auto announcementOnly = GetInteger(params, "AnnouncementOnly", 0);
        if (!announcementOnly) {
            return false;
        }
        if (*announcementOnly == 0) {
            addPlay("003b:PlayBeep", "003c:TriggerBeepPlayed", "003a:TriggerAnnouncementPlayed",
                    GetParam(params, "BeepFile", ""));
            const std::string file = GetParam(params, "RecordingFile", "");
            const auto limit = GetInteger(params, "MaxRecordTime", kDefaultMaxRecordTime);
            if (!limit) {
                return false;
            }
            const auto early = GetInteger(params, "StartRecordingWithAnnouncement", 0);
            if (!early) {
                return false;
            }
            auto& record = Add<TScriptActionStartRecording>("004:StartRecording");
            // An early recording starts once the call is connected and runs alongside announcement
            // and beep; otherwise it waits until the beep has been played or skipped.
            record.Prerequisite =
                *early != 0 ? "002a:TriggerStateConnected" : "003c:TriggerBeepPlayed";
            record.ErrorSuccessor = "continue";
            record.ContinueTarget = "004b:TriggerRecordingStopped";
            record.FileName = file;
            record.MaxSeconds = *limit;
            auto& stopped = Add<TScriptTriggerFunctionReturnInfo>("004b:TriggerRecordingStopped");
            stopped.Prerequisite = "004:StartRecording";
            stopped.RequestKind = fnTapeDataStart;
            lastStep = "004b:TriggerRecordingStopped";
        }

        const std::string closing = GetParam(params, "BeforeHangUpAnnouncementFile", "");
        // Left out altogether when there is no file, since a skipped play step would still cost
        // the one-second pause before it.
        if (!closing.empty()) {
            auto& pause = Add<TScriptTriggerWait>("005a:TriggerWaitBeforeLastAnnouncement");
            pause.Prerequisite = lastStep;
            pause.Seconds = 1;
            addPlay("005b:PlayAfterRecordingAnnouncement",
                    "005c:TriggerAfterRecordingAnnouncementPlayed",
                    "005a:TriggerWaitBeforeLastAnnouncement", closing);
            lastStep = "005c:TriggerAfterRecordingAnnouncementPlayed";
        }

        auto& beforeHangUp = Add<TScriptTriggerWait>("006:TriggerWaitBeforeHangup");
        beforeHangUp.Prerequisite = lastStep;
        beforeHangUp.Seconds = 2;
        Add<TScriptActionHangUp>("007:HangUp").Prerequisite = "006:TriggerWaitBeforeHangup";
    }
    // No object is called "-", so this step never becomes ready by itself; it runs when another
    // step's successor names it.
    Add<TScriptActionHangUp>("999:HangUp").Prerequisite = "-";

    // Done last, because successors refer to steps by name and "999:HangUp" is added after the
    // steps that name it.
    if (const std::string fault = CheckGraph(); !fault.empty()) {
        ReportScriptError("BuildScript", "The script cannot run: " + fault);
        return false;
    }
    State = kScriptPrepared;
    return true;
}

}  // namespace korvane
