/*
 * Maintains a list of recent numbers, oldest first. Deletion flags a record and Pack runs later,
 * so searching and counting skip flagged records. Adding a number deletes its old entries, trims
 * the list to leave one place, then appends.
 */
#include "foundation/records/number_records.h"

#include "foundation/records/record_fields.h"

namespace korvane {

void TJNumberData::LoadFromStream(RecordReader& stream, bool /*extended*/) {
    number_ = ReadString(stream, kMaxText);
}

void TJNumberData::SaveToStream(RecordWriter& stream, bool /*extended*/) const {
    WriteString(stream, number_, kMaxText);
}

void TJNumberData::DescribeFields(RecordFieldList& out) const {
    AddField(out, "Number", number_);
}

std::optional<std::int32_t> TJNumberTable::FindNumber(std::string_view text) const {
    for (std::size_t i = 0; i < RecordCount(); ++i) {
        const auto& rec = static_cast<const TJNumberData&>(GetRecord(i));
        if (!rec.HasFlag(kRecordDeleted) && rec.Number() == text) {
            return rec.Id();
        }
    }
    return std::nullopt;
}

std::size_t TJNumberTable::LiveCount() const {
    std::size_t live = 0;
    for (std::size_t i = 0; i < RecordCount(); ++i) {
        live += GetRecord(i).HasFlag(kRecordDeleted) ? 0 : 1;
    }
    return live;
}

void TJNumberTable::TrimToCount(std::int32_t count) {
    // A negative Count becomes 0 before the cast: -1 would turn into a huge size_t and nothing
    // would be trimmed.
    const std::size_t keep = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::size_t live = LiveCount();
    for (std::size_t i = 0; live > keep && i < RecordCount(); ++i) {
        TJRecord& rec = GetRecord(i);
        if (!rec.HasFlag(kRecordDeleted)) {
            DeleteRecord(&rec);
            --live;
        }
    }
    // Runs even when nothing was over the limit, for records AddRecent has just deleted.
    Pack();
}

void TJNumberTable::AddRecent(std::string_view text, std::int32_t maxCount) {
    for (std::size_t i = 0; i < RecordCount(); ++i) {
        auto& rec = static_cast<TJNumberData&>(GetRecord(i));
        if (!rec.HasFlag(kRecordDeleted) && rec.Number() == text) {
            DeleteRecord(&rec);
        }
    }
    if (maxCount <= 0) {
        TrimToCount(0);
        return;
    }
    // One place is left for the new number: with MaxCount 3, A B C plus D becomes B C D, while
    // adding B gives A C B.
    TrimToCount(maxCount - 1);
    if (auto* rec = static_cast<TJNumberData*>(Append())) {
        rec->SetNumber(std::string(text));
        PostRecord(rec);
    }
}

}  // namespace korvane
