#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/never_destroyed.h"
#include "platform/base/regular_file.h"
#include "platform/base/thread_start.h"

namespace korvane::platform {
namespace {

// The watcher of every save (watchEverySave): set by a program's test switch, empty otherwise.
struct EverySaveWatcher {
    std::mutex mutex;
    SaveStepWatcher watcher;
};

// Never destroyed: the saves at the process's end ask it too.
EverySaveWatcher& everySaveWatcher() {
    static NeverDestroyed<EverySaveWatcher> instance;
    return instance.get();
}

void tellEverySaveWatcher(SaveStep step, const std::filesystem::path& target) {
    auto& shared = everySaveWatcher();
    SaveStepWatcher watcher;
    {
        std::lock_guard lock(shared.mutex);
        watcher = shared.watcher;
    }
    if (watcher)
        watcher(step, target);
}

constexpr std::string_view kTempInfix = ".tmp.";

// A streamed save asks the disk to start writing after this many bytes.
constexpr off_t kWritebackStep = 1024 * 1024;

// The texts are put together by appending (GCC 12 warns falsely about a literal + string).
std::string quoted(const std::filesystem::path& path) {
    std::string text = "\"";
    text += path.string();
    text += '"';
    return text;
}

IoResult tooLarge(const std::filesystem::path& path, long long size, std::size_t maxBytes) {
    std::string text = quoted(path);
    text += " holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
            " allowed";
    return {EFBIG, std::move(text)};
}

IoResult grewTooLarge(const std::filesystem::path& path, std::size_t maxBytes) {
    std::string text = quoted(path);
    text += " grew beyond the " + std::to_string(maxBytes) + " bytes allowed";
    return {EFBIG, std::move(text), IoStep::TooLarge, path.string()};
}

// Closes a descriptor when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the result (a delayed write error shows up here).
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

  private:
    int fd_;
};

// The descriptor's file is the one that `path` names now.
bool namesSameFile(const std::filesystem::path& path, int fd) {
    struct stat byName {};
    struct stat byFd {};
    return ::stat(path.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// Creates "<path>.tmp.XXXXXX" for writing, and holds an exclusive lock on it through a second
// descriptor, which the writer keeps until the rename: a temp file that nobody holds locked
// was left by a save that died (removeStaleTempFiles). Should a cleaner have removed the file
// between its creation and the lock, another one is made.
IoResult createLockedTempFile(const std::filesystem::path& path, Fd& fd, Fd& inUse,
                              std::filesystem::path& temp) {
    for (;;) {
        std::string pattern = path.string() + std::string(kTempInfix) + "XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        Fd created(::mkostemp(name.data(), O_CLOEXEC));
        if (created.get() < 0)
            return ioFailure(errno, "cannot create a temp file for", path);
        temp = std::filesystem::path(name.data());
        Fd lock(::open(name.data(), O_RDONLY | O_CLOEXEC));
        if (lock.get() < 0) {
            if (errno == ENOENT)
                continue;
            const IoResult failed = ioFailure(errno, "cannot open", temp);
            ::unlink(name.data());
            return failed;
        }
        while (::flock(lock.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                const IoResult failed = ioFailure(errno, "cannot lock", temp);
                ::unlink(name.data());
                return failed;
            }
        }
        if (!namesSameFile(temp, lock.get()))
            continue;  // removed as stale before the lock was taken
        fd = std::move(created);
        inUse = std::move(lock);
        return {};
    }
}

// Closes the last descriptor of a replaced file on a thread of its own: the file system gives
// back a large file's storage at that close, which takes milliseconds that the saving thread
// (a window's) need not wait for. Without a thread, the descriptor is closed here.
void closeOffThread(Fd replaced) {
    if (replaced.get() < 0)
        return;
    try {
        startThread([held = std::move(replaced)]() mutable { held.close(); }).detach();
    } catch (const std::system_error&) {
    }
}

void syncFolder(const std::filesystem::path& folder) {
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

}  // namespace

namespace {

// Reads the file into a buffer sized from the file, so that the bytes land in their final
// place: no growing in steps, no copies. One byte more than the file's size lets the read
// that meets the end find room; a file that grows meanwhile is read on to its new end.
template <class Buffer>
IoResult readWholeFileInto(const std::filesystem::path& path, std::size_t maxBytes, Buffer& out,
                           struct stat* identity) {
    out.clear();
    UniqueFd fd;
    struct stat st {};
    if (IoResult opened = openRegularFile(path, fd, &st); !opened.ok())
        return opened;
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        return tooLarge(path, st.st_size, maxBytes);
    }
    Buffer data;
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > maxBytes) {
                return grewTooLarge(path, maxBytes);
            }
            data.resize(std::min(filled * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ioFailure(errno, "cannot read", path);
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxBytes) {
        return grewTooLarge(path, maxBytes);
    }
    if (identity != nullptr && ::fstat(fd.get(), identity) != 0)
        return ioFailure(errno, "cannot examine", path);
    data.resize(filled);
    out = std::move(data);
    return {};
}

}  // namespace

FileInPieces::~FileInPieces() {
    if (fd_ >= 0)
        ::close(fd_);
}

IoResult FileInPieces::open(const std::filesystem::path& path, std::size_t maxBytes) {
    path_ = path;
    maxBytes_ = maxBytes;
    UniqueFd fd;
    struct stat st {};
    if (IoResult opened = openRegularFile(path, fd, &st); !opened.ok())
        return opened;
    fd_ = fd.release();
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        return tooLarge(path, st.st_size, maxBytes);
    }
    sizeAtOpen_ = static_cast<std::size_t>(st.st_size);
    return {};
}

IoResult FileInPieces::readMore(std::vector<std::uint8_t>& out, std::size_t bytes) {
    const std::size_t start = out.size();
    out.resize(start + bytes);
    std::size_t filled = 0;
    while (filled < bytes && !atEnd_) {
        const ssize_t n = ::read(fd_, out.data() + start + filled, bytes - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.resize(start);
            return ioFailure(errno, "cannot read", path_);
        }
        atEnd_ = n == 0;
        filled += static_cast<std::size_t>(n);
    }
    out.resize(start + filled);
    read_ += filled;
    if (read_ > maxBytes_) {
        return grewTooLarge(path_, maxBytes_);
    }
    return {};
}

namespace {

// The step the words of a failure name.
IoStep stepOfWords(std::string_view what) {
    struct Words {
        std::string_view start;
        IoStep step;
    };
    static constexpr Words kSteps[] = {
        {"cannot open", IoStep::Open},
        {"cannot read", IoStep::Read},
        {"cannot look at", IoStep::Examine},
        {"cannot examine", IoStep::Examine},
        {"cannot create the folder", IoStep::MakeFolder},
        {"cannot create", IoStep::Create},
        {"cannot lock", IoStep::Lock},
        {"cannot replace", IoStep::Rename},
        {"cannot rename", IoStep::Rename},
        {"cannot remove", IoStep::Remove},
        {"cannot set aside", IoStep::SetAside},
        {"cannot", IoStep::Write},  // write, append, flush, close, empty, prepare, permissions
    };
    for (const Words& words : kSteps) {
        if (what.starts_with(words.start)) {
            return words.step;
        }
    }
    return IoStep::Unknown;
}

}  // namespace

IoResult ioFailure(int error, const std::string& what, const std::filesystem::path& path) {
    return {error, what + " \"" + path.string() + "\": " + std::strerror(error), stepOfWords(what),
            path.string()};
}

IoResult readWholeFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out,
                       struct stat* identity) {
    return readWholeFileInto(path, maxBytes, out, identity);
}

