/*
 * Sends call forwarding and deflection requests to the network and prints how each one turned out.
 * A step's argument is split into words, checked by checkForwardingStep, and later split again by
 * runForwardingStep, which picks the function for that step. Each function sends a request, gets a
 * handle for it, and runs the loop until an answer with that handle is in forwardingAnswers. The
 * result handlers of ServicePhone at the end put the answers there, so the two halves meet only in
 * that map. The check has to come before the run, because the step functions index the words
 * without looking at their number.
 */
#include "tools/kvcall/forwarding_steps.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "capi/coding/facility.h"
#include "capi/coding/q931.h"
#include "capi/suppl_texts.h"
#include "foundation/text.h"

namespace kvcall {

using namespace korvane;

const char* const kForwardingStepsHelp =
    R"(Steps for call forwarding and deflection (the charge of a call is printed when it ends):
  forward TYPE NUMBER [MSN]  forward the calls to MSN (default: every number of the line)
                    to NUMBER; TYPE is unconditional, busy or no-reply
  unforward TYPE [MSN]  end that forwarding
  forwardings [TYPE]  print the active forwardings of that type (default unconditional)
  deflect NUMBER    wait for an incoming call and deflect it, ringing, to NUMBER
)";

namespace {

// This bounds only the wait for a call to deflect, one minute; the wait for an answer from the
// network uses kStepTimeoutMs.
constexpr Millis kIncomingWaitMs = 60000;

// One table serves both directions, so procedureOf and procedureName cannot disagree about a word
// and its value.
const std::vector<std::pair<const char*, std::uint16_t>>& procedures() {
    static const std::vector<std::pair<const char*, std::uint16_t>> table = {
        {"unconditional", 0}, {"busy", 1}, {"no-reply", 2}};
    return table;
}

// Splits at runs of white space, so doubled or trailing blanks give no empty words, and a blank
// text gives an empty vector.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// The match is exact, including case: "busy" gives 1, "Busy" throws. The message lists the words
// by hand, so a new table entry has to be added there too.
std::uint16_t procedureOf(const std::string& name) {
    for (const auto& [text, value] : procedures()) {
        if (name == text) {
            return value;
        }
    }
    throw std::invalid_argument("\"" + name +
                                "\" is no kind of forwarding (unconditional, busy, no-reply)");
}

// Also used for values that come back in an interrogation's entries, so a value outside the table
// gives "?" and not an exception.
const char* procedureName(std::uint16_t procedure) {
    for (const auto& [text, value] : procedures()) {
        if (value == procedure) {
            return text;
        }
    }
    return "?";
}

// Plan 1 is ISDN/telephony. Empty digits are allowed here: forward and unforward pass them on when
// no MSN was given, meaning every number of the line.
TCapiPartyNumber partyNumber(const std::string& digits) {
    TCapiPartyNumber n;
    n.NumberingPlan = 1;
    n.Digits = digits;
    return n;
}

bool isNumber(const std::string& text) {
    return !text.empty() && text.size() <= 25 &&
           text.find_first_not_of("0123456789*#+") == std::string::npos;
}

// Waits for the network's answer to the request `handle`; false, with the network's reason,
// when it refused the request or did not answer.
bool awaitAnswer(ServicePhone& phone, const StepWait& wait, std::uint32_t handle,
                 const char* what) {
    // The handlers fill the map while the wait runs the loop. The test uses count() because
    // operator[] would create the entry and so end the wait at once. On a timeout the wait has
    // already printed its message, so none is added here.
    if (!wait([&] { return phone.forwardingAnswers.count(handle) != 0; }, "the network's answer",
              kStepTimeoutMs)) {
        return false;
    }
    // The entry stays in the map after this function returns, which is how forwardings can read
    // the list from the same answer.
    const TCapiSupplServiceRecord& r = phone.forwardingAnswers[handle];
    if (r.Info == 0) {
        return true;
    }
    // A Facility element names the ROSE outcome; a CAPI indication only its info value.
    const std::string why =
        r.Extended.Present ? ResultText(r.Extended) : phone.SupplServiceErrorText(r.Info);
    std::cerr << "kvcall: the network refused the " << what << ": " << cp1252ToUtf8(why) << "\n";
    return false;
}

// The words are TYPE NUMBER [MSN], but the request takes the served number before the target. For
// "busy 200 55" it asks for procedure 1, served number 55, forwarded to 200.
bool forward(const std::vector<std::string>& args, ServicePhone& phone, const StepWait& wait) {
    std::uint32_t handle = 0;
    const std::string served = args.size() > 2 ? args[2] : "";
    if (!phone.CheckOperation(phone.CFActivate(phone.GetControllerLine(1), handle, 0,
                                               partyNumber(served), partyNumber(args[1]), {}, 0,
                                               procedureOf(args[0])))) {
        return false;
    }
    // Reached only when the request was accepted, for otherwise no answer with this handle could
    // be expected and the wait would just run out.
    if (!awaitAnswer(phone, wait, handle, "forwarding")) {
        return false;
    }
    std::printf("forwarding %s of %s to %s activated\n", args[0].c_str(),
                served.empty() ? "every number" : served.c_str(), args[1].c_str());
    return true;
}

bool unforward(const std::vector<std::string>& args, ServicePhone& phone, const StepWait& wait) {
    std::uint32_t handle = 0;
    // The MSN is the second word here, not the third as in forward, since ending a forwarding
    // needs no target number.
    const std::string served = args.size() > 1 ? args[1] : "";
    if (!phone.CheckOperation(phone.CFDeactivate(phone.GetControllerLine(1), handle, 0,
                                                 partyNumber(served), 0, procedureOf(args[0])))) {
        return false;
    }
    if (!awaitAnswer(phone, wait, handle, "deactivation")) {
        return false;
    }
    std::printf("forwarding %s of %s deactivated\n", args[0].c_str(),
                served.empty() ? "every number" : served.c_str());
    return true;
}

// An answer with no entries is still a success: it prints that nothing is active and returns true.
// False is left for a request that failed, was refused or got no answer.
bool forwardings(const std::vector<std::string>& args, ServicePhone& phone, const StepWait& wait) {
    std::uint32_t handle = 0;
    const std::uint16_t procedure = procedureOf(args.empty() ? "unconditional" : args[0]);
    if (!phone.CheckOperation(
            phone.CFInterrogateParams(phone.GetControllerLine(1), handle, 0, {}, 0, procedure))) {
        return false;
    }
    if (!awaitAnswer(phone, wait, handle, "interrogation")) {
        return false;
    }
    const TCapiSupplServiceRecord& r = phone.forwardingAnswers[handle];
    if (r.InterrogateCount == 0) {
        std::printf("no %s forwarding is active\n", procedureName(procedure));
    }
    for (int i = 0; i < r.InterrogateCount; ++i) {
        const TCapiInterrogateEntry& e = r.InterrogateEntries[static_cast<std::size_t>(i)];
        // The type printed is the entry's own, not the one asked for, and an empty served number
        // is shown as every number of the line.
        std::printf(
            "forwarding %s of %s to %s\n", procedureName(e.Procedure),
            e.ServedUserNumber.Digits.empty() ? "every number" : e.ServedUserNumber.Digits.c_str(),
            e.ForwardedToNumber.Digits.c_str());
    }
    return true;
}

bool deflect(const std::string& number, ServicePhone& phone, const StepWait& wait) {
    std::printf("waiting for a call\n");
    // The wait can last a minute, so the line is flushed now; with stdout going to a pipe or file
    // it would otherwise sit in the buffer.
    std::fflush(stdout);
    if (!wait([&] { return phone.RingingCallLine() != 0; }, "an incoming call", kIncomingWaitMs)) {
        return false;
    }
    // The line is looked up once and kept, because the final message still has to name it when the
    // call may no longer be ringing.
    const std::uint32_t line = phone.RingingCallLine();
    std::uint32_t handle = 0;
    if (!phone.CheckOperation(phone.CallDeflection(line, handle, 0, {}, partyNumber(number), 1)) ||
        !awaitAnswer(phone, wait, handle, "deflection")) {
        return false;
    }
    std::printf("line %u: call deflected to %s\n", line, number.c_str());
    return true;
}

}  // namespace

