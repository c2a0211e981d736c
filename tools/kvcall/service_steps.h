// kvcall steps: the supplementary services tried from the command line, one step after the
// other (dial, hold, retrieve, park, unpark, conference, transfer, toggle, answer a waiting
// call while holding the active one, DTMF through the facility or in band, message waiting).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "capi/call_forwarding.h"
#include "platform/msg/message_loop.h"

namespace kvcall {

// One step: its name and its argument (may be empty).
struct ServiceStep {
    std::string name;
    std::string argument;
};

// The steps of "STEP; STEP; ...". Throws std::invalid_argument naming a step that is not
// known or lacks (or has a needless) argument.
std::vector<ServiceStep> parseServiceSteps(const std::string& text);

// The lines of --help that list the steps.
extern const char* const kServiceStepsHelp;

// How long a step waits for what it asked.
inline constexpr korvane::Millis kStepTimeoutMs = 15000;

// A telephone for the steps: it prints every call line's state, DTMF and message waiting.
class ServicePhone : public korvane::TCapiCF {
  public:
    std::string ownNumber;
    bool verbose = false;
    bool printStates = false;  // set once the lines are up

    // The line of an incoming call that rings and waits to be answered or deflected (0:
    // none). Found by the line's state, not by when its indication came: a call offered while
    // the registration or an earlier step ran the message loop rings just the same.
    std::uint32_t RingingCallLine();
    std::vector<std::string> digitsSent;
    bool queueEmptied = false;

    void DoSyncStateChange(korvane::TCapiLine& line, std::uint8_t state) override;
    void DoCanAcceptCall(korvane::TCapiLine& line, bool& accept) override;
    void DoDTMFReceived(std::uint32_t line, const std::string& digits) override;
    void DoDTMFSent(std::uint32_t line, const std::string& digits, std::uint32_t tag) override;
    void DoSendQueueEmpty(korvane::TCapiLine& line) override;
    void DoMWIJournalChanged(int index) override;
    void DoTrace(const std::string& text) override;
    bool TraceWanted() const override { return verbose; }
    // The result of an operation; its status text on standard error when it was refused.
    bool CheckOperation(bool ok);
    // Dials `number` on a free line from the own number; the line, or 0 after saying why not.
    std::uint32_t PlaceCall(const std::string& number);
    // Prints the message-waiting journal.
    void PrintMWI();
    // CCBS/CCNR: the entries, each change of the journal, and the failures of services with
    // their texts.
    void PrintCompletion();
    void DoCCBSCCNRJournalChanged(int index) override;
    void DoSupplServiceIndError(korvane::TCapiLine& line, std::uint16_t function,
                                std::uint16_t info) override;
    void DoSupplServiceConfError(korvane::TCapiLine& line, std::uint16_t function,
                                 std::uint16_t info) override;

    // Call forwarding and deflection: the network's answers by request handle, and the
    // charge of each call when it ends.
    std::map<std::uint32_t, korvane::TCapiSupplServiceRecord> forwardingAnswers;
    void DoCFActivateResult(std::uint32_t line,
                            const korvane::TCapiSupplServiceRecord& result) override;
    void DoCFDeactivateResult(std::uint32_t line,
                              const korvane::TCapiSupplServiceRecord& result) override;
    void DoCFInterrogateParamsResult(std::uint32_t line,
                                     const korvane::TCapiSupplServiceRecord& result) override;
    void DoCallDeflectionResult(std::uint32_t line,
                                const korvane::TCapiSupplServiceRecord& result) override;
    void DoAOCE(korvane::TCapiLine& line, const korvane::TCapiAOCERecord& charge) override;
    // The network's notification that a call is diverted.
    void DoInfoInd(korvane::TCapiLine& line, std::uint16_t infoNumber,
                   korvane::TCapiMessageRecord& record, korvane::CapiStructRef element) override;

  private:
    void noteForwardingAnswer(const korvane::TCapiSupplServiceRecord& result);
    std::set<std::uint16_t> completionIds_;      // the journal's entries last shown
    std::map<std::uint32_t, int> printedState_;  // by line; a state announced again is not shown
};

// Runs the steps; returns the exit code (0 when every step did what it asked).
int runServiceSteps(korvane::platform::MessageLoop& loop, ServicePhone& phone,
                    const std::vector<ServiceStep>& steps);

}  // namespace kvcall
