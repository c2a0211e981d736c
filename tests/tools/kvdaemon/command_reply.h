// One command of kvdaemon --commands and its answer, for the tests that drive the telephone.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace korvane::testing {

// Writes `text` to the telephone and returns the reply lines (without "kvdaemon: "); the last
// begins with "ok" or "error" and the command. The telephone's other lines, passed over
// meanwhile, go to `printed` when given.
inline std::vector<std::string> commandReply(ChildProcess& telephone, const std::string& text,
                                             std::vector<std::string>* printed = nullptr) {
    telephone.writeLine(text);
    std::vector<std::string> reply;
    while (const auto line = telephone.readLine(30000)) {
        if (line->rfind("kvdaemon: ", 0) != 0) {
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
    ADD_FAILURE() << "no answer to \"" << text << "\"";
    return reply;
}

}  // namespace korvane::testing
