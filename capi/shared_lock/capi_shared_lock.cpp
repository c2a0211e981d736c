/*
 * Checks the CAPI library's locks and words what is wrong with them as advice to the user.
 * findCapiSharedLockProblem first has stale locks given back, then probes the locks and packs the
 * findings, the shared memory files and the time limit into a CapiSharedLockProblem. Its text()
 * writes a line per finding, then one rm command for all the files, a hint on who can run it where
 * needed, and the restart advice. capiSharedLockProblem is the short form that yields only the
 * English text.
 */
#include "capi/shared_lock/capi_shared_lock.h"

#include <semaphore.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "capi/shared_lock/capi_lock_recovery.h"

namespace korvane {
namespace {

constexpr const char* kSemaphoreName = "CAPI20_shared_sem.";
constexpr const char* kSharedMemoryName = "CAPI20_shared_memory.";

// "1.5" in English, "1,5" in German.
std::string seconds(std::chrono::milliseconds limit, bool english) {
    // Rounded to tenths of a second: 1500 ms gives (1500 + 50) / 100 = 15, so "1.5"; 2000 ms gives
    // 20, whose zero tenth is dropped to leave "2".
    const auto tenths = (limit.count() + 50) / 100;
    return std::to_string(tenths / 10) +
           (tenths % 10 != 0 ? (english ? "." : ",") + std::to_string(tenths % 10) : "");
}

// What is wrong with the lock, after its name.
std::string whatIsWrong(const platform::SemaphoreProbeFinding& finding,
                        std::chrono::milliseconds limit, bool english) {
    using Kind = platform::SemaphoreProbeFinding::Kind;
    switch (finding.kind) {
        case Kind::Stuck:
            return english ? "stayed taken for " + seconds(limit, true) +
                                 " s: a CAPI program probably ended while it held the lock, and "
                                 "every program that loads the library would wait for it forever."
                           : "blieb " + seconds(limit, false) +
                                 " s lang belegt: wahrscheinlich wurde ein CAPI-Programm beendet, "
                                 "während es die Sperre hielt, und jedes Programm, das die "
                                 "Bibliothek lädt, würde für immer auf sie warten.";
        case Kind::CannotOpen:
            return (english ? "cannot be opened: " : "lässt sich nicht öffnen: ") +
                   std::string(std::strerror(finding.error)) + ".";
        case Kind::NotAFile:
            return english ? "is not a regular file." : "ist keine gewöhnliche Datei.";
        case Kind::WrongSize:
            return (english ? "has " : "hat ") + std::to_string(finding.size) +
                   (english ? " bytes, a semaphore has " : " Bytes, ein Semaphor hat ") +
                   std::to_string(sizeof(sem_t)) + ".";
        case Kind::CannotMap:
            return (english ? "cannot be mapped: " : "lässt sich nicht einblenden: ") +
                   std::string(std::strerror(finding.error)) + ".";
    }
    // A kind without a case above adds nothing, so the message then ends after the lock's path.
    return {};
}

}  // namespace

std::string CapiSharedLockProblem::text(bool english) const {
    const auto say = [english](const char* german, const char* inEnglish) {
        return std::string(english ? inEnglish : german);
    };
    std::string out;
    std::set<uid_t> owners;
    std::vector<std::string> files;
    for (const auto& finding : findings) {
        if (!out.empty()) {
            out += "\n";
        }
        out += say("Die Sperre der CAPI-Bibliothek ", "The CAPI library's lock ") + finding.path +
               " " + whatIsWrong(finding, limit, english);
        // A set, so that an owner of several locks is named only once below.
        owners.insert(finding.owner);
        files.push_back(finding.path);
    }
    // The shared memory files follow the locks in the rm command, but their owners do not enter
    // the hint below.
    files.insert(files.end(), sharedMemory.begin(), sharedMemory.end());
    out +=
        say("\nAbhilfe: Beenden Sie alle CAPI-Programme (das Telefon, kvcall, isdnsim) und "
            "löschen Sie dann die Sperre und den gemeinsamen Speicher der Bibliothek:\n    rm",
            "\nTo recover, end every CAPI program (the telephone, kvcall, isdnsim), then "
            "remove the lock and the library's shared memory:\n    rm");
    for (const auto& file : files) {
        out += " " + file;
    }
    // The hint is left out only if all the locks found have one owner and that is the effective
    // user; locks of two users bring it even when one of them is the current user.
    const bool ownFiles = owners.size() == 1 && *owners.begin() == ::geteuid();
    if (!ownFiles) {
        std::string names;
        for (const uid_t owner : owners) {
            names += (names.empty() ? "" : ", ") + platform::userName(owner);
        }
        out += say("\n(als root oder als ihr Besitzer: ", "\n(as root or as their owner: ") +
               names + ")";
    }
    out += say("\nEin Neustart des Computers entfernt sie ebenfalls.",
               "\nRestarting the computer clears them as well.");
    return out;
}

std::optional<CapiSharedLockProblem> findCapiSharedLockProblem(
    std::chrono::milliseconds limit, const std::string& folder,
    std::vector<std::string>* givenBack) {
    // Done before the probe, so that a lock whose holder is gone can be given back instead of
    // being waited for and reported as stuck.
    const std::vector<std::string> stale = giveBackStaleCapiLocks(folder);
    // Filled in even when no problem is found afterwards, so the caller can still say what was
    // given back; entries already in the vector stay.
    if (givenBack != nullptr) {
        givenBack->insert(givenBack->end(), stale.begin(), stale.end());
    }
    auto findings = platform::probeSemaphores(folder, kSemaphoreName, limit);
    if (findings.empty()) {
        return std::nullopt;
    }
    return CapiSharedLockProblem{std::move(findings),
                                 platform::filesStartingWith(folder, kSharedMemoryName), limit};
}

// An empty string means that no problem was found. Locks given back on the way go unmentioned, as
// no list is passed for them.
std::string capiSharedLockProblem(std::chrono::milliseconds limit, const std::string& folder) {
    const auto problem = findCapiSharedLockProblem(limit, folder);
    return problem ? problem->text(true) : std::string();
}

}  // namespace korvane
