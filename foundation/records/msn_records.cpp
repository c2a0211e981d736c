/*
 * Loads, saves, lists and orders own-number records. Loading reads the fields in the order saving
 * writes them, so a change to one needs the same change in the other.
 */
#include "foundation/records/msn_records.h"

#include "foundation/records/record_fields.h"

namespace korvane {

void TJMSNData::LoadFromStream(RecordReader& stream, bool /*extended*/) {
    name_ = ReadString(stream, kMaxText);
    msn_ = ReadString(stream, kMaxText);
    option_ = stream.ReadU8();
}

void TJMSNData::SaveToStream(RecordWriter& stream, bool /*extended*/) const {
    WriteString(stream, name_, kMaxText);
    WriteString(stream, msn_, kMaxText);
    stream.WriteU8(option_);
}

void TJMSNData::DescribeFields(RecordFieldList& out) const {
    AddField(out, "Name", name_);
    AddField(out, "Msn", msn_);
    AddNumberField(out, "Option", option_);
}

std::int32_t TJMSNTable::CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                        std::int32_t column) const {
    // The casts are unchecked: both records must be TJMSNData, the class this table is constructed
    // with.
    const auto& a = static_cast<const TJMSNData&>(rec1);
    const auto& b = static_cast<const TJMSNData&>(rec2);
    // Msn is column 0 although Name comes first in the stream.
    switch (column) {
        case 0:
            return CompareTexts(a.Msn(), b.Msn());
        case 1:
            return CompareTexts(a.Name(), b.Name());
        default:
            return TJTable::CompareRecords(rec1, rec2, column);
    }
}

}  // namespace korvane
