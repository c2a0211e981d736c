/*
 * Reads and replaces a table's file through the shared file helpers and turns their errors into
 * the table library's result codes, so callers need not know errno values.
 */
#include "platform/dbfile/table_file.h"

#include <cerrno>

#include "platform/base/atomic_file.h"
#include "platform/base/regular_file.h"
#include "platform/dbfile/delimited_table.h"

namespace korvane::platform {

std::int32_t readTableFile(const std::string& path, std::string& text) {
    std::string content;
    switch (readWholeFile(path, kMaxTableFileBytes, content).error) {
        case 0:
            text = std::move(content);
            return kDbFileOk;
        case ENOENT:
        // A path that runs through something other than a folder cannot name an existing file, so
        // this counts as not found.
        case ENOTDIR:
            return kDbFileNotFound;
        case EFBIG:
            return kDbFileNoMemory;
        case EACCES:
        case EPERM:
        case EISDIR:
        case kNotRegularFile:  // a FIFO, a device, a socket
        case ELOOP:
        case ENAMETOOLONG:
        case EMFILE:
        case ENFILE:
            return kDbFileCannotOpen;
        default:
            return kDbFileIoError;
    }
}

std::int32_t writeTableFile(const std::string& path, std::string_view text) {
    return replaceFileKeepingMode(path, text, 0644).ok() ? kDbFileOk : kDbFileCannotSave;
}

}  // namespace korvane::platform
