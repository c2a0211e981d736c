/*
 * Copies a record's fields by saving them to memory and loading them back.
 */
#include "foundation/records/jrecord.h"

namespace korvane {

void TJRecord::Assign(const TJRecord& source) {
    if (source.ClassName() != ClassName()) {
        throw ERecordStoreError("JRecord.Assign: Different Class Types!");
    }
    RecordWriter writer;
    source.SaveForAssign(writer);
    RecordReader reader(writer.Bytes());
    // True matches the extended layout that SaveForAssign writes by default.
    LoadFromStream(reader, true);
}

}  // namespace korvane
