// One line of text for a command record: the switches it sets, in record order.
#pragma once

#include <string>

#include "daemon/command_options.h"

namespace korvane::tools {

// "H N=0301234 CFA=123,456 CFB=7 ..."; "-" for a record that sets nothing.
std::string describeCommand(const TDaemonCommandOptions& options);

}  // namespace korvane::tools
