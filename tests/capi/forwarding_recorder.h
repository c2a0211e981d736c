// A TCapiCF that notes what reaches its hooks: every answer and notification with the hook's
// name, the charges at the end of calls, and the trace.
#pragma once

#include <string>
#include <vector>

#include "capi/call_forwarding.h"

namespace korvane::test {

// Hook is the recorder's own tag for the call. Record is copied from the hook's reference, so a
// test can compare it after the hook has returned.
struct ForwardingAnswer {
    std::string Hook;
    std::uint32_t Line = 0;
    TCapiSupplServiceRecord Record;
};

// The hooks for answers, notifications and charges note the call first and then run the TCapiCF
// version, so the inherited behaviour still takes place and the entry is already in the list while
// it runs.
class RecordingCF : public TCapiCF {
  public:
    using TCapiCF::TCapiCF;

    std::vector<std::string> traces;
    std::vector<ForwardingAnswer> answers;
    std::vector<TCapiAOCERecord> charges;

    bool TraceWanted() const override { return true; }
    // This hook does not call the base, so the text ends up in traces alone.
    void DoTrace(const std::string& text) override { traces.push_back(text); }
    void DoCFActivateResult(std::uint32_t line, const TCapiSupplServiceRecord& r) override {
        answers.push_back({"activate", line, r});
        TCapiCF::DoCFActivateResult(line, r);
    }
    void DoCFDeactivateResult(std::uint32_t line, const TCapiSupplServiceRecord& r) override {
        answers.push_back({"deactivate", line, r});
        TCapiCF::DoCFDeactivateResult(line, r);
    }
    void DoCFInterrogateParamsResult(std::uint32_t line,
                                     const TCapiSupplServiceRecord& r) override {
        answers.push_back({"interrogate", line, r});
        TCapiCF::DoCFInterrogateParamsResult(line, r);
    }
    void DoCFActivateNotification(std::uint32_t line, const TCapiSupplServiceRecord& r) override {
        // Past-tense tags mark notifications; the answer to a request has the plain form, such as
        // "activate".
        answers.push_back({"activated", line, r});
        TCapiCF::DoCFActivateNotification(line, r);
    }
    void DoCFDeActivateNotification(std::uint32_t line, const TCapiSupplServiceRecord& r) override {
        answers.push_back({"deactivated", line, r});
        TCapiCF::DoCFDeActivateNotification(line, r);
    }
    void DoCallDeflectionResult(std::uint32_t line, const TCapiSupplServiceRecord& r) override {
        answers.push_back({"deflect", line, r});
        TCapiCF::DoCallDeflectionResult(line, r);
    }
    void DoAOCE(TCapiLine& line, const TCapiAOCERecord& charge) override {
        // The line is not noted, so charges from several lines can be told apart only by their
        // order and content.
        charges.push_back(charge);
        TCapiCF::DoAOCE(line, charge);
    }
};

}  // namespace korvane::test
