#include "foundation/records/table_file_appender.h"

#include <cerrno>

#include "foundation/records/jrecord.h"
#include "foundation/records/jtable.h"
#include "foundation/records/record_stream.h"

namespace korvane {

void TTableFileAppender::Attach(const std::string& fileName) {
    platform::FileMark mark;
    fileName_ = fileName;
    if (platform::markFile(fileName, mark).ok()) {
        mark_ = mark;
    } else {
        mark_.reset();
    }
}

void TTableFileAppender::Append(const TJTable& table, const TJRecord& record,
                                const std::string& fileName) {
    const bool extended = table.ExtendedFormat();
    // An extended table's stream begins with its header, which only a whole save writes.
    if (mark_ && fileName == fileName_ && !(extended && mark_->size == 0)) {
        RecordWriter writer;
        record.SaveToStream(writer, extended);
        const auto& bytes = writer.Bytes();
        const platform::IoResult appended = platform::appendAtMark(
            fileName, *mark_,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (appended.ok()) {
            return;
        }
        if (appended.error != ESTALE && appended.error != ENOENT) {
            // The file keeps what it held; the next record tries a whole save, which holds
            // this one too.
            mark_.reset();
            throw ERecordStoreError(appended.detail +
                                    " (the record is kept and saved with the next one or at the "
                                    "end; check that the disk has room)");
        }
    }
    mark_.reset();
    table.SaveToFile(fileName);
    Attach(fileName);
}

}  // namespace korvane
