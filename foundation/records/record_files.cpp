#include "foundation/records/record_files.h"

#include <cerrno>

#include "platform/base/atomic_file.h"

namespace korvane {

RecordBytes ReadTableFile(const std::string& fileName) {
    RecordBytes content;
    const platform::IoResult read = platform::readWholeFile(fileName, kMaxTableFileSize, content);
    if (!read.ok()) {
        const char* advice = read.error == EFBIG ? "is it the right file?"
                                                 : "check the path and the file's permissions";
        throw ERecordStoreError(read.detail + " (" + advice + ")");
    }
    return content;
}

void WriteTableFile(const std::string& fileName, const RecordBytes& bytes) {
    // A save that died left its temp file, as large as the table, beside the file.
    platform::removeStaleTempFiles(platform::saveTarget(fileName));
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const platform::IoResult saved =
        platform::replaceFileKeepingMode(fileName, content, kNewTableFileMode);
    if (!saved.ok()) {
        throw ERecordStoreError(saved.detail +
                                " (the old file is kept; check that the folder is writable and "
                                "that the disk has room)");
    }
}

}  // namespace korvane
