#include "foundation/trace.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "foundation/folders.h"
#include "foundation/path_tools.h"
#include "platform/base/atomic_file.h"
#include "platform/base/never_destroyed.h"
#include "platform/base/regular_file.h"
#include "platform/base/set_aside.h"

namespace korvane {
namespace {

struct TraceState {
    std::mutex mutex;
    // Written under the mutex; read without it, as the CAPI engine asks once per message.
    std::atomic<bool> enabled{false};
    bool failed = false;
    std::string fileName;
    TDebugHook hook;
};

// The one trace of the process; never destroyed, as threads may still trace while the
// process ends.
TraceState& state() {
    static NeverDestroyed<TraceState> instance;
    return instance.get();
}

// Writes `data` whole to the trace file (emptied first, or appended to) and closes it; false
// on any failure. The trace holds numbers and names of calls: readable by its owner only,
// and never a FIFO or a device in its place, which would hold the program up.
bool writeFile(const std::string& path, platform::WriteMode mode, const std::string& data) {
    platform::UniqueFd fd;
    if (!platform::openRegularFileForWriting(path, mode, 0600, fd).ok()) {
        return false;
    }
    return platform::writeAllTo(fd.get(), data) && ::close(fd.release()) == 0;
}

}  // namespace

std::string GetDebugFileName() {
    return AppendPath(userDataDir(), "debug.txt");
}

void StartDebug() {
    TraceState& s = state();
    std::lock_guard guard(s.mutex);
    s.failed = false;
    s.fileName = GetDebugFileName();
    // A link in the trace's place is never emptied or written through: it is set aside, and
    // the trace starts in a file of its own, saying so.
    std::filesystem::path aside;
    std::string first;
    if (platform::moveLinkAside(s.fileName, aside).ok() && !aside.empty()) {
        first = "Trace:Link \"" + s.fileName + "\" was a symbolic link; it is kept as \"" +
                aside.string() + "\", and its target is left as it is\r\n";
    }
    s.enabled = platform::createFolders(std::filesystem::path(s.fileName).parent_path()).ok() &&
                writeFile(s.fileName, platform::WriteMode::Truncate, first);
}

void DebugWrite(const std::string& text) {
    TraceState& s = state();
    TDebugHook hook;
    {
        std::lock_guard guard(s.mutex);
        if (!s.enabled || s.failed) {
            return;
        }
        s.fileName = GetDebugFileName();
        if (!writeFile(s.fileName, platform::WriteMode::Append, text + "\r\n")) {
            s.failed = true;
            s.fileName.clear();
            return;
        }
        hook = s.hook;
    }
    if (hook) {
        hook(text);
    }
}

bool DebugEnabled() {
    return state().enabled.load(std::memory_order_relaxed);
}

std::string DebugFileName() {
    std::lock_guard guard(state().mutex);
    return state().fileName;
}

void SetDebugHook(TDebugHook hook) {
    std::lock_guard guard(state().mutex);
    state().hook = std::move(hook);
}

void CallDebugHook(const std::string& text) {
    TDebugHook hook;
    {
        std::lock_guard guard(state().mutex);
        hook = state().hook;
    }
    if (hook) {
        hook(text);
    }
}

void ClearDebugHook() {
    SetDebugHook(nullptr);
}

void StopDebug() {
    std::lock_guard guard(state().mutex);
    state().enabled = false;
    state().failed = false;
    state().fileName.clear();
}

}  // namespace korvane
