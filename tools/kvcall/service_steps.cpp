/*
 * Turns a semicolon-separated script into telephone operations and carries them out one at a time.
 * The text is first parsed and checked as a whole, so a mistake in a late step is found before the
 * first call is placed. A runner then issues each request on the phone object and pumps the
 * message loop until the line states show the result. The phone's callbacks run inside that
 * pumping: they print events and record what the waits test. The runner remembers one current and
 * one held line between steps. The first step that fails ends the script and clears the calls.
 */
#include "tools/kvcall/service_steps.h"

#include <cstdio>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "foundation/text.h"
#include "tools/kvcall/completion_steps.h"
#include "tools/kvcall/forwarding_steps.h"

namespace kvcall {

using namespace korvane;

// The range given for wait repeats the limits tested in parseServiceSteps, so change both
// together. The completion and forwarding steps are accepted by the parser too but are not listed
// in this text.
const char* const kServiceStepsHelp =
    R"(Steps of "kvcall steps" (separated by ';'; each waits until it has done what it asks):
  dial NUMBER       place a call; it becomes the current call
  hold              hold the current call
  retrieve          take the held call back; it becomes the current call
  toggle            hold the current call and take the held one back
  park ID           park (suspend) the current call under the identity ID
  unpark ID         resume the call parked as ID on a free line
  conference        a three-party conference of the current and the held call
  end-conference    end the conference: the held call is held again
  transfer          join the current and the held call and leave them to each other
  answer-waiting    wait for an incoming call, hold the current call and answer it
  dtmf DIGITS       send DTMF digits through the controller's DTMF facility
  dtmf-inband DIGITS  send DTMF digits as tones on the B channel
  listen-dtmf       print the DTMF digits the far end sends from now on
  mwi               print the message-waiting indications received so far
  wait SECONDS      let the calls go on (0.1 to 3600 seconds)
  hangup            clear every call
)";

