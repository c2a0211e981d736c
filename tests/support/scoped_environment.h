// Environment variables changed for one test and put back as they were when it ends, so
// that the tests of one binary do not depend on the order they run in: a folder variable
// left pointing into the removed temp folder of an earlier test fails every later one that
// saves a setting.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->value) {
                ::setenv(it->name.c_str(), it->value->c_str(), 1);
            } else {
                ::unsetenv(it->name.c_str());
            }
        }
    }

    void set(const std::string& name, const std::string& value) {
        keep(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        keep(name);
        ::unsetenv(name.c_str());
    }
    // Leaves the variable as it is now and restores this value at the end, whatever the test
    // sets meanwhile.
    void keep(const std::string& name) {
        for (const Saved& s : saved_) {
            if (s.name == name) {
                return;
            }
        }
        const char* value = ::getenv(name.c_str());
        saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }

  private:
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved_;
};

}  // namespace korvane::testing
