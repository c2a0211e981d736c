#include "daemon/calls_in_progress.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "foundation/records/call_log_records.h"
#include "foundation/records/record_stream.h"
#include "platform/base/bytes.h"
#include "platform/base/regular_file.h"
#include "platform/base/set_aside.h"

namespace korvane {

namespace {

constexpr std::string_view kFilePrefix = "calls-up.";
constexpr std::string_view kMagic = "KVCALLUP";
// Far more than the lines of a controller: a file that claims more is no file of ours.
constexpr std::uint32_t kMostCalls = 64;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Up to `most` bytes from the start of the open file.
platform::IoResult readStart(int fd, const std::string& path, std::size_t most, std::string& out) {
    out.assign(most, '\0');
    std::size_t filled = 0;
    while (filled < most) {
        const ssize_t got =
            ::pread(fd, out.data() + filled, most - filled, static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            out.clear();
            return platform::ioFailure(errno, "cannot read", path);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    out.resize(filled);
    return {};
}

TCallsFileProblem problemOf(TCallsFileProblem::Kind kind, const std::string& path,
                            const std::string& detail = {}) {
    TCallsFileProblem problem;
    problem.kind = kind;
    problem.path = path;
    problem.detail = detail;
    return problem;
}

// Whether `fd` is still the file at `path` (not one removed, or replaced by a newer one).
bool stillAt(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(open, named);
}

}  // namespace

std::string EncodeCallsInProgress(const std::vector<TCallEntry>& calls) {
    TJISDNCallLogTable table;
    ByteWriter payload;
    payload.u32(static_cast<std::uint32_t>(calls.size()));
    for (const TCallEntry& call : calls) {
        AddCallEntry(table, call);
        payload.i32(call.RunTime);
    }
    payload.bytes(table.SaveToBytes());
    ByteWriter out;
    out.chars(kMagic);
    out.u32(static_cast<std::uint32_t>(payload.data().size()));
    out.bytes(payload.data());
    return out.str();
}

bool DecodeCallsInProgress(const std::string& content, std::vector<TCallEntry>& calls) {
    calls.clear();
    try {
        ByteReader in(content, "calls in progress");
        if (in.chars(kMagic.size()) != kMagic) {
            return false;
        }
        const std::uint32_t length = in.u32();
        if (!in.canRead(length)) {
            return false;
        }
        // What follows the framed length is the tail of a longer earlier content.
        ByteReader payload(in.bytes(length), "calls in progress");
        const std::uint32_t count = payload.u32();
        if (count > kMostCalls) {
            return false;
        }
        std::vector<std::int32_t> runTimes;
        for (std::uint32_t i = 0; i < count; ++i) {
            runTimes.push_back(payload.i32());
        }
        const auto records = payload.bytes(payload.remaining());
        RecordReader reader(records);
        TJISDNCallLogTable table;
        table.LoadFromStream(reader);
        if (table.RecordCount() != count || table.LastLoadIssue()) {
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            calls.push_back(CallEntryOf(static_cast<const TJISDNCallLogData&>(table.GetRecord(i)),
                                        runTimes[i]));
        }
        return true;
    } catch (const std::exception&) {
        calls.clear();
        return false;
    }
}

// --- the file of this telephone ---------------------------------------------------------------

TCallsInProgressFile::TCallsInProgressFile(std::string folder) : folder_(std::move(folder)) {}

TCallsInProgressFile::~TCallsInProgressFile() {
    Clear();
}

platform::IoResult TCallsInProgressFile::create() {
    const std::string base =
        (std::filesystem::path(folder_) / (std::string(kFilePrefix) + std::to_string(::getpid())))
            .string();
    // A file of the same name that an earlier process of this id left and no start could
    // read stays as it is: this one takes the next free name.
    for (unsigned n = 0;; ++n) {
        const std::string path = n == 0 ? base : base + "-" + std::to_string(n);
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST && n < 100) {
            continue;
        }
        if (fd < 0) {
            return platform::ioFailure(errno, "cannot create", path);
        }
        fd_.reset(fd);
        path_ = path;
        written_.clear();
        // Held while this telephone runs: the sign that the calls are not left behind.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            Clear();
            return platform::ioFailure(error, "cannot lock", path);
        }
        return {};
    }
}

platform::IoResult TCallsInProgressFile::Keep(const std::vector<TCallEntry>& calls, bool durable) {
    if (calls.empty()) {
        Clear();
        return {};
    }
    if (!fd_) {
        if (auto made = create(); !made.ok()) {
            return made;
        }
    }
    const std::string content = EncodeCallsInProgress(calls);
    if (content == written_) {
        return {};
    }
    // One write of the whole content, then the length: a process killed in between leaves the
    // new content in front of the old one's tail, which the frame's length leaves out.
    const ssize_t put = ::pwrite(fd_.get(), content.data(), content.size(), 0);
    int error = 0;
    if (put != static_cast<ssize_t>(content.size())) {
        error = put < 0 ? errno : EIO;
    } else if (::ftruncate(fd_.get(), static_cast<off_t>(content.size())) != 0 ||
               (durable && ::fdatasync(fd_.get()) != 0)) {
        error = errno;
    }
    if (error != 0) {
        written_.clear();
        return platform::ioFailure(error, "cannot write", path_);
    }
    written_ = content;
    return {};
}

void TCallsInProgressFile::Clear() {
    if (!fd_) {
        return;
    }
    // Emptied first: a start that opened the file just before it goes finds no call in it.
    [[maybe_unused]] const int emptied = ::ftruncate(fd_.get(), 0);
    if (stillAt(fd_.get(), path_)) {
        ::unlink(path_.c_str());
    }
    fd_.reset();
    path_.clear();
    written_.clear();
}

// --- files left behind ------------------------------------------------------------------------

TCallsLeftBehind TCallsLeftBehind::Find(const std::string& folder) {
    using Kind = TCallsFileProblem::Kind;
    TCallsLeftBehind found;
    std::error_code error;
    std::vector<std::string> paths;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(kFilePrefix, 0) == 0 && name.find(".bad") == std::string::npos) {
            paths.push_back(item.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Gone meanwhile (its telephone ended), or no file this program wrote (a link).
            if (errno != ENOENT) {
                found.problems_.push_back(
                    problemOf(Kind::CannotOpen, path,
                              platform::ioFailure(errno, "cannot open", path).detail));
            }
            continue;
        }
        platform::UniqueFd file(fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            found.problems_.push_back(problemOf(
                Kind::NotAFile, path, platform::notRegularFile(path, info.st_mode).detail));
            continue;
        }
        // A running telephone holds its file: its calls are its own.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillAt(fd, path)) {
            continue;
        }
        // A file larger than any this program writes is damaged; its start may still hold
        // the framed calls of the last whole write.
        const auto size = static_cast<std::uint64_t>(info.st_size);
        const bool tooLarge = size > kMostBytes;
        std::string content;
        if (size > 0 && !readStart(fd, path, kMostBytes, content).ok()) {
            content.clear();
        }
        std::vector<TCallEntry> calls;
        const bool read = !content.empty() && DecodeCallsInProgress(content, calls);
        if ((size > 0 && !read) || (tooLarge && calls.empty())) {
            TCallsFileProblem problem = problemOf(tooLarge ? Kind::TooLarge : Kind::Damaged, path);
            problem.size = size;
            std::filesystem::path aside;
            if (const platform::IoResult moved = platform::moveAside(path, aside); moved.ok()) {
                problem.aside = aside.string();
            } else {
                problem.detail = moved.detail;
            }
            found.problems_.push_back(std::move(problem));
            continue;
        }
        File left{path, std::move(file), std::nullopt};
        if (tooLarge) {
            TCallsFileProblem problem = problemOf(Kind::TooLarge, path);
            problem.size = size;
            problem.callsRead = calls.size();
            left.setAside = std::move(problem);
        }
        found.calls_.insert(found.calls_.end(), calls.begin(), calls.end());
        found.files_.push_back(std::move(left));
    }
    return found;
}

std::vector<TCallsFileProblem> TCallsLeftBehind::Remove() {
    std::vector<TCallsFileProblem> setAside;
    for (File& file : files_) {
        if (stillAt(file.fd.get(), file.path)) {
            if (file.setAside) {
                std::filesystem::path aside;
                if (const platform::IoResult moved = platform::moveAside(file.path, aside);
                    moved.ok()) {
                    file.setAside->aside = aside.string();
                } else {
                    // Left where it is, its calls would be journaled again at every start.
                    ::unlink(file.path.c_str());
                    file.setAside->detail = moved.detail;
                    file.setAside->removed = true;
                }
                setAside.push_back(std::move(*file.setAside));
            } else {
                ::unlink(file.path.c_str());
            }
        }
        file.fd.reset();
    }
    files_.clear();
    calls_.clear();
    return setAside;
}

}  // namespace korvane
