// Planned calls: a reminder to call a phone-book entry at a due time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/date_time.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/record_fields.h"

namespace korvane {

// Due states of a planned call.
inline constexpr std::int32_t kDueDone = 0;
inline constexpr std::int32_t kDueNow = 1;         // due or overdue
inline constexpr std::int32_t kDueWithinHour = 2;  // within 0.0416 day (59.9 minutes)
inline constexpr std::int32_t kDueWithinDay = 3;
inline constexpr std::int32_t kDueLater = 4;

// Stream: Subject, second text, third text (texts, max 500), Done (1), Due (8-byte
// date-time), the embedded phone-book entry in its own layout (extended only when this
// record is read or written extended), fourth text (max 500), a 15-byte block.
class TJCallPlannerData : public TJRecord {
  public:
    static constexpr std::string_view kClassName = "TJCallPlannerData";
    static constexpr std::size_t kMaxText = 500;
    // Due value of a done entry when sorting, so that done entries come after open ones.
    static constexpr TDateTime kDoneSortDue = 100000.0;

    std::string_view ClassName() const override { return kClassName; }
    void LoadFromStream(RecordReader& stream, bool extended) override;
    // Writes the embedded entry whatever its flags, so that the stream stays in step.
    void SaveToStream(RecordWriter& stream, bool extended) const override;
    void DescribeFields(RecordFieldList& out) const override;

    // 0 done; else by d = Due - Now in days: 1 when d <= 0, 2 when d < 0.0416, 3 when d < 1,
    // else 4.
    std::int32_t DueState(TDateTime now) const;
    std::int32_t DueState() const { return DueState(NowDateTime()); }

    const std::string& Subject() const { return subject_; }
    void SetSubject(std::string text) { subject_ = std::move(text); }
    const std::string& SecondText() const { return secondText_; }
    void SetSecondText(std::string text) { secondText_ = std::move(text); }
    const std::string& ThirdText() const { return thirdText_; }
    void SetThirdText(std::string text) { thirdText_ = std::move(text); }
    const std::string& FourthText() const { return fourthText_; }
    void SetFourthText(std::string text) { fourthText_ = std::move(text); }
    std::uint8_t Done() const { return done_; }
    void SetDone(std::uint8_t done) { done_ = done; }
    TDateTime Due() const { return due_; }
    void SetDue(TDateTime due) { due_ = due; }
    TJTelefonbuchData& Entry() { return entry_; }
    const TJTelefonbuchData& Entry() const { return entry_; }
    const ByteBlock<15>& Block() const { return block_; }
    void SetBlock(const ByteBlock<15>& block) { block_ = block; }

    // The names the forms use for the same fields.
    const std::string& Project() const { return subject_; }
    void SetProject(std::string text) { subject_ = std::move(text); }
    const std::string& Comment() const { return thirdText_; }
    void SetComment(std::string text) { thirdText_ = std::move(text); }
    const std::string& LinkedFile() const { return fourthText_; }
    void SetLinkedFile(std::string text) { fourthText_ = std::move(text); }
    TDateTime DueTime() const { return due_; }
    void SetDueTime(TDateTime due) { due_ = due; }

  private:
    std::string subject_;
    std::string secondText_;
    std::string thirdText_;
    std::uint8_t done_ = 0;
    TDateTime due_ = 0;
    TJTelefonbuchData entry_;
    std::string fourthText_;
    ByteBlock<15> block_{};
};

// Columns: 0 Due (a done entry counts as 100000.0), 1 Subject, 2 the entries' Name (both
// case-sensitive); others as the base table.
class TJCallPlannerTable : public TJTable {
  public:
    explicit TJCallPlannerTable(TComponent* owner = nullptr)
        : TJTable(owner, RecordClassOf<TJCallPlannerData>()) {}
    std::int32_t CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                std::int32_t column) const override;
    TJCallPlannerData& GetRecord(std::size_t index) const {
        return static_cast<TJCallPlannerData&>(TJTable::GetRecord(index));
    }

  protected:
    // A planned call is done (1) or not (0), is due at a date, and names a person by
    // texts without control characters.
    std::optional<std::string> NotOfThisList(const TJRecord& rec, bool withHeader) const override;
};

}  // namespace korvane
