// The environment of a program that a test starts: the test's own entries ("NAME=value"),
// then the inherited ones of other names. An inherited entry of a name the test sets is left
// out rather than passed on beside the test's: the C library reads the first of two entries
// of one name, but a shell keeps the last, and so would a program it starts.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace korvane::testing {

// `own` and the inherited entries whose names are neither in `own` nor in `dropped`.
inline std::vector<std::string> childEnvironment(const std::vector<std::string>& own,
                                                 const std::vector<std::string>& dropped = {}) {
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> names = dropped;
    std::transform(own.begin(), own.end(), std::back_inserter(names), nameOf);
    std::vector<std::string> entries = own;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::find(names.begin(), names.end(), nameOf(*e)) == names.end()) {
            entries.emplace_back(*e);
        }
    }
    return entries;
}

// The entries as the argument of exec or posix_spawn: pointers into `entries`, then null.
inline std::vector<char*> environmentPointers(std::vector<std::string>& entries) {
    std::vector<char*> pointers;
    for (auto& entry : entries) {
        pointers.push_back(entry.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace korvane::testing
