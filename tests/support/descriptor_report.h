// What a program the telephone started was given: the stand-in of descriptor_report.cpp
// writes its descriptors into a file, read here. And a descriptor left inheritable on
// purpose, as the CAPI library leaves its connection to the server: a started program must
// not get it all the same.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace korvane::testing {

// The stand-in program (built beside the tests).
inline std::string descriptorReportProgram() {
    return KORVANE_DESCRIPTOR_REPORT;
}

// What the stand-in reported: its process id and its descriptors (number -> what it leads
// to).
struct DescriptorReport {
    pid_t pid = 0;
    std::map<int, std::string> descriptors;

    // The descriptors as text, for a failure's message.
    std::string describe() const {
        std::ostringstream text;
        for (const auto& [fd, target] : descriptors) {
            text << fd << " " << target << "; ";
        }
        return text.str();
    }
    // Only the standard three, each on /dev/null.
    bool onlyNullStandardDescriptors() const {
        return descriptors ==
               std::map<int, std::string>{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
    }
};

// The stand-in's report in `file`, once the file is there; nothing when it did not come
// within `timeoutMs`.
inline std::optional<DescriptorReport> reportedDescriptors(const std::filesystem::path& file,
                                                           int timeoutMs = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DescriptorReport report;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        if (blank == std::string::npos) {
            continue;
        }
        if (line.rfind("pid ", 0) == 0) {
            report.pid = static_cast<pid_t>(std::stol(line.substr(blank + 1)));
        } else {
            report.descriptors[std::stoi(line.substr(0, blank))] = line.substr(blank + 1);
        }
    }
    return report;
}

// Kills the stand-in that stayed (one the test started), when it still runs.
inline void endStandIn(const std::optional<DescriptorReport>& report) {
    if (report && report->pid > 0) {
        ::kill(report->pid, SIGKILL);
    }
}

// A pipe whose ends are inheritable (no close-on-exec), open while the object lives.
class InheritablePipe {
  public:
    InheritablePipe() {
        if (::pipe(ends_) != 0) {
            ends_[0] = ends_[1] = -1;
        }
    }
    ~InheritablePipe() {
        for (const int end : ends_) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    InheritablePipe(const InheritablePipe&) = delete;
    InheritablePipe& operator=(const InheritablePipe&) = delete;
    bool valid() const { return ends_[0] >= 0; }
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    // What /proc shows for it ("pipe:[1234]").
    std::string target() const {
        char text[256] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(ends_[0]);
        const ssize_t length = ::readlink(link.c_str(), text, sizeof text - 1);
        return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
    }

  private:
    int ends_[2] = {-1, -1};
};

}  // namespace korvane::testing
