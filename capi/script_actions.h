// The actions of a script: each asks the CAPI layer for one thing on the script's line and
// finishes as soon as the layer has accepted it; a refusal fails the action with the
// layer's error text. The end of a played file or of a recording is seen by a
// function-result trigger (capi/script_triggers.h).
#pragma once

#include <cstdint>
#include <string>

#include "capi/script_objects.h"

namespace korvane {

class TScriptActionBaseObject : public TScriptBaseObject {
  public:
    using TScriptBaseObject::TScriptBaseObject;
    void Execute(Millis now) override;

  protected:
    // The name of the operation in error reports.
    virtual std::string OperationName() const = 0;
    virtual bool Perform(TScriptCapi& capi, std::uint32_t line) = 0;
    // Finishes without asking the layer, and marks the continue target finished as a
    // failure with "continue" would: the step has nothing to do.
    void Skip();
};

class TScriptActionAnswerCall : public TScriptActionBaseObject {
  public:
    using TScriptActionBaseObject::TScriptActionBaseObject;
    std::uint16_t RejectValue = 0;  // 0 accepts

  protected:
    std::string OperationName() const override { return "AnswerCall"; }
    bool Perform(TScriptCapi& capi, std::uint32_t line) override;
};

class TScriptActionHangUp : public TScriptActionBaseObject {
  public:
    using TScriptActionBaseObject::TScriptActionBaseObject;

  protected:
    std::string OperationName() const override { return "HangUp"; }
    bool Perform(TScriptCapi& capi, std::uint32_t line) override;
};

class TScriptActionHardReject : public TScriptActionBaseObject {
  public:
    using TScriptActionBaseObject::TScriptActionBaseObject;

  protected:
    std::string OperationName() const override { return "HardReject"; }
    bool Perform(TScriptCapi& capi, std::uint32_t line) override;
};

// Plays FileName into the call; an empty FileName skips the step.
class TScriptActionPlayWaveFile : public TScriptActionBaseObject {
  public:
    using TScriptActionBaseObject::TScriptActionBaseObject;
    void Execute(Millis now) override;
    std::string FileName;

  protected:
    // Windows-1252, as every text of the engine.
    std::string OperationName() const override {
        return "Datei \xFC"
               "bertragen";
    }
    bool Perform(TScriptCapi& capi, std::uint32_t line) override;
};

// Records the call into FileName for at most MaxSeconds (below 1: no limit); an empty
// FileName skips the step.
class TScriptActionStartRecording : public TScriptActionBaseObject {
  public:
    using TScriptActionBaseObject::TScriptActionBaseObject;
    void Execute(Millis now) override;
    std::string FileName;
    std::int32_t MaxSeconds = 0;

  protected:
    std::string OperationName() const override { return "Datei aufzeichnen"; }
    bool Perform(TScriptCapi& capi, std::uint32_t line) override;
};

}  // namespace korvane
