// Runs a command line through the shell, for tests of the command-line tools.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace korvane::testing {

struct CommandOutput {
    std::string text;  // standard output
    int status;        // exit status; -1 when the command did not exit normally
};

// `command` is the test's own fixed text; quote what it embeds.
inline CommandOutput runCommand(const std::string& command) {
    CommandOutput result{{}, -1};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.text.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace korvane::testing
