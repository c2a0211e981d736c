// The children of this process that have ended but were not reaped (state Z in /proc).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvane::testing {

inline int DefunctChildren() {
    int defunct = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // "pid (name) S ppid ...": the name may hold blanks and parentheses.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent && state == 'Z' && parent == ::getpid()) {
            ++defunct;
        }
    }
    return defunct;
}

}  // namespace korvane::testing
