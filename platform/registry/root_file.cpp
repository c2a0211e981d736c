#include "platform/registry/root_file.h"

#include <cerrno>
#include <cstring>

#include "platform/base/file_lock.h"
#include "platform/base/regular_file.h"
#include "platform/base/set_aside.h"
#include "platform/registry/store_file.h"

namespace korvane::platform {
namespace {

RegResult readErrorCode(int error) {
    if (error == EACCES || error == EPERM)
        return kRegAccessDenied;
    // Too large, or no regular file at all (a FIFO, a device, a folder): no settings file.
    if (error == EFBIG || error == kNotRegularFile || error == EISDIR)
        return kRegCorrupt;
    return kRegCannotRead;
}

RegResult writeErrorCode(int error) {
    if (error == EACCES || error == EPERM || error == EROFS)
        return kRegAccessDenied;
    if (error == ENOSPC || error == EDQUOT)
        return kRegDiskFull;
    return kRegCannotWrite;
}

}  // namespace

bool RootFile::Stamp::operator==(const Stamp& o) const {
    if (exists != o.exists)
        return false;
    if (!exists)
        return true;
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

RootFile::RootFile(std::filesystem::path path, SaveFaultHook hook, std::function<void()> afterRead)
    : path_(std::move(path)), hook_(std::move(hook)), afterRead_(std::move(afterRead)) {}

std::string RootFile::lastDetail() const {
    std::lock_guard lock(mutex_);
    return detail_;
}

int RootFile::lastSystemError() const {
    std::lock_guard lock(mutex_);
    return systemError_;
}

RegResult RootFile::fail(RegResult code, std::string detail, int systemError) {
    detail_ = std::move(detail);
    systemError_ = systemError;
    cached_ = false;
    root_ = RegKeyNode{};
    return code;
}

bool RootFile::stampNow(Stamp& now, int& error) const {
    now = Stamp{};
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        now = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    } else if (errno != ENOENT) {
        error = errno;
        return false;
    }
    return true;
}

RegResult RootFile::refresh() {
    Stamp now;
    struct stat st {};
    if (int error = 0; !stampNow(now, error)) {
        return fail(readErrorCode(error),
                    "cannot examine \"" + path_.string() + "\": " + std::strerror(error), error);
    }
    if (cached_ && now == stamp_)
        return kRegSuccess;
    if (!now.exists) {
        root_ = RegKeyNode{};
        stamp_ = now;
        cached_ = true;
        return kRegSuccess;
    }

    std::string bytes;
    const IoResult io = readWholeFile(path_, kStoreFileMaxBytes, bytes, &st);
    if (io.error == ENOENT) {  // replaced and removed between stat and open: look again
        cached_ = false;
        return refresh();
    }
    if (!io.ok())
        return fail(readErrorCode(io.error), io.detail, io.error);
    // The identity of what was read: should another process replace the file from now on,
    // the next access sees a different file and reads it again.
    now = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    if (afterRead_)
        afterRead_();
    std::string why;
    if (decodeStoreFile(bytes, root_, why) != kRegSuccess) {
        return fail(kRegCorrupt, "the settings file \"" + path_.string() + "\" is damaged (" + why +
                                     "); it is left as it is: repair it or move it away to "
                                     "start with empty settings");
    }
    stamp_ = now;
    cached_ = true;
    return kRegSuccess;
}

RegResult RootFile::setAsideIfDamaged(std::filesystem::path& aside) {
    aside.clear();
    std::lock_guard lock(mutex_);
    FileLock fileLock;
    if (const IoResult locked = FileLock::lockExclusive(path_, fileLock); !locked.ok()) {
        return fail(writeErrorCode(locked.error), locked.detail, locked.error);
    }
    cached_ = false;  // a second look, now that no other process can save meanwhile
    const RegResult found = refresh();
    if (found != kRegCorrupt) {
        return found;
    }
    const std::string damage = detail_;
    if (const IoResult moved = moveAside(path_, aside); !moved.ok()) {
        return fail(writeErrorCode(moved.error), damage + "; " + moved.detail, moved.error);
    }
    cached_ = false;
    return refresh();
}

RegResult RootFile::read(const std::function<RegResult(const RegKeyNode&)>& reader) {
    std::lock_guard lock(mutex_);
    // Within a batch the cache holds its changes, which the file has not yet.
    if (batchDepth_ == 0) {
        if (const RegResult r = refresh(); r != kRegSuccess)
            return r;
    }
    return reader(root_);
}

RegResult RootFile::update(const std::function<RegResult(RegKeyNode&, bool& changed)>& change) {
    std::lock_guard lock(mutex_);
    if (batchDepth_ > 0) {
        // Held back: the batch's end saves it with the others.
        bool changed = false;
        const RegResult result = change(root_, changed);
        batchChanged_ = batchChanged_ || changed;
        return result;
    }
    FileLock fileLock;
    if (const IoResult locked = FileLock::lockExclusive(path_, fileLock); !locked.ok()) {
        return fail(writeErrorCode(locked.error), locked.detail, locked.error);
    }
    removeStaleTempFiles(path_);
    if (const RegResult r = refresh(); r != kRegSuccess)
        return r;

    bool changed = false;
    const RegResult result = change(root_, changed);
    if (result != kRegSuccess) {
        cached_ = false;  // a change that failed half-way may have touched the cache
        return result;
    }
    if (!changed)
        return kRegSuccess;
    return save();
}

RegResult RootFile::save() {
    // Until the save has succeeded the cache differs from the file; should the save fail or
    // throw (a fault-injection hook does), the next access reads the file again.
    cached_ = false;
    const IoResult saved = writeFileAtomically(path_, encodeStoreFile(root_), 0600, hook_);
    if (!saved.ok())
        return fail(writeErrorCode(saved.error), saved.detail, saved.error);
    int ignored = 0;
    if (Stamp now; stampNow(now, ignored) && now.exists) {  // the lock is held: the file is ours
        stamp_ = now;
        cached_ = true;
    }
    return kRegSuccess;
}

RegResult RootFile::beginBatch() {
    std::lock_guard lock(mutex_);
    if (batchDepth_ == 0) {
        if (const RegResult r = refresh(); r != kRegSuccess)
            return r;
        batchStart_ = root_;
        batchChanged_ = false;
    }
    ++batchDepth_;
    return kRegSuccess;
}

RegResult RootFile::endBatch() {
    std::lock_guard lock(mutex_);
    if (batchDepth_ == 0 || --batchDepth_ > 0)
        return kRegSuccess;
    RegKeyNode start = std::move(batchStart_);
    batchStart_ = RegKeyNode{};
    if (!batchChanged_)
        return kRegSuccess;
    FileLock fileLock;
    if (const IoResult locked = FileLock::lockExclusive(path_, fileLock); !locked.ok()) {
        return fail(writeErrorCode(locked.error), locked.detail, locked.error);
    }
    removeStaleTempFiles(path_);
    Stamp now;
    int error = 0;
    if (!stampNow(now, error) || !cached_ || !(now == stamp_)) {
        // Another process saved since the batch began: its content, with this batch's
        // changes made on top.
        RegKeyNode changed = std::move(root_);
        cached_ = false;
        if (const RegResult r = refresh(); r != kRegSuccess)
            return r;
        applyChanges(start, changed, root_);
    }
    return save();
}

}  // namespace korvane::platform
