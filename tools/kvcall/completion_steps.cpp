/*
 * Carries out the call-completion steps of a script and prints what the network reports about
 * them. A step's text is checked first by checkCompletionStep, because the step functions convert
 * numbers without checks of their own. runCompletionStep then picks the function, which sends a
 * request through the ServicePhone and uses the StepWait callback to wait until line states or the
 * journal show the outcome. Steps that end in a connected call hand its line back through current.
 * The ServicePhone methods at the end report journal changes and service errors.
 */
#include "tools/kvcall/completion_steps.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "capi/suppl_texts.h"
#include "foundation/text.h"

namespace kvcall {

using namespace korvane;

const char* const kCompletionStepsHelp =
    R"(Steps for completion of calls to busy subscriber and on no reply (CCBS/CCNR):
  attempt NUMBER [SECONDS]  place a call that may fail: busy, or hung up after SECONDS of
                    ringing without an answer (default 15); the network's offer of CCBS or
                    CCNR shows as a new entry; a call that connects becomes the current call
  ccbs              print the CCBS/CCNR entries (ID, kind, party, state)
  activate ID       ask the network to call back for entry ID
  deactivate ID     take back the request of entry ID
  answer-recall     wait for the network's recall (the party became free) and answer it; it
                    becomes the current call
)";

