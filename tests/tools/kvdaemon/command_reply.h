// One command of kvdaemon --commands and its answer, for the tests that drive the telephone.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace korvane::testing {

// Writes `text` to the telephone and returns the reply lines (without "kvdaemon: "); the last
// begins with "ok" or "error" and the command. The telephone's other lines, passed over
// meanwhile, go to `printed` when given. The answer is waited for 30 s in all, also while the
// telephone keeps printing other lines.
inline std::vector<std::string> commandReply(ChildProcess& telephone, const std::string& text,
                                             std::vector<std::string>* printed = nullptr) {
    telephone.writeLine(text);
    std::vector<std::string> reply;
    std::vector<std::string> others;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = telephone.readLine(1000);
        if (!line) {
            if (telephone.waitAtMost(20)) {
                break;  // it ended
            }
            continue;
        }
        if (line->rfind("kvdaemon: ", 0) != 0) {
            others.push_back(*line);
            if (printed != nullptr) {
                printed->push_back(*line);
            }
            continue;
        }
        reply.push_back(line->substr(10));
        if (reply.back().rfind("ok " + text, 0) == 0 ||
            reply.back().rfind("error " + text, 0) == 0) {
            return reply;
        }
    }
    std::string said;
    for (const std::string& line : reply) {
        said += "  kvdaemon: " + line + "\n";
    }
    constexpr std::size_t kShownLines = 20;
    for (std::size_t i = others.size() > kShownLines ? others.size() - kShownLines : 0;
         i < others.size(); ++i) {
        said += "  " + others[i] + "\n";
    }
    ADD_FAILURE() << "no answer to \"" << text << "\" within 30 s; the telephone printed:\n"
                  << (said.empty() ? std::string("  (nothing)\n") : said);
    return reply;
}

}  // namespace korvane::testing
