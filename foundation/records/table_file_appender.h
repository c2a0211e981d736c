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
//
// Another program may keep the same file so (a second telephone on the same data folder):
// appends and saves run under the file's lock, and each first takes into the table what the
// other put into the file since (the records it appended, or those of a file it saved whole
// that the table lacks), so that neither loses the other's records.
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
    // attached, otherwise the whole table saved (and the file attached anew); what another
    // program put into the file meanwhile is taken into the table first. Throws
    // ERecordStoreError naming the file and what to do; the file then holds what it held.
    void Append(TJTable& table, const TJRecord& record, const std::string& fileName);
    // Saves the whole table into `fileName`, after taking in what another program put into
    // the file meanwhile, and attaches the file. Throws ERecordStoreError as a save does.
    void Save(TJTable& table, const std::string& fileName);

  private:
    // Takes into the table the records that another program put into the file since it was
    // attached (the lock held). True when the file is followed now: appends may go on.
    bool TakeInOthers(TJTable& table, const std::string& fileName);
    // Takes into the table the records of the whole file that it lacks, told by their bytes.
    static void TakeInMissing(TJTable& table, const std::string& fileName);

    std::string fileName_;
    std::optional<platform::FileMark> mark_;
};

}  // namespace korvane