namespace {

constexpr std::uint16_t kDtmfToneMs = 100;
constexpr std::uint16_t kDtmfGapMs = 100;

// Strips spaces and tabs only; a line break stays part of the text. For " dial 12 " the first kept
// index is 1 and the last is 7, so 7 - 1 + 1 = 7 characters remain: "dial 12". Blank text needs
// the early return, because substr would throw when given npos as its start.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A name listed here must also be accepted by knownStep, which parseServiceSteps asks first.
bool needsArgument(const std::string& name) {
    return completionStepNeedsArgument(name) || forwardingStepNeedsArgument(name) ||
           name == "dial" || name == "park" || name == "unpark" || name == "dtmf" ||
           name == "dtmf-inband" || name == "wait";
}

bool knownStep(const std::string& name) {
    if (isCompletionStep(name) || isForwardingStep(name)) {
        return true;
    }
    // Keep this list in step with the branches of StepRunner::run. A name added here without a
    // branch there would reach the last line of run and clear the calls.
    for (const char* known : {"dial", "hold", "retrieve", "toggle", "park", "unpark", "conference",
                              "end-conference", "transfer", "answer-waiting", "dtmf", "dtmf-inband",
                              "listen-dtmf", "mwi", "wait", "hangup"}) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

// The calls the steps work with: the current (connected) call and the other (held) one.
class StepRunner {
  public:
    // Both references are kept, not copied, so the loop and the phone must outlive the runner.
    StepRunner(platform::MessageLoop& loop, ServicePhone& phone) : loop_(loop), phone_(phone) {}

    bool run(const ServiceStep& step) {
        std::printf("step: %s%s%s\n", step.name.c_str(), step.argument.empty() ? "" : " ",
                    step.argument.c_str());
        // Flushed at once because stdout may be block-buffered when it is redirected, and the step
        // line would then appear after the messages on standard error that belong to it.
        std::fflush(stdout);
        const std::string& name = step.name;
        if (name == "dial") {
            return dial(step.argument);
        }
        if (name == "hold") {
            return hold();
        }
        if (name == "retrieve") {
            return retrieve();
        }
        if (name == "toggle") {
            return toggle();
        }
        if (name == "park") {
            return park(step.argument);
        }
        if (name == "unpark") {
            return unpark(step.argument);
        }
        if (name == "conference") {
            return conference();
        }
        if (name == "end-conference") {
            return endConference();
        }
        if (name == "transfer") {
            return transfer();
        }
        if (name == "answer-waiting") {
            return answerWaiting();
        }
        if (name == "dtmf" || name == "dtmf-inband") {
            return dtmf(step.argument, name == "dtmf-inband");
        }
        // Succeeds as soon as the request is accepted. The digits are printed later by
        // DoDTMFReceived, while following steps run the loop, so a script needs something like a
        // wait after this step.
        if (name == "listen-dtmf") {
            return need(current_, "a current call") &&
                   check(phone_.ListenToDTMF(current_, true, kDtmfToneMs, kDtmfGapMs));
        }
        if (name == "mwi") {
            phone_.PrintMWI();
            return true;
        }
        if (isCompletionStep(name)) {
            return runCompletionStep(step, phone_, waiter(), current_);
        }
        if (isForwardingStep(name)) {
            return runForwardingStep(step, phone_, waiter());
        }
        if (name == "wait") {
            // stod throws on text that is no number, so this relies on the check in
            // parseServiceSteps. The condition is never true, which makes pumpUntil run for the
            // full time and return false; that result is dropped because running out of time is
            // the purpose here. "wait 0.5" pumps for 500 ms.
            const double seconds = std::stod(step.argument);
            pumpUntil([] { return false; }, static_cast<Millis>(seconds * 1000));
            return true;
        }
        // Reached by "hangup" and by any name that no branch above took. A new step therefore
        // needs its branch before this line.
        return hangUpAll();
    }

  private:
    std::uint8_t state(std::uint32_t line) const { return phone_.GetLineState(line); }

    // Runs the loop until `done`, at most `timeoutMs`; true when `done` came first.
    bool pumpUntil(const std::function<bool()>& done, Millis timeoutMs = kStepTimeoutMs) {
        // The condition is tested before the clock, so one that already holds returns true without
        // running the loop, and one that becomes true in the last round still counts as success.
        const Millis deadline = steadyClock().nowMs() + timeoutMs;
        while (!done()) {
            const Millis now = steadyClock().nowMs();
            if (now >= deadline) {
                return false;
            }
            // Each round asks for at most 10 ms, so that the condition and the deadline are looked
            // at again even when no message comes. With 4 ms left it asks for 4 and does not
            // overshoot.
            loop_.waitAndProcess(std::min<Millis>(10, deadline - now));
        }
        return true;
    }
    // Lends pumpUntil to the completion and forwarding steps, with a time limit they choose. The
    // returned function captures this runner, so it must not be kept beyond the runner's life. A
    // null `what` makes a timeout silent; the result is false either way.
    StepWait waiter() {
        return [this](const std::function<bool()>& done, const char* what, Millis timeoutMs) {
            if (pumpUntil(done, timeoutMs)) {
                return true;
            }
            if (what != nullptr) {
                std::cerr << "kvcall: " << what << " did not happen within " << timeoutMs / 1000
                          << " seconds\n";
            }
            return false;
        };
    }
    // Returns false only on a timeout. Conditions that also end on a failed call therefore need a
    // second look at the state by the caller, as dial, hold and unpark do.
    bool waitFor(const std::function<bool()>& done, const char* what) {
        if (pumpUntil(done)) {
            return true;
        }
        std::cerr << "kvcall: " << what << " did not happen within " << kStepTimeoutMs / 1000
                  << " seconds\n";
        return false;
    }
    // The result of an operation: its status text when it was refused.
    bool check(bool ok) { return phone_.CheckOperation(ok); }
    bool need(std::uint32_t line, const char* what) {
        if (line == 0) {
            std::cerr << "kvcall: this step needs " << what << "\n";
            return false;
        }
        return true;
    }

    bool dial(const std::string& number) {
        // PlaceCall has already printed the reason when it returns 0, so nothing is added here.
        const std::uint32_t line = phone_.PlaceCall(number);
        if (line == 0) {
            return false;
        }
        // Until CONNECT_CONF the line is idle but busy with the request.
        if (!waitFor(
                [&] { return state(line) == kLineConnected || !phone_.GetLine(line).IsBusy(); },
                "the connection") ||
            state(line) != kLineConnected) {
            return false;
        }
        // Set only once the call is connected. After "dial 1; hold; dial 2" held_ is the line of
        // the first call and current_ that of the second, which is what toggle, conference and
        // transfer require.
        current_ = line;
        return true;
    }
    bool hold() {
        if (!need(current_, "a current call") || !check(phone_.Hold(current_))) {
            return false;
        }
        const std::uint32_t line = current_;
        // Done when held, or when the line left the hold (a failed hold reconnects it).
        if (!waitFor([&] { return state(line) != kLineConnected && state(line) != kLineHolding; },
                     "the hold") ||
            state(line) != kLineHeld) {
            return false;
        }
        // The roles change only after the line is seen held. On the failing paths above, both
        // fields keep their old values.
        held_ = line;
        current_ = 0;
        return true;
    }
    bool retrieve() {
        if (!need(held_, "a held call") || !check(phone_.Retrieve(held_))) {
            return false;
        }
        const std::uint32_t line = held_;
        if (!waitFor([&] { return state(line) == kLineConnected; }, "the retrieve")) {
            return false;
        }
        current_ = line;
        held_ = 0;
        return true;
    }
    bool toggle() {
        if (!need(current_, "a current call") || !need(held_, "a held call") ||
            !check(phone_.Makeln(current_, held_))) {
            return false;
        }
        const std::uint32_t active = current_;
        const std::uint32_t back = held_;
        // Both lines must have arrived before the roles are swapped; one alone would leave two
        // held or two connected calls. With current 2 and held 1, the step ends with current 1 and
        // held 2.
        if (!waitFor([&] { return state(active) == kLineHeld && state(back) == kLineConnected; },
                     "the toggle")) {
            return false;
        }
        current_ = back;
        held_ = active;
        return true;
    }
    bool park(const std::string& identity) {
        if (!need(current_, "a current call") || !check(phone_.Suspend(current_, identity))) {
            return false;
        }
        const std::uint32_t line = current_;
        // A parked call leaves its line idle, so the line is free for other calls. The identity is
        // not stored here; unpark has to be given the same one again.
        if (!waitFor([&] { return state(line) == kLineIdle; }, "the parking")) {
            return false;
        }
        current_ = 0;
        return true;
    }
    bool unpark(const std::string& identity) {
        // The call may come back on a different line from the one it was parked on, so a free line
        // is looked up and becomes the current one.
        const std::uint32_t line = phone_.FindFreeLineOfType(kLineCall);
        if (!need(line, "a free line") || !check(phone_.Resume(line, identity))) {
            return false;
        }
        // Idle ends the wait too, so a resume that fails does not have to run into the timeout;
        // the second test then turns it into a failed step.
        if (!waitFor([&] { return state(line) == kLineConnected || state(line) == kLineIdle; },
                     "the resume") ||
            state(line) != kLineConnected) {
            return false;
        }
        current_ = line;
        return true;
    }
    bool conference() {
        if (!need(current_, "a current call") || !need(held_, "a held call") ||
            !check(phone_.Begin3PTY(current_, held_))) {
            return false;
        }
        const std::uint32_t a = current_;
        const std::uint32_t b = held_;
        // current_ and held_ are left as they are during the conference. endConference depends on
        // this: it expects the current line to be connected again and the held one to be held
        // again.
        return waitFor(
            [&] { return state(a) == kLineInConference && state(b) == kLineInConference; },
            "the conference");
    }
    bool endConference() {
        if (!need(current_, "a conference") || !check(phone_.End3PTY(current_))) {
            return false;
        }
        const std::uint32_t a = current_;
        const std::uint32_t b = held_;
        return waitFor([&] { return state(a) == kLineConnected && state(b) == kLineHeld; },
                       "the end of the conference");
    }
    bool transfer() {
        if (!need(current_, "a current call") || !need(held_, "a held call") ||
            !check(phone_.ExplicitCallTransfer(current_, held_))) {
            return false;
        }
        const std::uint32_t a = current_;
        const std::uint32_t b = held_;
        // Both lines going idle is the sign of success here, since the two parties go on without
        // this phone. Neither line may be used as current or held afterwards.
        if (!waitFor([&] { return state(a) == kLineIdle && state(b) == kLineIdle; },
                     "the transfer")) {
            return false;
        }
        current_ = held_ = 0;
        return true;
    }
    bool answerWaiting() {
        if (!need(current_, "a current call")) {
            return false;
        }
        std::printf("waiting for a call\n");
        std::fflush(stdout);
        // Allows 60 seconds instead of the usual 15, because a person may have to place the call.
        // A call that was already ringing before this step is found at the first test, without any
        // waiting.
        if (!pumpUntil([&] { return phone_.RingingCallLine() != 0; }, 60000)) {
            std::cerr << "kvcall: no call came within 60 seconds\n";
            return false;
        }
        // Asking again gives the line that ended the wait, since no message is processed between
        // the two queries.
        const std::uint32_t waiting = phone_.RingingCallLine();
        if (!check(phone_.AutoHoldAndAnswerCall(current_, waiting))) {
            return false;
        }
        const std::uint32_t active = current_;
        if (!waitFor([&] { return state(waiting) == kLineConnected && state(active) == kLineHeld; },
                     "the answer")) {
            return false;
        }
        held_ = active;
        current_ = waiting;
        return true;
    }
    bool dtmf(const std::string& digits, bool inband) {
        if (!need(current_, "a current call")) {
            return false;
        }
        TCapiLine& line = phone_.GetLine(current_);
        line.InbandDTMFSend = inband;
        // Both records must be reset before SendDTMF. Left over from an earlier step they would
        // satisfy the wait at once, and reset later they could wipe out reports that belong to
        // this one.
        phone_.digitsSent.clear();
        phone_.queueEmptied = false;
        if (!check(phone_.SendDTMF(current_, digits, kDtmfToneMs, kDtmfGapMs, 0))) {
            return false;
        }
        // In band each digit is reported as it is queued; the tones leave with the queue.
        const std::size_t reports = inband ? digits.size() : 1;
        const bool sent = waitFor(
            [&] { return phone_.digitsSent.size() >= reports && (!inband || phone_.queueEmptied); },
            "the DTMF confirmation");
        line.InbandDTMFSend = false;
        return sent;
    }
    bool hangUpAll() {
        // Goes through every call line instead of only current_ and held_, so ringing calls and
        // others the runner does not track are cleared as well. Lines count from 1.
        for (std::uint32_t n = 1; n <= phone_.LineCount(); ++n) {
            if (phone_.GetLine(n).LineType == kLineCall && state(n) != kLineIdle) {
                phone_.HangUp(n, 0);
            }
        }
        // Forgotten before the wait, so that they are 0 even if the clearing times out.
        current_ = held_ = 0;
        return waitFor(
            [&] {
                for (std::uint32_t n = 1; n <= phone_.LineCount(); ++n) {
                    if (phone_.GetLine(n).LineType == kLineCall && state(n) != kLineIdle) {
                        return false;
                    }
                }
                return true;
            },
            "the clearing");
    }

    platform::MessageLoop& loop_;
    ServicePhone& phone_;
    // Line numbers, 0 for none. The phone's callbacks do not write them, so a call that the far
    // end ends between two steps still has its number here.
    std::uint32_t current_ = 0;
    std::uint32_t held_ = 0;
};

}  // namespace

std::vector<ServiceStep> parseServiceSteps(const std::string& text) {
    std::vector<ServiceStep> steps;
    std::size_t start = 0;
    // The <= lets the pass after a trailing ';' happen; it yields an empty item, which is skipped.
    // For "dial 12; hold" (13 characters) the first item ends at 7 and the second starts at 8 and
    // ends at 13; start becomes 14 and the loop stops.
    while (start <= text.size()) {
        // find returns npos when no ';' is left. As the largest value of its type it loses to
        // text.size() here, which also keeps end + 1 from wrapping to 0.
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string item = trim(text.substr(start, end - start));
        start = end + 1;
        if (item.empty()) {
            continue;
        }
        // Only the first blank separates, so an argument may contain blanks: "park a b" gives the
        // name "park" and the argument "a b". Without a blank, substr(0, npos) takes the whole
        // item as the name.
        const auto space = item.find_first_of(" \t");
        ServiceStep step{item.substr(0, space),
                         space == std::string::npos ? "" : trim(item.substr(space))};
        if (!knownStep(step.name)) {
            throw std::invalid_argument("unknown step \"" + step.name + "\"");
        }
        if (needsArgument(step.name) && step.argument.empty()) {
            throw std::invalid_argument("the step \"" + step.name + "\" needs its argument");
        }
        // "forwardings" is the exception that may come with or without an argument.
        if (!needsArgument(step.name) && !step.argument.empty() && step.name != "forwardings") {
            throw std::invalid_argument("the step \"" + step.name + "\" takes no argument");
        }
        checkCompletionStep(step);
        checkForwardingStep(step);
        if (step.name == "wait") {
            char* rest = nullptr;
            const double seconds = std::strtod(step.argument.c_str(), &rest);
            // strtod stops at the first character it cannot use, so "5s" leaves "s" and is
            // refused, as is text with no number at all.
            if (*rest != '\0' || seconds < 0.1 || seconds > 3600) {
                throw std::invalid_argument("wait: \"" + step.argument +
                                            "\" is not 0.1 to 3600 seconds");
            }
        }
        steps.push_back(std::move(step));
    }
    // Reached with empty text and with text made of blanks and separators only, such as " ; ".
    if (steps.empty()) {
        throw std::invalid_argument("no steps given");
    }
    return steps;
}

// Reads the phone's error code, so call it directly after the operation, before another one can
// change the code. It hands `ok` back, which lets callers wrap the operation in a condition.
bool ServicePhone::CheckOperation(bool ok) {
    if (!ok) {
        std::string why;
        GetErrorText(ErrorCode(), why);
        std::cerr << "kvcall: refused (status " << ErrorCode() << "): " << cp1252ToUtf8(why)
                  << "\n";
    }
    return ok;
}

std::uint32_t ServicePhone::PlaceCall(const std::string& number) {
    const std::uint32_t line = FindFreeLineOfType(kLineCall);
    if (line == 0) {
        std::cerr << "kvcall: this step needs a free line\n";
        return 0;
    }
    TCapiLine& l = GetLine(line);
    // The numbers must be in the line before MakeCall, which is given only the line number.
    l.CalledNumber.Digits = number;
    l.CalledNumber.NumberingPlan = 1;
    l.CallingNumber.Digits = ownNumber;
    l.CallingNumber.NumberingPlan = 1;
    return CheckOperation(MakeCall(line, 0)) ? line : 0;
}

void ServicePhone::DoSyncStateChange(TCapiLine& line, std::uint8_t state) {
    TCapiCF::DoSyncStateChange(line, state);
    // The base class handles the change first, so the text fetched below is asked for afterwards.
    // A line not seen before starts at 0 in the map, so a first state of 0 prints nothing. While
    // printStates is off the map is not touched, and such states do not count as printed.
    if (line.LineType != kLineCall || !printStates || printedState_[line.LineNumber] == state) {
        return;
    }
    printedState_[line.LineNumber] = state;
    std::printf("line %u: state %u %s\n", line.LineNumber, state,
                cp1252ToUtf8(GetLineStateText(line.LineNumber)).c_str());
    std::fflush(stdout);
}

void ServicePhone::DoCanAcceptCall(TCapiLine& line, bool& accept) {
    // Set before the early return, so the silent recall query is answered with yes as well.
    accept = true;
    const bool recall = RecallFlag(line.LineNumber);
    if (recall && line.CallingNumber.Digits.empty()) {
        return;  // the network only asks whether a recall would be taken; it follows
    }
    std::printf(
        "line %u: %s from %s\n", line.LineNumber, recall ? "recall" : "incoming call",
        line.CallingNumber.Digits.empty() ? "(unknown)" : line.CallingNumber.Digits.c_str());
    std::fflush(stdout);
}

// Returns the lowest-numbered match when several calls ring. Recalls are passed over, so
// answer-waiting does not take one for a new call.
std::uint32_t ServicePhone::RingingCallLine() {
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        const TCapiLine& line = GetLine(n);
        if (line.LineType == kLineCall && line.IsIncomingCall() && !RecallFlag(n)) {
            return n;
        }
    }
    return 0;
}

