#include "foundation/records/table_file_appender.h"

#include <cerrno>
#include <string_view>
#include <unordered_map>

#include "foundation/records/jdatabase.h"
#include "foundation/records/jrecord.h"
#include "foundation/records/jtable.h"
#include "foundation/records/record_files.h"
#include "foundation/records/record_stream.h"
#include "platform/base/file_lock.h"

namespace korvane {

namespace {

// The record as the table's file holds it.
std::string bytesOf(const TJTable& table, const TJRecord& record) {
    RecordWriter writer;
    record.SaveToStream(writer, table.ExtendedFormat());
    const auto& bytes = writer.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

bool sameFile(const platform::FileMark& a, const platform::FileMark& b) {
    return a.device == b.device && a.inode == b.inode;
}

// The file's lock, which every telephone keeping the file takes for an append or a save.
// Without one (no runtime folder) the file is written as by a telephone of its own.
platform::FileLock lockOf(const std::string& fileName) {
    platform::FileLock lock;
    platform::FileLock::lockExclusive(fileName, lock);
    return lock;
}

}  // namespace

void TTableFileAppender::Attach(const std::string& fileName) {
    platform::FileMark mark;
    fileName_ = fileName;
    if (platform::markFile(fileName, mark).ok()) {
        mark_ = mark;
    } else {
        mark_.reset();
    }
}

bool TTableFileAppender::TakeInOthers(TJTable& table, const std::string& fileName) {
    platform::FileMark now;
    if (!platform::markFile(fileName, now).ok()) {
        return false;  // no file: nothing to take in
    }
    if (mark_ && fileName == fileName_ && sameFile(now, *mark_) && now.size >= mark_->size) {
        if (now.size == mark_->size) {
            return true;
        }
        // Records appended by another program behind the end this table knows.
        RecordBytes added;
        platform::FileMark grown;
        if (platform::readBeyondMark(fileName, *mark_, kMaxTableFileSize, added, grown).ok() &&
            table.LoadFileRecords(added)) {
            mark_ = grown;
            return true;
        }
    }
    // Saved anew by another program, or not followed at all: what it holds that the table
    // lacks.
    TakeInMissing(table, fileName);
    return false;
}

void TTableFileAppender::TakeInMissing(TJTable& table, const std::string& fileName) {
    const std::size_t held = table.RecordCount();
    std::size_t taken = 0;
    {
        TJUpdateBracket bracket(table);
        try {
            table.LoadFromFile(fileName);
        } catch (const ERecordStoreError&) {
            return;  // a file that cannot be read, or another list's: nothing of it is taken
        }
        std::unordered_map<std::string, std::size_t> own;
        for (std::size_t i = 0; i < held; ++i) {
            if (!table.GetRecord(i).HasFlag(kRecordDeleted)) {
                ++own[bytesOf(table, table.GetRecord(i))];
            }
        }
        // The file's records that the table holds already go again: the others' stay.
        for (std::size_t i = held; i < table.RecordCount(); ++i) {
            TJRecord& loaded = table.GetRecord(i);
            const auto found = own.find(bytesOf(table, loaded));
            if (found != own.end() && found->second > 0) {
                --found->second;
                table.DeleteRecord(&loaded);
            } else {
                ++taken;
            }
        }
        table.Pack();
    }
    if (taken > 0) {
        JDatabase().TableChanged(&table);  // the lists show what came in
    }
}

void TTableFileAppender::Append(TJTable& table, const TJRecord& record,
                                const std::string& fileName) {
    const platform::FileLock lock = lockOf(fileName);
    const bool followed = TakeInOthers(table, fileName);
    const bool extended = table.ExtendedFormat();
    // An extended table's stream begins with its header, which only a whole save writes.
    if (followed && mark_ && !(extended && mark_->size == 0)) {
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
                                        " (the record is kept and saved with the next one or at "
                                        "the end; check that the disk has room)",
                                    appended);
        }
    }
    mark_.reset();
    table.SaveToFile(fileName);
    Attach(fileName);
}

void TTableFileAppender::Save(TJTable& table, const std::string& fileName) {
    const platform::FileLock lock = lockOf(fileName);
    TakeInOthers(table, fileName);
    mark_.reset();
    table.SaveToFile(fileName);
    Attach(fileName);
}

}  // namespace korvane