namespace {

constexpr Millis kRecallWaitMs = 60000;
constexpr Millis kDefaultRingMs = 15000;

// The controller's own line: requests that belong to no call go out on it.
std::uint32_t requestLine(ServicePhone& phone) {
    return phone.GetControllerLine(1);
}

// Used by both the ccbs listing and the change reports, so an entry reads the same in each. A
// recall line of 0 means there is none, and a missing number shows as "?".
std::string entryText(const TCCBSCCNRRecord& r) {
    std::string text = "entry " + std::to_string(r.Id) + ": " + (r.Kind == 1 ? "CCNR" : "CCBS") +
                       " to " + (r.CalledNumber.Digits.empty() ? "?" : r.CalledNumber.Digits) +
                       ", " + std::string(TCCBSCCNRJournal::StateName(r.State));
    if (r.RecallLine() != 0) {
        text += ", recall on line " + std::to_string(r.RecallLine());
    }
    return text;
}

// The entry with that journal id, or nullptr after saying so.
TCCBSCCNRRecord* entry(ServicePhone& phone, const std::string& argument) {
    // Relies on checkCompletionStep having passed the argument, as std::stoul throws on text that
    // is no number.
    TCCBSCCNRRecord* r = phone.Journal().FindById(std::stoul(argument));
    if (r == nullptr) {
        std::cerr << "kvcall: there is no CCBS/CCNR entry " << argument
                  << " (the step ccbs lists them)\n";
    }
    return r;
}

// A busy or otherwise failed call still counts as a successful step, since such a failure is what
// gives rise to an offer of completion. The result is false only when no line was given or when a
// call that was hung up does not clear in time.
bool attempt(const std::string& argument, ServicePhone& phone, const StepWait& wait,
             std::uint32_t& current) {
    const auto space = argument.find(' ');
    const std::string number = argument.substr(0, space);
    // "123 2.5" gives the number 123 and 2500 ms; std::stod skips the space that substr leaves in
    // front. Without a space, substr(0, npos) above takes the whole argument as the number.
    const Millis ringMs = space == std::string::npos
                              ? kDefaultRingMs
                              : static_cast<Millis>(std::stod(argument.substr(space)) * 1000);
    const std::uint32_t line = phone.PlaceCall(number);
    if (line == 0) {
        return false;
    }
    const auto ended = [&] { return !phone.GetLine(line).IsBusy(); };
    if (wait([&] { return phone.GetLineState(line) == kLineConnected || ended(); }, nullptr,
             ringMs)) {
        // The wait stops for an answer as well as for the end of the call, so the state is asked
        // again to tell them apart.
        if (phone.GetLineState(line) == kLineConnected) {
            current = line;
            std::printf("line %u: %s answered\n", line, number.c_str());
        }
        return true;
    }
    std::printf("line %u: %s did not answer; hanging up\n", line, number.c_str());
    // Shows the line before the wait for the clearing begins, even when the output is buffered.
    std::fflush(stdout);
    phone.HangUp(line, 0);
    // Waits until the line is no longer busy, so that the next step does not start while this call
    // is still being cleared.
    return wait(ended, "the clearing", kStepTimeoutMs);
}

bool activate(const std::string& argument, ServicePhone& phone, const StepWait& wait) {
    TCCBSCCNRRecord* r = entry(phone, argument);
    if (r == nullptr) {
        return false;
    }
    // The request may end the record before it returns: only its id is kept.
    const std::uint16_t id = r->Id;
    if (!phone.CheckOperation(phone.ActivateCCBSCCNR(requestLine(phone), r->CallLinkageId))) {
        return false;
    }
    // Looks the entry up anew at each use, because it may vanish between two checks. For the same
    // reason the null test has to come before the state is read.
    const auto found = [&] { return phone.Journal().FindById(id); };
    if (!wait([&] { return found() == nullptr || found()->State == ccsActive; },
              "the network's answer", kStepTimeoutMs)) {
        return false;
    }
    // An entry that disappeared instead of becoming active means that the request failed.
    if (found() == nullptr) {
        std::cerr << "kvcall: the network did not take the request of entry " << id << "\n";
        return false;
    }
    return true;
}

// Works like activate, but with the outcome reversed: here the disappearance of the entry is the
// success. The request names the entry by its Reference, where activation uses the CallLinkageId.
bool deactivate(const std::string& argument, ServicePhone& phone, const StepWait& wait) {
    TCCBSCCNRRecord* r = entry(phone, argument);
    if (r == nullptr) {
        return false;
    }
    // The request may end the record before it returns: only its id is kept.
    const std::uint16_t id = r->Id;
    if (!phone.CheckOperation(phone.DeactivateCCBSCCNR(requestLine(phone), r->Reference))) {
        return false;
    }
    const auto found = [&] { return phone.Journal().FindById(id); };
    // Stops when the entry is gone or has left the deactivating state; the test below tells which.
    if (!wait([&] { return found() == nullptr || found()->State != ccsRequestDeactivating; },
              "the network's answer", kStepTimeoutMs)) {
        return false;
    }
    // An entry that is still there after the network's answer was not given up.
    if (found() != nullptr) {
        std::cerr << "kvcall: the network kept the request of entry " << id << "\n";
        return false;
    }
    return true;
}

bool answerRecall(ServicePhone& phone, const StepWait& wait, std::uint32_t& current) {
    std::printf("waiting for a recall\n");
    std::fflush(stdout);
    std::uint32_t recall = 0;
    // Stores the line in recall when it returns true. Lines count from 1 and the lowest match
    // wins, so 0 stays free to mean none found.
    const auto ringing = [&] {
        for (std::uint32_t n = 1; n <= phone.LineCount(); ++n) {
            // Both tests are needed: the flag tells a recall from an ordinary call, and the setup
            // state tells that it still waits to be answered.
            if (phone.RecallFlag(n) && phone.GetLineState(n) == kLineSetup) {
                recall = n;
                return true;
            }
        }
        return false;
    };
    // The order matters: AnswerCall uses the line number that the wait has just stored in recall,
    // and is skipped when no recall came.
    if (!wait(ringing, "a recall", kRecallWaitMs) ||
        !phone.CheckOperation(phone.AnswerCall(recall, 0, 0))) {
        return false;
    }
    if (!wait([&] { return phone.GetLineState(recall) == kLineConnected; }, "the recall call",
              kStepTimeoutMs)) {
        return false;
    }
    // Set only once the recall is connected, so a failed step leaves the caller's current call as
    // it was.
    current = recall;
    return true;
}

}  // namespace

bool isCompletionStep(const std::string& name) {
    return name == "attempt" || name == "ccbs" || name == "activate" || name == "deactivate" ||
           name == "answer-recall";
}

bool completionStepNeedsArgument(const std::string& name) {
    return name == "attempt" || name == "activate" || name == "deactivate";
}

