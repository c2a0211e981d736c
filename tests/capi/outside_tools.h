// Programs we did not write that the tests check against (sox, multimon-ng): whether one is
// installed, and running one for its output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvane::test {

inline bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns what it wrote to its standard output.
inline std::string runCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return output;
}

}  // namespace korvane::test
