/*
 * Stores planned calls, each with a whole phone-book entry embedded, tells how soon a call is due,
 * and checks and orders the table of them. The embedded entry sits in the middle of the stream,
 * between the due time and the fourth text, so loading and saving must handle it at the same place
 * and with the same extended flag. A set done mark overrides the due time, both in DueState and
 * when sorting by column 0.
 */
#include "foundation/records/call_planner_records.h"

#include "foundation/records/record_fields.h"

namespace korvane {
namespace {

// A little under one hour, as the planner has always counted it.
constexpr double kWithinHourDays = 0.0416;

}  // namespace

void TJCallPlannerData::LoadFromStream(RecordReader& stream, bool extended) {
    subject_ = ReadString(stream, kMaxText);
    secondText_ = ReadString(stream, kMaxText);
    thirdText_ = ReadString(stream, kMaxText);
    done_ = stream.ReadU8();
    due_ = stream.ReadF64();
    entry_.LoadFromStream(stream, extended);
    fourthText_ = ReadString(stream, kMaxText);
    stream.ReadBytes(block_);
}

void TJCallPlannerData::SaveToStream(RecordWriter& stream, bool extended) const {
    WriteString(stream, subject_, kMaxText);
    WriteString(stream, secondText_, kMaxText);
    WriteString(stream, thirdText_, kMaxText);
    stream.WriteU8(done_);
    stream.WriteF64(due_);
    // SaveFields writes the entry whatever its flags; if it were left out, loading would take the
    // fourth text and the block for the entry's fields.
    entry_.SaveFields(stream, extended);
    WriteString(stream, fourthText_, kMaxText);
    stream.WriteBytes(block_);
}

void TJCallPlannerData::DescribeFields(RecordFieldList& out) const {
    AddField(out, "Subject", subject_);
    AddField(out, "SecondText", secondText_);
    AddField(out, "ThirdText", thirdText_);
    AddNumberField(out, "Done", done_);
    AddDateTimeField(out, "Due", due_);
    // The entry describes itself into a list of its own, so that its names can be prefixed and
    // stay apart from the plan's fields.
    RecordFieldList entry;
    entry_.DescribeFields(entry);
    for (auto& field : entry) {
        AddField(out, "Entry." + field.name, std::move(field.value));
    }
    AddField(out, "FourthText", fourthText_);
    AddBytesField(out, "Block", block_);
}

std::int32_t TJCallPlannerData::DueState(TDateTime now) const {
    if (done_ != 0) {
        return kDueDone;
    }
    // The difference is in days. With now at 45000.5, a due time of 45000.54 is within the hour,
    // 45000.55 within the day, and 45001.5, exactly one day ahead, already counts as later.
    const double d = due_ - now;
    if (d <= 0) {
        return kDueNow;
    }
    if (d < kWithinHourDays) {
        return kDueWithinHour;
    }
    return d < 1 ? kDueWithinDay : kDueLater;
}

std::optional<std::string> TJCallPlannerTable::NotOfThisList(const TJRecord& rec,
                                                             bool /*withHeader*/) const {
    const auto& plan = static_cast<const TJCallPlannerData&>(rec);
    // Any nonzero mark counts as done elsewhere, but the table accepts only 0 and 1. Name and
    // number are taken from the embedded entry.
    return FirstMisfit({ChoiceMisfit("done mark", plan.Done(), 1),
                        DateTimeMisfit("due time", plan.Due()),
                        PlainTextMisfit("subject", plan.Subject(), true),
                        PlainTextMisfit("second text", plan.SecondText(), true),
                        PlainTextMisfit("third text", plan.ThirdText(), true),
                        PlainTextMisfit("linked file", plan.FourthText(), true),
                        PlainTextMisfit("name", plan.Entry().Name()),
                        PlainTextMisfit("number", plan.Entry().Number())});
}

std::int32_t TJCallPlannerTable::CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                                std::int32_t column) const {
    const auto& a = static_cast<const TJCallPlannerData&>(rec1);
    const auto& b = static_cast<const TJCallPlannerData&>(rec2);
    switch (column) {
        case 0: {
            const auto sortDue = [](const TJCallPlannerData& r) {
                // All done entries share one substitute due time, so they tie with each other and
                // follow the open ones whose due time lies below 100000.
                return r.Done() != 0 ? TJCallPlannerData::kDoneSortDue : r.Due();
            };
            return CompareDoubles(sortDue(a), sortDue(b));
        }
        case 1:
            return CompareTexts(a.Subject(), b.Subject());
        case 2:
            return CompareTexts(a.Entry().Name(), b.Entry().Name());
        default:
            return TJTable::CompareRecords(rec1, rec2, column);
    }
}

}  // namespace korvane
