// Runs the headless telephone (build/bin/kvdaemon) once to its end, in the environment a test
// gives it, for the tests of its command line and its start.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace korvane::testing {

// kvdaemon with `switches` (as written on a command line), its environment the entries
// "NAME=value" of `environment`; the result holds its exit status and what it wrote to
// standard output and standard error.
inline CommandOutput runKvdaemon(const std::vector<std::string>& environment,
                                 const std::string& switches) {
    std::string command = "env ";
    for (const auto& entry : environment) {
        command += "'" + entry + "' ";
    }
    return runCommand(command + "'" + KORVANE_BIN_DIR + "/kvdaemon' " + switches + " 2>&1");
}

}  // namespace korvane::testing
