// Phone-book entries. The phone-book table is the one table whose streams carry the "JFM2"
// header and the extended layout. The same record holds contacts of other sources (loaded
// transient, never written back) and the entry embedded in every call-planner entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/records/dialable_form_buffer.h"
#include "foundation/records/dialable_index.h"
#include "foundation/records/jtable.h"
#include "foundation/records/packed_texts.h"

namespace korvane {

// The dialling rules that turn a number as entered into its dialable form. The program sets
// the telephony object's rules at start; until then a number is dialled as it stands.
// An entry has three dialable forms, one for each way a caller's number can be presented
// (international, national, subscriber); `forms` gives them, and without it all three are
// the dialable form. The forms are made from the number when they are asked for, never
// stored: the installed rules always give them.
using DialableNumberRule = std::function<std::string(const std::string& number)>;
using DialableForms = std::array<std::string, 3>;
using DialableFormsRule = std::function<DialableForms(const std::string& number)>;
// Makes a number's three forms into a buffer by the rules that were in force when it was
// made, the same forms `forms` gives: a load asks for one and makes every entry's forms with
// it, without a lock or a string for each.
using DialableFormMaker = std::function<void(std::string_view number, TDialableFormBuffer& out)>;
// Gives a maker of the rules in force.
using DialableFormMakerRule = std::function<DialableFormMaker()>;
void SetDialableNumberRule(DialableNumberRule rule, DialableFormsRule forms = nullptr,
                           DialableFormMakerRule maker = nullptr);
std::string GetDialableNumber(const std::string& number);
DialableForms GetDialableForms(const std::string& number);
// A maker of the forms GetDialableForms gives now (the installed maker's, else one that asks
// the installed rules).
DialableFormMaker GetDialableFormMaker();
// The installed rules now give other forms (the owner of the rules changed their texts):
// indexes of dialable forms are made afresh at their next lookup.
void DialableRulesChanged();
// Rises whenever the rules are set or changed.
std::uint64_t DialableRulesGeneration();

// Stream: Name (text, max 500), Number (text, max 500), packed option byte (bits 0-3
// Option1, 4-5 Option2, 6-7 Option3); extended only: marker text ("~" + extra text when the
// marker flag is set, else empty), Note, four reserved empty texts (all max 500).
// A transient entry writes nothing.
//
// An entry keeps all its texts in one block (a phone book of 100,000 entries would otherwise
// make half a million small allocations).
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
    std::optional<std::string_view> PrefixText() const override { return Name(); }
    std::int32_t MatchText(std::string_view text) const override;
    void PrefetchTexts() const override { texts_.Prefetch(); }
    void DescribeFields(RecordFieldList& out) const override;

    // The texts stay valid until the entry's next change.
    std::string_view Number() const { return texts_.Get(kNumberText); }
    // Stores a different number; an equal text changes nothing.
    void SetNumber(std::string_view text);
    // The number's dialable form by the installed rules. Throws std::out_of_range for a copy
    // beyond the third.
    std::string DialableNumber(std::size_t copy = 0) const;
    // All three forms, made in one go.
    DialableForms DialableNumbers() const;
    // The same forms made into Out by Maker (GetDialableFormMaker's, asked once for many
    // entries).
    void MakeDialableNumbers(const DialableFormMaker& maker, TDialableFormBuffer& out) const;
    std::string_view Name() const { return texts_.Get(kNameText); }
    void SetName(std::string_view name) { texts_.Set(kNameText, name); }
    std::uint8_t Option1() const { return option1_; }
    void SetOption1(std::uint8_t v) { option1_ = v; }
    std::uint8_t Option2() const { return option2_; }
    void SetOption2(std::uint8_t v) { option2_ = v; }
    std::uint8_t Option3() const { return option3_; }
    void SetOption3(std::uint8_t v) { option3_ = v; }
    bool MarkerFlag() const { return markerFlag_; }
    void SetMarkerFlag(bool v) { markerFlag_ = v; }
    std::string_view ExtraText() const { return texts_.Get(kExtraText); }
    void SetExtraText(std::string_view text) { texts_.Set(kExtraText, text); }
    std::string_view Note() const { return texts_.Get(kNoteText); }
    void SetNote(std::string_view note) { texts_.Set(kNoteText, note); }