void ServicePhone::DoDTMFReceived(std::uint32_t line, const std::string& digits) {
    std::printf("line %u: DTMF received %s\n", line, digits.c_str());
    std::fflush(stdout);
}

void ServicePhone::DoDTMFSent(std::uint32_t line, const std::string& digits, std::uint32_t tag) {
    TCapiCF::DoDTMFSent(line, digits, tag);
    // One entry per report, not per digit; the dtmf step compares the number of entries with what
    // it expects.
    digitsSent.push_back(digits);
    std::printf("line %u: DTMF sent %s\n", line, digits.c_str());
    std::fflush(stdout);
}

void ServicePhone::DoSendQueueEmpty(TCapiLine&) {
    // The flag is shared by all lines: the line that ran empty is not recorded.
    queueEmptied = true;
}

void ServicePhone::DoMWIJournalChanged(int index) {
    // A negative index names no entry to print, and passing it to Get must be avoided.
    if (index >= 0) {
        std::printf("message waiting: ");
        const TMWIJournalRecord& entry = MWIJournal().Get(index);
        std::printf("%u message(s) for %s from %s\n", entry.MessageCount,
                    entry.FirstNumber.Digits.c_str(), entry.SecondNumber.Digits.c_str());
        std::fflush(stdout);
    }
}