bool isForwardingStep(const std::string& name) {
    return name == "forward" || name == "unforward" || name == "forwardings" || name == "deflect";
}

// The step forwardings is left out because its TYPE may be omitted.
bool forwardingStepNeedsArgument(const std::string& name) {
    return name == "forward" || name == "unforward" || name == "deflect";
}

// A name that is not a forwarding step passes without an exception, so the check can be applied to
// a step of any kind.
void checkForwardingStep(const ServiceStep& step) {
    if (!isForwardingStep(step.name)) {
        return;
    }
    const std::vector<std::string> args = words(step.argument);
    // The allowed word counts are 2 to 3 for forward, 1 to 2 for unforward, 0 to 1 for forwardings
    // and exactly 1 for deflect. "forward busy" has one word, fewer than 2, and throws.
    const std::size_t least = step.name == "forward" ? 2 : step.name == "forwardings" ? 0 : 1;
    const std::size_t most = step.name == "forward" ? 3 : step.name == "unforward" ? 2 : 1;
    if (args.size() < least || args.size() > most) {
        throw std::invalid_argument(step.name + ": \"" + step.argument + "\" is not " +
                                    (step.name == "forward"       ? "TYPE NUMBER [MSN]"
                                     : step.name == "unforward"   ? "TYPE [MSN]"
                                     : step.name == "forwardings" ? "[TYPE]"
                                                                  : "NUMBER"));
    }
    // Handled apart because its only word is a number; the code below takes the first word as a
    // TYPE.
    if (step.name == "deflect") {
        if (!isNumber(args[0])) {
            throw std::invalid_argument("deflect: \"" + args[0] + "\" is not a number");
        }
        return;
    }
    if (!args.empty()) {
        // Called only for its exception on an unknown type; the value is looked up again when the
        // step runs.
        procedureOf(args[0]);
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!isNumber(args[i])) {
            throw std::invalid_argument(step.name + ": \"" + args[i] + "\" is not a number");
        }
    }
}

