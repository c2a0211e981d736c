/*
 * Runs the answering machine's side of each call: it supplies the script text, decides which calls
 * are taken, and prints what happens. For calls and recordings TCapiScript acts first, then the
 * event is counted or printed. The counters callsTaken and callsEnded let the owner's loop tell a
 * busy machine from an idle one.
 */
#include "tools/kvcall/machine_phone.h"

#include <cstdio>
#include <iostream>

#include "capi/info_texts.h"
#include "tools/kvcall/call_phone.h"

namespace kvcall {

using namespace korvane;

MachinePhone::MachinePhone() {
    SetScriptEnabled(true);
}

bool MachinePhone::GetScriptParams(std::uint32_t, bool& run, std::string& text) {
    run = true;
    text = params;
    return true;
}

void MachinePhone::DoScriptError(TCapiLine& line, const std::string& operation,
                                 const std::string& message) {
    ++scriptErrors;
    std::printf("line %u: script error in %s: %s\n", line.LineNumber,
                terminalText(operation).c_str(), terminalText(message).c_str());
    std::fflush(stdout);
}

std::uint8_t MachinePhone::GetRecordingMode(TCapiLine&) {
    return recordingMode;
}

void MachinePhone::DoCanAcceptCall(TCapiLine& line, bool& accept) {
    TCapiScript::DoCanAcceptCall(line, accept);
    // The number can only narrow what the base class accepted, and it must match in full: with
    // acceptMsn "55" a call to "03055" is not taken.
    accept = accept && (acceptMsn.empty() || line.CalledNumber.Digits == acceptMsn);
    if (accept) {
        ++callsTaken;
        std::printf(
            "line %u: incoming call from %s to %s\n", line.LineNumber,
            line.CallingNumber.Digits.empty() ? "(unknown)" : line.CallingNumber.Digits.c_str(),
            line.CalledNumber.Digits.c_str());
        std::fflush(stdout);
    }
}

bool MachinePhone::StartRecording(std::uint32_t line, const std::string& fileName,
                                  std::uint32_t tag, int limitSeconds) {
    const bool started = TCapiScript::StartRecording(line, fileName, tag, limitSeconds);
    // The name is asked of the engine after the start, not copied from the argument, and nothing
    // is noted in query mode.
    if (started && !QueryMode) {
        recordings_[line] = RecordingFileName(line);
    }
    return started;
}

void MachinePhone::DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                                      bool failed) {
    TCapiScript::DoFunctionFinished(line, kind, tag, failed);
    const auto recording = recordings_.find(line.LineNumber);
    if (kind == fnTapeDataStart && recording != recordings_.end()) {
        // The recording holds 8000 bytes a second, so 20000 bytes print as 2.5 seconds.
        std::printf("line %u: recorded \"%s\", %.1f seconds%s\n", line.LineNumber,
                    recording->second.c_str(),
                    static_cast<double>(RecordedBytes(line.LineNumber)) / 8000.0,
                    failed ? " (the file could not be written completely)" : "");
        std::fflush(stdout);
        // Erased so that a later finish on this line is not reported with the old file name.
        recordings_.erase(recording);
    }
}

void MachinePhone::DoSyncStateChange(TCapiLine& line, std::uint8_t state) {
    TCapiScript::DoSyncStateChange(line, state);
    if (line.LineType != kLineCall || state == kLineIdle) {
        return;
    }
    std::printf("line %u: state %u %s\n", line.LineNumber, state,
                terminalText(GetLineStateText(line.LineNumber)).c_str());
    // Counted at the disconnect, since the idle state has already returned above.
    if (state == kLineDisconnected) {
        ++callsEnded;
    }
    std::fflush(stdout);
}

void MachinePhone::DoSendFileProgress(TCapiLine& line, std::uint8_t percent) {
    if (percent == 100 && verbose) {
        std::fprintf(stderr, "line %u: file sent\n", line.LineNumber);
    }
}

void MachinePhone::DoTrace(const std::string& text) {
    // Script lines are part of the normal output and go to stdout; the rest goes to stderr.
    if (text.find("-ScriptTrace]") != std::string::npos ||
        text.find("ScriptEngine Warning") != std::string::npos) {
        std::printf("%s\n", terminalText(text).c_str());
        std::fflush(stdout);
    } else if (verbose) {
        std::cerr << terminalText(text) << "\n";
    }
}

}  // namespace kvcall
