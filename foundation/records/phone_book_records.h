// Phone-book entries. The phone-book table is the one table whose streams carry the "JFM2"
// header and the extended layout. The same record holds contacts of other sources (loaded
// transient, never written back) and the entry embedded in every call-planner entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/records/dialable_index.h"
#include "foundation/records/jtable.h"

namespace korvane {

// The dialling rules that turn a number as entered into its dialable form. The program sets
// the telephony object's rules at start; until then a number is dialled as it stands.
// An entry keeps three dialable forms, one for each way a caller's number can be presented
// (international, national, subscriber); `forms` gives them, and without it all three are
// the dialable form.
using DialableNumberRule = std::function<std::string(const std::string& number)>;
using DialableForms = std::array<std::string, 3>;
using DialableFormsRule = std::function<DialableForms(const std::string& number)>;
void SetDialableNumberRule(DialableNumberRule rule, DialableFormsRule forms = nullptr);
std::string GetDialableNumber(const std::string& number);
DialableForms GetDialableForms(const std::string& number);

// Stream: Name (text, max 500), Number (text, max 500), packed option byte (bits 0-3
// Option1, 4-5 Option2, 6-7 Option3); extended only: marker text ("~" + extra text when the
// marker flag is set, else empty), Note, four reserved empty texts (all max 500).
// A transient entry writes nothing.
class TJTelefonbuchData : public TJRecord {
  public:
    static constexpr std::string_view kClassName = "TJTelefonbuchData";
    static constexpr std::size_t kMaxText = 500;
    static constexpr std::size_t kReservedTexts = 4;
    static constexpr std::size_t kDialableCopies = 3;

    std::string_view ClassName() const override { return kClassName; }
    void LoadFromStream(RecordReader& stream, bool extended) override;
    // Writes nothing for a transient entry.
    void SaveToStream(RecordWriter& stream, bool extended) const override;
    // Writes the entry's layout whatever its flags (the call planner embeds entries so).
    void SaveFields(RecordWriter& stream, bool extended) const;
    std::int32_t MatchPrefix(std::string_view text) const override;
    std::int32_t MatchText(std::string_view text) const override;
    void DescribeFields(RecordFieldList& out) const override;

    const std::string& Number() const { return number_; }
    // Stores a different number with its dialable forms; an equal text changes nothing.
    void SetNumber(const std::string& text);
    const std::string& DialableNumber(std::size_t copy = 0) const { return dialable_.at(copy); }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::uint8_t Option1() const { return option1_; }
    void SetOption1(std::uint8_t v) { option1_ = v; }
    std::uint8_t Option2() const { return option2_; }
    void SetOption2(std::uint8_t v) { option2_ = v; }
    std::uint8_t Option3() const { return option3_; }
    void SetOption3(std::uint8_t v) { option3_ = v; }
    bool MarkerFlag() const { return markerFlag_; }
    void SetMarkerFlag(bool v) { markerFlag_ = v; }
    const std::string& ExtraText() const { return extraText_; }
    void SetExtraText(std::string text) { extraText_ = std::move(text); }
    const std::string& Note() const { return note_; }
    void SetNote(std::string note) { note_ = std::move(note); }

    // The names the forms use for the same fields.
    std::uint8_t SpeedDialKey() const { return option1_; }  // 0 none, else key number + 1
    void SetSpeedDialKey(std::uint8_t v) { option1_ = v; }
    std::uint8_t SpeedDialShift() const { return option3_; }  // 0 plain, 1 Shift, 2 Alt
    void SetSpeedDialShift(std::uint8_t v) { option3_ = v; }
    bool UseOwnMsn() const { return markerFlag_; }
    void SetUseOwnMsn(bool v) { markerFlag_ = v; }
    const std::string& OwnMsn() const { return extraText_; }
    void SetOwnMsn(std::string msn) { extraText_ = std::move(msn); }
    const std::string& Category() const { return note_; }
    void SetCategory(std::string category) { note_ = std::move(category); }

    // Packed option byte of the stream.
    std::uint8_t PackedOptions() const;
    void UnpackOptions(std::uint8_t packed);

  protected:
    void SaveForAssign(RecordWriter& stream) const override { SaveFields(stream, true); }

  private:
    std::string number_;
    std::string name_;
    std::uint8_t option1_ = 0;
    std::uint8_t option2_ = 0;
    std::uint8_t option3_ = 0;
    bool markerFlag_ = false;
    std::string extraText_;
    std::string note_;
    DialableForms dialable_;
};

// Columns: 0 Name, 1 Number, 2 Note (case-sensitive, byte-wise), 3 Option1; others as the
// base table. The table keeps an index of its entries' dialable forms, so that a caller's
// number is found without walking the book.
class TJTelefonbuchTable : public TJTable {
  public:
    explicit TJTelefonbuchTable(TComponent* owner = nullptr)
        : TJTable(owner, RecordClassOf<TJTelefonbuchData>()) {}
    bool ExtendedFormat() const override { return true; }
    std::int32_t CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                std::int32_t column) const override;
    TJTelefonbuchData& GetRecord(std::size_t index) const {
        return static_cast<TJTelefonbuchData&>(TJTable::GetRecord(index));
    }

    // The id of the first entry in list order, not flagged deleted, one of whose dialable
    // forms named by Copies (bit 0 the first, bit 1 the second, bit 2 the third) equals Text
    // ignoring letter case (Windows-1252); kNoRecordId when there is none.
    std::int32_t FindDialable(std::string_view text, std::uint8_t copies) const;

    // An entry of this table has new dialable forms (SetNumber tells its table).
    void DialableFormsChanged(const TJTelefonbuchData& entry, const DialableForms& old);

  protected:
    void RecordJoined(TJRecord& rec) override;
    void RecordsLeft() override;

  private:
    void IndexEntry(const TJTelefonbuchData& entry);

    TDialableIndex dialableIndex_;
};

}  // namespace korvane
