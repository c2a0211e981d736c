// The answering machine of kvcall: the engine's answering-machine layer, switched on, that
// runs its script for every incoming call with the parameter text it was given, and
// prints each line state, each trace line of the scripts and each script error.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "capi/script.h"

namespace kvcall {

class MachinePhone : public korvane::TCapiScript {
  public:
    MachinePhone();

    // The parameter text every call's script is built from.
    std::string params;
    // Accept only calls to this number (empty: any).
    std::string acceptMsn;
    // Which sides the recording takes (modes of the call recorder: 1 own, 2 far, 3 both).
    std::uint8_t recordingMode = korvane::TAlawMixStream::kModeSide2;
    bool verbose = false;

    // Calls that came, calls whose line has ended, script errors reported.
    int callsTaken = 0;
    int callsEnded = 0;
    int scriptErrors = 0;

    bool GetScriptParams(std::uint32_t line, bool& run, std::string& text) override;
    void DoScriptError(korvane::TCapiLine& line, const std::string& operation,
                       const std::string& message) override;
    std::uint8_t GetRecordingMode(korvane::TCapiLine& line) override;
    void DoCanAcceptCall(korvane::TCapiLine& line, bool& accept) override;
    void DoSyncStateChange(korvane::TCapiLine& line, std::uint8_t state) override;
    void DoSendFileProgress(korvane::TCapiLine& line, std::uint8_t percent) override;
    bool StartRecording(std::uint32_t line, const std::string& fileName, std::uint32_t tag,
                        int limitSeconds) override;
    void DoFunctionFinished(korvane::TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                            bool failed) override;
    // The scripts' trace lines always; the engine's other lines only with --verbose.
    void DoTrace(const std::string& text) override;
    bool TraceWanted() const override { return true; }

  private:
    std::map<std::uint32_t, std::string> recordings_;  // line -> file being recorded
};

}  // namespace kvcall