void ServicePhone::PrintMWI() {
    if (MWIJournal().Count() == 0) {
        std::printf("no message-waiting indications\n");
    }
    for (int i = 0; i < MWIJournal().Count(); ++i) {
        const TMWIJournalRecord& entry = MWIJournal().Get(i);
        std::printf("message waiting: %u message(s) for %s from %s\n", entry.MessageCount,
                    entry.FirstNumber.Digits.c_str(), entry.SecondNumber.Digits.c_str());
    }
    std::fflush(stdout);
}

void ServicePhone::DoTrace(const std::string& text) {
    // Goes to standard error, apart from the step output on standard output. TraceWanted reports
    // the same flag.
    if (verbose) {
        std::cerr << cp1252ToUtf8(text) << "\n";
    }
}

int runServiceSteps(platform::MessageLoop& loop, ServicePhone& phone,
                    const std::vector<ServiceStep>& steps) {
    // From here on DoSyncStateChange prints; changes before this call stay silent unless the
    // caller set the flag itself.
    phone.printStates = true;
    StepRunner runner(loop, phone);
    for (const ServiceStep& step : steps) {
        if (!runner.run(step)) {
            std::cerr << "kvcall: the step \"" << step.name << "\" failed; the calls are cleared\n";
            // Uses the same runner, so its line numbers are reset too. The result is ignored
            // because the exit code is 1 in any case.
            runner.run({"hangup", ""});
            return 1;
        }
    }
    // Calls still up at this point are not cleared here; a script that wants them ended has to
    // finish with hangup.
    return 0;
}

}  // namespace kvcall
