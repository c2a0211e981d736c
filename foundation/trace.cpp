#include "foundation/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "foundation/folders.h"
#include "foundation/path_tools.h"
#include "platform/base/never_destroyed.h"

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

// Opens `path` with `flags`, writes `data` whole and closes it; false on any failure.
bool writeFile(const std::string& path, int flags, const std::string& data) {
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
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
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(s.fileName).parent_path(), ec);
    s.enabled = !ec && writeFile(s.fileName, O_TRUNC, {});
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
        if (!writeFile(s.fileName, O_APPEND, text + "\r\n")) {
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
