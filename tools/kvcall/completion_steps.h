// kvcall steps for completion of calls to busy subscriber and on no reply (CCBS/CCNR): a call
// attempt that may fail, the journal of the network's offers, activating and deactivating an
// entry, and answering the network's recall.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/clock.h"
#include "tools/kvcall/service_steps.h"

namespace kvcall {

// The lines of --help that list these steps.
extern const char* const kCompletionStepsHelp;

bool isCompletionStep(const std::string& name);
bool completionStepNeedsArgument(const std::string& name);
// Checks a step's argument; throws std::invalid_argument naming what is wrong.
void checkCompletionStep(const ServiceStep& step);

// Runs the loop until `done`, at most `timeoutMs`; says what did not happen when it times out.
using StepWait =
    std::function<bool(const std::function<bool()>& done, const char* what, korvane::Millis)>;

// Runs one of these steps; `current` is the steps' current call (a recall that is answered,
// or an attempt that connected, becomes it). False when the step did not do what it asks.
bool runCompletionStep(const ServiceStep& step, ServicePhone& phone, const StepWait& wait,
                       std::uint32_t& current);

}  // namespace kvcall
