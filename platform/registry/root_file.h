#pragma once
// One root of the store and its file. Reads go through a cache that is checked against the
// file's identity (device, inode, size, times) on every access, so a save by another process
// is seen at once. The identity is that of the descriptor that was read, never of whatever
// the path names later. Changes run under the file's exclusive lock on the newest content and are
// saved with an atomic replace; a failed save changes nothing on disk.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "platform/base/atomic_file.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/result_codes.h"

namespace korvane::platform {

class RootFile {
  public:
    // `afterRead` runs after each read of the file, before what was read is cached (tests use
    // it to replace the file at that moment, as another process may).
    RootFile(std::filesystem::path path, SaveFaultHook hook, std::function<void()> afterRead = {});

    // Calls `reader` with the current content. A missing file reads as an empty root.
    RegResult read(const std::function<RegResult(const RegKeyNode&)>& reader);

    // Calls `change` with the newest content under the exclusive lock and saves the result
    // when it returns kRegSuccess and has set `changed`. Whatever `change` returns is passed on.
    RegResult update(const std::function<RegResult(RegKeyNode&, bool& changed)>& change);

    // Holds back every change until endBatch, which saves them in one write (under the lock,
    // on top of the newest content: what another process saved meanwhile is kept). Changes
    // and reads in between see the changed content. Batches nest; the outermost end saves.
    RegResult beginBatch();
    RegResult endBatch();

    // Under the exclusive lock: when the file is damaged, it is renamed to the first free
    // set-aside name, which `aside` receives, and the root reads as empty from then on.
    // kRegSuccess with `aside` empty when the file is not damaged; the failure otherwise.
    RegResult setAsideIfDamaged(std::filesystem::path& aside);

    const std::filesystem::path& path() const { return path_; }
    // What failed in the last file access that returned an error, naming the file.
    std::string lastDetail() const;
    // The system's error number of that failure (0 when the file is damaged, not refused).
    int lastSystemError() const;

  private:
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};
        struct timespec changed {};
        bool operator==(const Stamp& o) const;
    };
    // Brings the cache up to date with the file (mutex_ held).
    RegResult refresh();
    // The identity of the file at the path now; false (and `error` set) when it cannot be
    // looked at.
    bool stampNow(Stamp& now, int& error) const;
    // Saves the cache under the lock that the caller holds (mutex_ held).
    RegResult save();
    RegResult fail(RegResult code, std::string detail, int systemError = 0);

    const std::filesystem::path path_;
    const SaveFaultHook hook_;
    const std::function<void()> afterRead_;
    mutable std::mutex mutex_;
    bool cached_ = false;
    Stamp stamp_;
    RegKeyNode root_;
    std::string detail_;
    int systemError_ = 0;
    // A batch of changes under way: its depth, the content it began from, and whether a
    // change has been held back since.
    int batchDepth_ = 0;
    RegKeyNode batchStart_;
    bool batchChanged_ = false;
};

}  // namespace korvane::platform