IoResult readWholeFile(const std::filesystem::path& path, std::size_t maxBytes,
                       std::vector<std::uint8_t>& out, struct stat* identity) {
    return readWholeFileInto(path, maxBytes, out, identity);
}

IoResult createFolders(const std::filesystem::path& folder) {
    if (folder.empty())
        return {};
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return ioFailure(errno, "cannot create the folder", partial);
        }
    }
    return {};
}

namespace {

// The content of a save written into its temp file: returns false (errno set) when a write
// failed. Step reports the save's steps to the hook.
using ContentToFile = std::function<bool(int fd, const std::function<void(SaveStep)>& step)>;

IoResult writeAtomically(const std::filesystem::path& path, const ContentToFile& writeContent,
                         mode_t mode, const SaveFaultHook& hook) {
    const auto folder = path.parent_path();
    if (auto made = createFolders(folder); !made.ok())
        return made;

    Fd fd(-1);
    Fd inUse(-1);  // locked while the temp file is ours, until the rename has consumed it
    std::filesystem::path temp;
    if (IoResult made = createLockedTempFile(path, fd, inUse, temp); !made.ok())
        return made;

    // Removes the temp file unless the rename has consumed it, also when the hook throws.
    struct TempGuard {
        const std::filesystem::path& temp;
        bool armed = true;
        ~TempGuard() {
            if (armed)
                ::unlink(temp.c_str());
        }
    } guard{temp};

    auto step = [&](SaveStep s) {
        if (hook)
            hook(s);
        tellEverySaveWatcher(s, path);
    };
    step(SaveStep::TempCreated);
    if (::fchmod(fd.get(), mode) != 0)
        return ioFailure(errno, "cannot set the permissions of", temp);
    if (!writeContent(fd.get(), step))
        return ioFailure(errno, "cannot write", temp);
    if (::fsync(fd.get()) != 0)
        return ioFailure(errno, "cannot flush", temp);
    if (fd.close() != 0)
        return ioFailure(errno, "cannot close", temp);
    step(SaveStep::Written);
    // The file being replaced is held across the rename, so that its storage goes back when
    // it is closed off this thread rather than inside the rename.
    Fd replaced(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return ioFailure(errno, "cannot replace", path);
    guard.armed = false;
    syncFolder(folder);
    closeOffThread(std::move(replaced));
    step(SaveStep::Renamed);
    return {};
}

}  // namespace

void watchEverySave(SaveStepWatcher watcher) {
    auto& shared = everySaveWatcher();
    std::lock_guard lock(shared.mutex);
    shared.watcher = std::move(watcher);
}

const char* saveStepName(SaveStep step) {
    switch (step) {
        case SaveStep::TempCreated:
            return "temp file created";
        case SaveStep::HalfWritten:
            return "half written";
        case SaveStep::Written:
            return "written";
        case SaveStep::Renamed:
            return "renamed";
    }
    return "unknown step";
}

IoResult writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                             mode_t mode, const SaveFaultHook& hook) {
    return writeAtomically(
        path,
        [content](int fd, const std::function<void(SaveStep)>& step) {
            const std::size_t half = content.size() / 2;
            if (!writeAllTo(fd, content.substr(0, half)))
                return false;
            step(SaveStep::HalfWritten);
            return writeAllTo(fd, content.substr(half));
        },
        mode, hook);
}

