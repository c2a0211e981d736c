// Bounded ends of the programs a test started: a program that does not end in time fails the
// test with the step that waited and what the program printed, and is killed, instead of
// holding the whole run until the test driver's time-out.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace korvane::testing {

// What endsWithin gives for a program that had to be killed.
inline constexpr int kDidNotEnd = -2;

// Reads what `child` prints (so that it never waits on a full pipe) until it ends, at most
// `timeoutMs`: its exit status as ChildProcess::wait gives it. Past the time the test fails
// naming `step` and the lines the program printed meanwhile (after those of `printedBefore`),
// the program is killed and the result is kDidNotEnd.
inline int endsWithin(ChildProcess& child, const std::string& step, int timeoutMs = 30000,
                      const std::vector<std::string>& printedBefore = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> printed;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto line = child.readLine(200)) {
            printed.push_back(std::move(*line));
        } else if (child.waitAtMost(20)) {
            return child.exitStatus();
        }
    }
    // A program that prints for ever shows its last lines; one that hangs, all it said.
    constexpr std::size_t kShownLines = 60;
    std::string text;
    std::vector<std::string> all = printedBefore;
    all.insert(all.end(), printed.begin(), printed.end());
    const std::size_t first = all.size() > kShownLines ? all.size() - kShownLines : 0;
    if (first > 0) {
        text += "  ... (" + std::to_string(first) + " lines before)\n";
    }
    for (std::size_t i = first; i < all.size(); ++i) {
        text += "  " + all[i] + "\n";
    }
    ADD_FAILURE() << step << ": the program (process " << child.pid() << ") did not end within "
                  << timeoutMs / 1000 << " s; killed. It printed:\n"
                  << (all.empty() ? std::string("  (nothing)\n") : text);
    child.signal(SIGKILL);
    child.waitAtMost(10000);
    return kDidNotEnd;
}

}  // namespace korvane::testing
