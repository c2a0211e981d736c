// kvcall steps for call forwarding and deflection: forwarding activated, deactivated and
// asked for, a ringing call deflected; the charge of every call (AOC-E) is printed when it
// ends.
#pragma once

#include <cstdint>
#include <string>

#include "tools/kvcall/completion_steps.h"

namespace kvcall {

// The lines of --help that list these steps.
extern const char* const kForwardingStepsHelp;

bool isForwardingStep(const std::string& name);
bool forwardingStepNeedsArgument(const std::string& name);
// Checks a step's argument; throws std::invalid_argument naming what is wrong.
void checkForwardingStep(const ServiceStep& step);
// Runs one of these steps; false when the network refused it or did not answer.
bool runForwardingStep(const ServiceStep& step, ServicePhone& phone, const StepWait& wait);

}  // namespace kvcall