IoResult writeFileAtomicallyStreamed(const std::filesystem::path& path,
                                     const ContentProducer& produce, mode_t mode,
                                     const SaveFaultHook& hook) {
    return writeAtomically(
        path,
        [&produce](int fd, const std::function<void(SaveStep)>& step) {
            bool ok = true;
            int error = 0;
            bool first = true;
            off_t written = 0;
            off_t started = 0;
            produce([&](std::string_view piece) {
                if (ok && !writeAllTo(fd, piece)) {
                    ok = false;
                    error = errno;
                }
                written += static_cast<off_t>(piece.size());
                if (ok && written - started >= kWritebackStep) {
                    // The disk starts on what is written while the rest is made, so that the
                    // flush at the end waits only for the last part (a hint: errors show at
                    // the flush).
                    ::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
                    started = written;
                }
                if (ok && first) {
                    first = false;
                    step(SaveStep::HalfWritten);
                }
                return ok;
            });
            if (ok && first) {
                step(SaveStep::HalfWritten);  // no content: the steps still come in order
            }
            errno = error;
            return ok;
        },
        mode, hook);
}

std::filesystem::path saveTarget(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto resolved = std::filesystem::canonical(path, ec);
        if (!ec)
            return resolved;
    }
    return path;
}

namespace {

// The mode a save of Target keeps: the existing file's, else NewFileMode.
mode_t keptMode(const std::filesystem::path& target, mode_t newFileMode) {
    if (struct stat st{}; ::stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    return newFileMode;
}

// Something other than a regular file at the target (a FIFO, a device behind a link) is
// never replaced: a save through a link to /dev/zero would put a file in /dev.
// The refusal names the path as the caller gave it.
IoResult refuseSpecialTarget(const std::filesystem::path& path,
                             const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return notRegularFile(path, st.st_mode);
    return {};
}

}  // namespace

IoResult replaceFileKeepingMode(const std::filesystem::path& path, std::string_view content,
                                mode_t newFileMode, const SaveFaultHook& hook) {
    const std::filesystem::path target = saveTarget(path);
    if (IoResult refused = refuseSpecialTarget(path, target); !refused.ok())
        return refused;
    return writeFileAtomically(target, content, keptMode(target, newFileMode), hook);
}

IoResult replaceFileKeepingModeStreamed(const std::filesystem::path& path,
                                        const ContentProducer& produce, mode_t newFileMode,
                                        const SaveFaultHook& hook) {
    const std::filesystem::path target = saveTarget(path);
    if (IoResult refused = refuseSpecialTarget(path, target); !refused.ok())
        return refused;
    return writeFileAtomicallyStreamed(target, produce, keptMode(target, newFileMode), hook);
}

namespace {

// What stands at the place of the program's own file: nothing, a regular file or a link
// (which the save replaces); anything else is refused.
IoResult refuseOwnFileSpecial(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        return notRegularFile(path, st.st_mode);
    }
    return {};
}

}  // namespace

IoResult replaceOwnFile(const std::filesystem::path& path, std::string_view content, mode_t mode,
                        const SaveFaultHook& hook) {
    if (IoResult refused = refuseOwnFileSpecial(path); !refused.ok())
        return refused;
    return writeFileAtomically(path, content, mode, hook);
}

IoResult replaceOwnFileStreamed(const std::filesystem::path& path, const ContentProducer& produce,
                                mode_t mode, const SaveFaultHook& hook) {
    if (IoResult refused = refuseOwnFileSpecial(path); !refused.ok())
        return refused;
    return writeFileAtomicallyStreamed(path, produce, mode, hook);
}

void removeStaleTempFiles(const std::filesystem::path& path) {
    const auto folder =
        path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    const std::string prefix = path.filename().string() + std::string(kTempInfix);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // A save under way holds its temp file locked; the lock of a dead one is gone.
        Fd candidate(::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (candidate.get() < 0 || ::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (namesSameFile(entry.path(), candidate.get()))
            ::unlink(entry.path().c_str());
    }
}

}  // namespace korvane::platform
