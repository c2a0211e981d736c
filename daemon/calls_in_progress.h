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

  private:
    platform::IoResult create();

    std::string folder_;
    std::string path_;
    platform::UniqueFd fd_;
    std::string written_;
};

// The files that telephones no longer running left in a folder, with their calls. The files
// stay locked until Remove, which follows once the calls are journaled: a crash in between
// leaves them for the next start.
class TCallsLeftBehind {
  public:
    static TCallsLeftBehind Find(const std::string& folder);

    const std::vector<TCallEntry>& Calls() const { return calls_; }
    // Texts of files that could not be read; each was set aside as "<name>.bad".
    const std::vector<std::string>& Problems() const { return problems_; }
    // Removes the files that were read.
    void Remove();

  private:
    struct File {
        std::string path;
        platform::UniqueFd fd;
    };
    std::vector<File> files_;
    std::vector<TCallEntry> calls_;
    std::vector<std::string> problems_;
};

// The framed content of the file for these calls, and the calls of such content (false when
// it is not whole).
std::string EncodeCallsInProgress(const std::vector<TCallEntry>& calls);
bool DecodeCallsInProgress(const std::string& content, std::vector<TCallEntry>& calls);

}  // namespace korvane
