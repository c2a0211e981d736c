// A table file kept up to date one record at a time between whole saves, for lists whose
// every new record must be on disk at once (the call journal: a call is journaled when it
// ends, and a crash must not lose it).
//
// The stream format has no count and no trailer, so a record appended at the end of the
// file is read by every reader of the format. An append writes only the new record, at the
// end the file had when it was last loaded, saved or appended to, and flushes it to the disk
// before it returns. Anything unexpected (the file replaced or changed by another program,
// its end cut by an append that died, no file yet, a table in the extended format without its
// header) turns the append into a whole save through a temp file and a rename, which also
// drops a cut end: a record is never written behind bytes that are not whole records.
#pragma once

#include <optional>
#include <string>

#include "platform/base/file_append.h"

namespace korvane {

class TJRecord;
class TJTable;

class TTableFileAppender {
  public:
    // `fileName` holds exactly the table's records (it was just loaded without damage or
    // saved whole): appends may follow its end. A file that cannot be looked at is not
    // followed.
    void Attach(const std::string& fileName);
    // The file is not known to hold the table's records (a damaged load, no file): the next
    // append saves the table whole.
    void Detach() { mark_.reset(); }
    bool Attached() const { return mark_.has_value(); }

    // Puts `record`, the table's newest, into `fileName`: appended when the file is as it was
    // attached, otherwise the whole table saved (and the file attached anew). Throws
    // ERecordStoreError naming the file and what to do; the file then holds what it held.
    void Append(const TJTable& table, const TJRecord& record, const std::string& fileName);

  private:
    std::string fileName_;
    std::optional<platform::FileMark> mark_;
};

}  // namespace korvane
