/*
 * Goes through the CAPI locks in a folder and gives back those with the value 0 that no other
 * process can be holding. For each one it collects the files whose mapping would reveal a user and
 * hands a check on them to the semaphore helper, whose result decides whether the lock is listed
 * as given back. The second function turns such a list into a message.
 */
#include "capi/shared_lock/capi_lock_recovery.h"

#include <unistd.h>

#include "platform/base/file_mappers.h"

namespace korvane {

namespace {
constexpr const char* kSemaphorePrefix = "sem.CAPI20_shared_sem.";
constexpr const char* kSharedMemoryPrefix = "CAPI20_shared_memory.";
}  // namespace

std::vector<std::string> giveBackStaleCapiLocks(const std::string& folder) {
    std::vector<std::string> givenBack;
    for (const std::string& lock : platform::filesStartingWith(folder, kSemaphorePrefix)) {
        if (platform::semaphoreValue(lock) != 0) {
            continue;  // free, or no semaphore at all: the probe says what is wrong with it
        }
        // The shared memory files count too, so a process that maps only those also keeps the lock
        // from being given back.
        std::vector<std::string> files = platform::filesStartingWith(folder, kSharedMemoryPrefix);
        files.push_back(lock);
        // This process is left out by its own id. An incomplete list counts as "in use", since a
        // process that could not be seen might hold the lock.
        const auto nobodyHoldsIt = [&] {
            const platform::FileMappers users = platform::processesMapping(files, ::getpid());
            return users.complete && users.processes.empty();
        };
        if (platform::giveBackStaleSemaphore(lock, nobodyHoldsIt)) {
            givenBack.push_back(lock);
        }
    }
    return givenBack;
}

std::string capiLocksGivenBackText(const std::vector<std::string>& files, bool english) {
    std::string names;
    for (const std::string& file : files) {
        names += (names.empty() ? "" : ", ") + file;
    }
    return english ? "The CAPI library's lock " + names +
                         " was taken although no running program uses the library: a CAPI "
                         "program that ended had not given it back. It was given back, and "
                         "Korvane goes on."
                   : "Die Sperre der CAPI-Bibliothek " + names +
                         " war belegt, obwohl kein laufendes Programm die Bibliothek verwendet: "
                         "ein beendetes CAPI-Programm hatte sie nicht freigegeben. Sie wurde "
                         "freigegeben, und Korvane macht weiter.";
}

}  // namespace korvane
