#include "capi/shared_lock/capi_shared_lock.h"

#include <unistd.h>

#include <set>

namespace korvane {
namespace {

constexpr const char* kSemaphoreName = "CAPI20_shared_sem.";
constexpr const char* kSharedMemoryName = "CAPI20_shared_memory.";

std::string seconds(std::chrono::milliseconds limit) {
    const auto tenths = (limit.count() + 50) / 100;
    return std::to_string(tenths / 10) +
           (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "");
}

}  // namespace

std::string capiSharedLockProblem(std::chrono::milliseconds limit, const std::string& folder) {
    const auto findings = platform::probeSemaphores(folder, kSemaphoreName, limit);
    if (findings.empty()) {
        return {};
    }
    std::string text;
    std::set<uid_t> owners;
    std::vector<std::string> files;
    for (const auto& finding : findings) {
        if (!text.empty()) {
            text += "\n";
        }
        if (finding.kind == platform::SemaphoreProbeFinding::Kind::Stuck) {
            text += "the CAPI library's lock " + finding.path + " stayed taken for " +
                    seconds(limit) +
                    " s: a CAPI program probably ended while it held the lock, and every "
                    "program that loads the library would wait for it forever.";
        } else {
            text += "the CAPI library's lock " + finding.path + " " + finding.detail + ".";
        }
        owners.insert(finding.owner);
        files.push_back(finding.path);
    }
    for (const auto& memory : platform::filesStartingWith(folder, kSharedMemoryName)) {
        files.push_back(memory);
    }
    text +=
        "\nTo recover, end every CAPI program (the telephone, kvcall, isdnsim), then remove "
        "the lock and the library's shared memory:\n    rm";
    for (const auto& file : files) {
        text += " " + file;
    }
    const bool ownFiles = owners.size() == 1 && *owners.begin() == ::geteuid();
    if (!ownFiles) {
        std::string names;
        for (const uid_t owner : owners) {
            names += (names.empty() ? "" : ", ") + platform::userName(owner);
        }
        text += "\n(as root or as their owner: " + names + ")";
    }
    text += "\nRestarting the computer clears them as well.";
    return text;
}

}  // namespace korvane
