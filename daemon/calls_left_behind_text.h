// What the user is told of a file of the calls that were up at a kill that a start could not
// take as it stands, in the program's language.
#pragma once

#include <string>

#include "daemon/calls_in_progress.h"

namespace korvane {

std::string CallsLeftBehindText(const TCallsFileProblem& problem, bool english);

}  // namespace korvane