    // The names the forms use for the same fields.
    std::uint8_t SpeedDialKey() const { return option1_; }  // 0 none, else key number + 1
    void SetSpeedDialKey(std::uint8_t v) { option1_ = v; }
    std::uint8_t SpeedDialShift() const { return option3_; }  // 0 plain, 1 Shift, 2 Alt
    void SetSpeedDialShift(std::uint8_t v) { option3_ = v; }
    bool UseOwnMsn() const { return markerFlag_; }
    void SetUseOwnMsn(bool v) { markerFlag_ = v; }
    std::string_view OwnMsn() const { return ExtraText(); }
    void SetOwnMsn(std::string_view msn) { SetExtraText(msn); }
    std::string_view Category() const { return Note(); }
    void SetCategory(std::string_view category) { SetNote(category); }

    // Packed option byte of the stream.
    std::uint8_t PackedOptions() const;
    void UnpackOptions(std::uint8_t packed);

  protected:
    void SaveForAssign(RecordWriter& stream) const override { SaveFields(stream, true); }

  private:
    enum : std::size_t { kNameText, kNumberText, kNoteText, kExtraText, kTextCount };
    using Texts = std::array<std::string_view, kTextCount>;
    // Stores Texts as the entry's texts (in Arena when one is given: the entry is being
    // loaded); a different number of an entry in a book tells the book its new forms.
    void ReplaceTexts(Texts& texts, TRecordArena* arena = nullptr);

    TPackedTexts<kTextCount> texts_;
    std::uint8_t option1_ = 0;
    std::uint8_t option2_ = 0;
    std::uint8_t option3_ = 0;
    bool markerFlag_ = false;
    // Whether the number was ever set or loaded: until then the forms are the number itself
    // (an entry made without a number gives no form a rule would make of an empty one).
    bool numberGiven_ = false;
};

// Columns: 0 Name, 1 Number, 2 Note (case-sensitive, byte-wise), 3 Option1; others as the
// base table. The table keeps an index of its entries' dialable forms, so that a caller's
// number is found without walking the book. The index follows the list: an appended entry
// joins it at once, a loaded book is indexed in one pass at the end of the load, and a pack
// rebuilds it, so that no lookup waits for it.
class TJTelefonbuchTable : public TJTable {
  public:
    explicit TJTelefonbuchTable(TComponent* owner = nullptr)
        : TJTable(owner, RecordClassOf<TJTelefonbuchData>()) {}
    bool ExtendedFormat() const override { return true; }
    std::int32_t CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                std::int32_t column) const override;
    std::optional<std::string_view> TextSortKey(const TJRecord& rec,
                                                std::int32_t column) const override;
    TJTelefonbuchData& GetRecord(std::size_t index) const {
        return static_cast<TJTelefonbuchData&>(TJTable::GetRecord(index));
    }

    // The id of the first entry in list order, not flagged deleted, one of whose dialable
    // forms named by Copies (bit 0 the first, bit 1 the second, bit 2 the third) equals Text
    // ignoring letter case (Windows-1252); kNoRecordId when there is none.
    std::int32_t FindDialable(std::string_view text, std::uint8_t copies) const;

    // An entry of this table has new dialable forms instead of Old (SetNumber tells its
    // table).
    void DialableFormsChanged(const TJTelefonbuchData& entry, const DialableForms& old);

    // Builds the index of dialable forms afresh over the whole list (as a pack does).
    void RebuildDialableIndex();
    // The bytes the index of dialable forms takes.
    std::size_t DialableIndexBytes() const { return dialableIndex_.MemoryBytes(); }

  protected:
    // A file with the "JFM2" header is a phone book's. An entry of the short layout, without
    // it, has a name or a number, and texts without control characters, as the editors write
    // them; another table's records read in this layout give empty or binary texts.
    std::optional<std::string> NotOfThisList(const TJRecord& rec, bool withHeader) const override;
    void RecordJoined(TJRecord& rec) override;
    void RecordsLoaded() override;
    void RecordsLeft() override;

  private:
    using KeyHashes = std::array<std::uint32_t, TJTelefonbuchData::kDialableCopies>;
    // Appends the entry's forms by their keys' hashes (one a copy), forms of
    // equal hashes as one that stands for all their copies.
    static void AppendForms(std::int32_t id, const KeyHashes& keyHashes,
                            std::vector<TDialableIndex::Form>& forms);
    // Adds the entries that joined the list since the last catch-up.
    void CatchUpIndex() const;

    // The index holds the first indexedCount_ entries of the list, up to the id
    // lastIndexedId_ (ids rise along the list), by the rules of indexedGeneration_; a lookup
    // during a load brings it up to the list's end, a lookup after a change of the rules
    // makes it afresh.
    mutable TDialableIndex dialableIndex_;
    mutable std::uint64_t indexedGeneration_ = 0;
    mutable std::size_t indexedCount_ = 0;
    mutable std::int32_t lastIndexedId_ = 0;
};

}  // namespace korvane