// A name other than the first three runs as a deflection and reads args[0], so the caller must
// have tested the name with isForwardingStep and the argument with checkForwardingStep.
bool runForwardingStep(const ServiceStep& step, ServicePhone& phone, const StepWait& wait) {
    const std::vector<std::string> args = words(step.argument);
    bool done = false;
    if (step.name == "forward") {
        done = forward(args, phone, wait);
    } else if (step.name == "unforward") {
        done = unforward(args, phone, wait);
    } else if (step.name == "forwardings") {
        done = forwardings(args, phone, wait);
    } else {
        done = deflect(args[0], phone, wait);
    }
    std::fflush(stdout);
    return done;
}

// --- what the phone reports ----------------------------------------------------------------------

void ServicePhone::noteForwardingAnswer(const TCapiSupplServiceRecord& result) {
    // Storing the answer is what ends the wait in awaitAnswer. Refusals are stored as well, with a
    // nonzero Info; without them a refused request would look like one that got no answer.
    forwardingAnswers[result.Handle] = result;
}

// As in the three handlers below, the base class handles the result first, and only then is it
// recorded for the waiting step.
void ServicePhone::DoCFActivateResult(std::uint32_t line, const TCapiSupplServiceRecord& r) {
    TCapiCF::DoCFActivateResult(line, r);
    noteForwardingAnswer(r);
}

void ServicePhone::DoCFDeactivateResult(std::uint32_t line, const TCapiSupplServiceRecord& r) {
    TCapiCF::DoCFDeactivateResult(line, r);
    noteForwardingAnswer(r);
}

void ServicePhone::DoCFInterrogateParamsResult(std::uint32_t line,
                                               const TCapiSupplServiceRecord& r) {
    TCapiCF::DoCFInterrogateParamsResult(line, r);
    noteForwardingAnswer(r);
}

void ServicePhone::DoCallDeflectionResult(std::uint32_t line, const TCapiSupplServiceRecord& r) {
    TCapiCF::DoCallDeflectionResult(line, r);
    noteForwardingAnswer(r);
}

void ServicePhone::DoInfoInd(TCapiLine& line, std::uint16_t infoNumber, TCapiMessageRecord& record,
                             CapiStructRef element) {
    TCapiCF::DoInfoInd(line, infoNumber, record, element);
    // Notification indicator (its struct: length, then the description octet) "call is
    // diverting".
    if (infoNumber == kQ931NotificationIndicator && element.size() > 1 &&
        (element[1] & 0x7F) == 0x7B) {
        // The size test above protects the read of octet 1, and the mask drops its extension bit:
        // both 0xFB and 0x7B count as "call is diverting".
        std::printf("line %u: the call is diverted\n", line.LineNumber);
        std::fflush(stdout);
    }
}

void ServicePhone::DoAOCE(TCapiLine& line, const TCapiAOCERecord& charge) {
    TCapiCF::DoAOCE(line, charge);
    // Tested before the amounts, so that a free call is not printed as a sum or as a number of
    // units.
    if (charge.BillingId == -1) {
        std::printf("line %u: charge at the end of the call: free of charge\n", line.LineNumber);
    } else if (charge.IsCurrency) {
        std::printf("line %u: charge at the end of the call: %s\n", line.LineNumber,
                    AOCECurrencyText(charge).c_str());
    } else {
        std::printf("line %u: charge at the end of the call: %lld units\n", line.LineNumber,
                    static_cast<long long>(charge.Units));
    }
    std::fflush(stdout);
}

}  // namespace kvcall