// Looks at the text alone and needs no phone, so a script can be checked before any call is
// placed. It throws std::invalid_argument with a message that names the step.
void checkCompletionStep(const ServiceStep& step) {
    const auto isNumber = [](const std::string& text) {
        // At most five digits, so std::stoul in entry() cannot overflow. "12" passes; "", "-1" and
        // "123456" do not.
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
               text.size() <= 5;
    };
    if ((step.name == "activate" || step.name == "deactivate") && !isNumber(step.argument)) {
        throw std::invalid_argument(step.name + ": \"" + step.argument +
                                    "\" is not an entry number (the step ccbs lists them)");
    }
    if (step.name == "attempt") {
        const auto space = step.argument.find(' ');
        if (space != std::string::npos) {
            char* rest = nullptr;
            const std::string seconds = step.argument.substr(space + 1);
            const double value = std::strtod(seconds.c_str(), &rest);
            // rest points to the first character that strtod did not use: "15s" stops at the s and
            // is refused. Empty text leaves nothing over but reads as 0, which is below the 0.1
            // limit.
            if (*rest != '\0' || value < 0.1 || value > 3600) {
                throw std::invalid_argument("attempt: \"" + seconds +
                                            "\" is not 0.1 to 3600 seconds of ringing");
            }
        }
    }
}

bool runCompletionStep(const ServiceStep& step, ServicePhone& phone, const StepWait& wait,
                       std::uint32_t& current) {
    if (step.name == "attempt") {
        return attempt(step.argument, phone, wait, current);
    }
    if (step.name == "activate") {
        return activate(step.argument, phone, wait);
    }
    if (step.name == "deactivate") {
        return deactivate(step.argument, phone, wait);
    }
    if (step.name == "answer-recall") {
        return answerRecall(phone, wait, current);
    }
    // Reached by ccbs, the one completion step not handled above. Any other name would print the
    // list as well, so the caller has to ask isCompletionStep first.
    phone.PrintCompletion();
    return true;
}

// --- what the phone reports ----------------------------------------------------------------------

void ServicePhone::PrintCompletion() {
    if (Journal().Count() == 0) {
        std::printf("no CCBS/CCNR entries\n");
    }
    for (int i = 0; i < Journal().Count(); ++i) {
        std::printf("%s\n", entryText(*Journal().GetRecord(i)).c_str());
    }
    std::fflush(stdout);
}

// Finds ended entries by comparing the ids in the journal now with those of the last report: with
// 3 and 5 before and only 5 now, it prints that entry 3 ended. This is needed because a removed
// entry can no longer be read from the journal.
void ServicePhone::DoCCBSCCNRJournalChanged(int index) {
    TCapiCF::DoCCBSCCNRJournalChanged(index);
    std::set<std::uint16_t> now;
    for (int i = 0; i < Journal().Count(); ++i) {
        const TCCBSCCNRRecord& r = *Journal().GetRecord(i);
        now.insert(r.Id);
        // An index that matches no entry prints nothing here, but the search for ended entries
        // below still runs.
        if (i == index) {
            std::printf("%s\n", entryText(r).c_str());
        }
    }
    for (const std::uint16_t id : completionIds_) {
        if (now.count(id) == 0) {
            std::printf("entry %u: ended\n", id);
        }
    }
    // Replaced only after the comparison, which needs the old ids.
    completionIds_ = std::move(now);
    std::fflush(stdout);
}

void ServicePhone::DoSupplServiceIndError(TCapiLine& line, std::uint16_t function,
                                          std::uint16_t info) {
    TCapiCF::DoSupplServiceIndError(line, function, info);
    // The test is a range over the function codes, both ends included, so it depends on their
    // numeric order: a code placed between these two would be silenced here too.
    if (function >= kSupplCFActivate && function <= kSupplCallDeflection) {
        return;  // the forwarding steps name the network's reason themselves
    }
    std::cerr << "kvcall: " << GetSupplFunctionName(function) << ": " << SupplServiceErrorText(info)
              << "\n";
}

void ServicePhone::DoSupplServiceConfError(TCapiLine& line, std::uint16_t function,
                                           std::uint16_t info) {
    TCapiCF::DoSupplServiceConfError(line, function, info);
    // Has no exception for the forwarding functions, so a refusal of any function is printed.
    std::cerr << "kvcall: " << GetSupplFunctionName(function)
              << " refused: " << GetSupplInfoText(function, info) << "\n";
}

}  // namespace kvcall
