// The calls that are up, kept on disk while they are, so that a telephone killed during a
// call (kill -9, a crash) leaves the next start enough to journal the call: each call's
// journal entry as it would be if the call ended at the last write, renewed at every line
// event and every second.
//
// Each telephone keeps a file of its own in the data folder ("calls-up.<process id>") while
// it has calls up, and holds a lock on it: a file whose lock is free was left by a telephone
// that is gone, and a second telephone on the same folder never takes the calls of a running
// one. The file is written in place (one write of a few hundred bytes, then its length), its
// content framed by a length, so that a write cut off leaves the last whole content
// readable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daemon/call_entry.h"
#include "platform/base/atomic_file.h"
#include "platform/base/unique_fd.h"

namespace korvane {

class TCallsInProgressFile {
  public:
    // The file goes into `folder` (which exists) with the first call.
    explicit TCallsInProgressFile(std::string folder);
    // Removes the file: the calls were journaled.
    ~TCallsInProgressFile();
    TCallsInProgressFile(const TCallsInProgressFile&) = delete;
    TCallsInProgressFile& operator=(const TCallsInProgressFile&) = delete;

    // Puts `calls` on disk: the file is made with the first call and removed when none is
    // left. `durable`: flushed to the disk (a call came, went or changed); otherwise written
    // for the next start only (the seconds that pass), which a killed process keeps too.
    platform::IoResult Keep(const std::vector<TCallEntry>& calls, bool durable);
    // Removes the file.
    void Clear();
    const std::string& Path() const { return path_; }
    // Whether the file is on disk (it holds calls).
    bool Holding() const { return static_cast<bool>(fd_); }

  private:
    platform::IoResult create();

    std::string folder_;
    std::string path_;
    platform::UniqueFd fd_;
    std::string written_;
};

// A file left behind that could not be taken as it stands, for the user's message.
struct TCallsFileProblem {
    enum class Kind {
        CannotOpen,  // the system refused to open it (detail says why); it stays
        NotAFile,    // a folder, a device, ...; it stays
        Damaged,     // it holds no calls that can be read; set aside
        TooLarge,    // larger than such a file can be; the calls at its start were read; set
                     // aside once they are journaled
    };
    Kind kind = Kind::Damaged;
    std::string path;
    // The set-aside name ("<name>.bad", ...); empty when the file stays where it is.
    std::string aside;
    // The system's words: why it could not be opened, or why it could not be set aside.
    std::string detail;
    std::uint64_t size = 0;     // its bytes (TooLarge)
    std::size_t callsRead = 0;  // the calls read from it (TooLarge)
    // Removed where it could not be set aside (its calls are journaled).
    bool removed = false;
};

// The files that telephones no longer running left in a folder, with their calls. The files
// stay locked until Remove, which follows once the calls are journaled: a crash in between
// leaves them for the next start (whose journal then holds the calls already).
class TCallsLeftBehind {
  public:
    // No file of the calls that are up is larger than this.
    static constexpr std::size_t kMostBytes = 1 << 20;

    static TCallsLeftBehind Find(const std::string& folder);

    const std::vector<TCallEntry>& Calls() const { return calls_; }
    // The files that could not be read (set aside as "<name>.bad" where that makes sense).
    const std::vector<TCallsFileProblem>& Problems() const { return problems_; }
    // Removes the files that were read; one too large to be ours is set aside instead. The
    // problems of those come back (to be said once their calls are journaled).
    std::vector<TCallsFileProblem> Remove();

  private:
    struct File {
        std::string path;
        platform::UniqueFd fd;
        // Too large to be one of ours: kept beside, not removed.
        std::optional<TCallsFileProblem> setAside;
    };
    std::vector<File> files_;
    std::vector<TCallEntry> calls_;
    std::vector<TCallsFileProblem> problems_;
};

// The framed content of the file for these calls, and the calls of such content (false when
// it is not whole).
std::string EncodeCallsInProgress(const std::vector<TCallEntry>& calls);
bool DecodeCallsInProgress(const std::string& content, std::vector<TCallEntry>& calls);

}  // namespace korvane
