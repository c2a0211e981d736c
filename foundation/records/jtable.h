// A table of the record store: it owns the records of one record class in insertion order,
// gives them ids, keeps a current position and a selected, sorted result set, notifies the
// listeners of JDatabase, and stores itself as a byte stream (file or registry value).
//
// Stream format: the 4 bytes "JFM2" when the table's ExtendedFormat is set and it holds at
// least one record (deleted ones counted), then every live record in list order in its
// type's layout. No count, no length, no trailer: records run to the end of the stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/component.h"
#include "foundation/records/jrecord.h"
#include "foundation/records/record_arena.h"
#include "foundation/records/record_stream.h"

namespace korvane {

class TEZRegistry;

// The id callers see when no record could be appended.
inline constexpr std::int32_t kNoRecordId = 0x0FFFFFFF;

// The stream header of tables in the extended format.
inline constexpr std::string_view kExtendedHeader = "JFM2";

class TJTable : public TComponent {
  public:
    TJTable(TComponent* owner, TJRecordClass recordClass);
    virtual ~TJTable();

    // Whether streams written by this table carry the "JFM2" header and the extended layout.
    virtual bool ExtendedFormat() const { return false; }
    // Negative, zero or positive by a column number; the base compares ids for column -1.
    virtual std::int32_t CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                        std::int32_t column) const;
    // The text a column compares byte-wise, as CompareTexts does, for a column that compares
    // nothing else; nothing for other columns. A sort then takes each record's text once
    // instead of at every comparison. The text stays valid until the record changes.
    virtual std::optional<std::string_view> TextSortKey(const TJRecord& /*rec*/,
                                                        std::int32_t /*column*/) const {
        return std::nullopt;
    }
    // Marks every record deleted and packs inside one update bracket (one JDB_TABLECHANGED
    // when there were records); then no current record and the id counter back at 0.
    virtual void Clear();

    const std::string& TableName() const { return tableName_; }
    void SetTableName(std::string name) { tableName_ = std::move(name); }
    const TJRecordClass& RecordClass() const { return recordClass_; }

    std::int32_t NextId();
    // Creates a record (flags new, next id) at the end and makes it current; no notification.
    // Returns nullptr and adds nothing when no record can be made (ids exhausted, no memory).
    TJRecord* Append();

    void PostRecord(TJRecord* rec);
    void PostCurrent();
    void DeleteRecord(TJRecord* rec);
    void DeleteCurrent();

    std::size_t RecordCount() const { return records_.size(); }
    // Throws std::out_of_range for an index outside the list.
    TJRecord& GetRecord(std::size_t index) const;
    TJRecord& CurrentRecord() const;
    std::int32_t CurrentIndex() const { return currentIndex_; }
    void SetCurrentIndex(std::int32_t index);
    // The record with an id, or nullptr; in constant time (the records' ids rise along the
    // list, and the table keeps where each id sits).
    TJRecord* FindById(std::int32_t id) const;
    // Makes the record with Rec's id current; false (and no change) when there is none.
    bool Locate(const TJRecord& rec);

    // Rebuilds the result set: every record, in list order, whose flags share a bit with
    // IncludeMask and none with ExcludeMask (only the first with FirstOnly).
    void Select(std::uint8_t includeMask, std::uint8_t excludeMask, bool firstOnly);
    // Orders the result set by a comma-separated list of column numbers; direction 2 is
    // descending, 0 leaves the order, any other ascending. Throws std::invalid_argument for
    // an item that is not a number.
    void Sort(std::string_view columns, std::uint8_t direction);
    const std::vector<TJRecord*>& ResultSet() const { return resultSet_; }

    void BeginUpdate();
    void EndUpdate();
    std::int32_t UpdateCount() const { return updateCount_; }
    void NotifyRecordChanged(TJRecord* rec);
    // Frees every record flagged deleted (later inside an update bracket). Records leaving
    // the table leave the result set too, so it never refers to a freed record.
    void Pack();

    // Appends the records of a stream with fresh ids (flags new, or new + transient). Only
    // whole records are kept: the load ends before a record that the stream cuts off or whose
    // texts run out of place (LastLoadIssue says where).
    void LoadFromStream(RecordReader& stream) { ReadRecords(stream, 0); }
    void LoadTransientFromStream(RecordReader& stream) { ReadRecords(stream, kRecordTransient); }
    void SaveToStream(RecordWriter& stream) const;
    RecordBytes SaveToBytes() const;

    // Throws ERecordStoreError naming the file when it cannot be read, or when it is no file
    // of this kind of table (EWrongTableFile): the files of a table without the extended
    // format never begin with "JFM2", and every record of a file must be one of this
    // table's (NotOfThisList; the load stops at the first that is not). A file that the
    // machine could not read (memory ran out, no descriptor was left, the disk failed)
    // throws ETableUnreadable: nothing shows it damaged. Either way nothing is loaded.
    void LoadFromFile(const std::string& fileName, bool transient = false);
    // Appends the records of a piece of a table file that followed what this table loaded or
    // saved (records another program appended), checked as a file's records are. False, with
    // nothing added, when the piece is not whole records of this table. Not for a table in
    // the extended format, whose records are read by the file's header.
    bool LoadFileRecords(const RecordBytes& piece);
    // Writes a temporary file beside the target and renames it over the target, so that the
    // old list stays whole until the new one is complete on disk.
    void SaveToFile(const std::string& fileName) const;

    // Loads the REG_BINARY value ValueName below the registry's key when it exists (a missing
    // value loads nothing); a name with backslashes names a sub-key path and the value
    // ("Numbers\DbReject"). Store errors pass as EEzRegistryError; memory that runs out
    // as ETableUnreadable, with nothing loaded.
    void LoadFromRegistry(TEZRegistry& registry, const std::string& valueName);
    // Stores the table as that value; a table that saves no bytes deletes the value.
    void SaveToRegistry(TEZRegistry& registry, const std::string& valueName) const;

    // The irregularity of the last load, with the offset in the stream: the record that ended
    // the load (cut off at the end, a text without terminator), else the first value that was
    // out of range; none when the stream was well-formed.
    const std::optional<StreamIssue>& LastLoadIssue() const { return lastLoadIssue_; }

  protected:
    void ReadRecords(RecordReader& stream, std::uint8_t mark);
    // StreamSize: the stream's size as far as known, for the room a load makes. With
    // CheckShape (a file's records), each record must be one of this table's: the load stops
    // at the first that is not, with foreignFile_ saying which and why.
    void ReadRecordsFrom(RecordPieces& pieces, std::uint8_t mark, std::size_t streamSize,
                         bool checkShape = false);
    // A record has joined the list (appended or loaded) with its id; records have left it
    // (Pack). Tables that keep indexes of their records follow the list through these.
    virtual void RecordJoined(TJRecord& /*rec*/) {}
    virtual void RecordsLeft() {}
    // Why a record read from a file is none of this table's (a value that no writer of its
    // layout gives, as another list's bytes or random bytes do), or nothing when it may be
    // one. WithHeader: the file began with the "JFM2" header of the extended format, which
    // names an extended table's file by itself.
    virtual std::optional<std::string> NotOfThisList(const TJRecord& /*rec*/,
                                                     bool /*withHeader*/) const {
        return std::nullopt;
    }
    // A load has added its records (before the table's change is announced); while it runs,
    // Loading is true, so that a table may index the loaded records in one pass at the end.
    virtual void RecordsLoaded() {}
    bool Loading() const { return loading_; }

  private:
    // Throws EWrongTableFile when the file's first bytes show another table's file.
    void CheckFileKind(RecordPieces& file, const std::string& fileName) const;
    // What a load that fails is rolled back to: the table as it was before.
    struct LoadStart {
        std::size_t count = 0;
        std::int32_t idCounter = 0;
        std::int32_t current = -1;
        std::size_t sizeHint = 0;
        TRecordArena::Mark arena{};
        std::optional<StreamIssue> issue;
    };
    LoadStart StartLoad() const;
    void RollBackLoad(LoadStart& start);
    // Runs `load`; when it fails, the table is rolled back to what it held before, and memory
    // that ran out becomes ETableUnreadable naming `source`.
    void LoadWhole(const std::string& source, const std::function<void()>& load);
    // Sorts the records by the texts of the first column (TextSortKey), then by the other
    // columns; false, leaving them as they are, when the first column has no texts.
    bool SortByTextKeys(std::vector<TJRecord*>& records, const std::vector<std::int32_t>& columns,
                        bool descending) const;
    // The list index of the record with an id, or -1.
    std::int32_t IndexOfId(std::int32_t id) const;
    void AddToList(TJRecordPtr rec);
    // An empty record for a load: in the arena when its class can be placed there.
    TJRecordPtr CreateForLoad();
    void RebuildIdSlots();
    void ReserveForLoad(std::size_t streamBytes);
    // Writes the stream; with Spill, hands the writer over whenever a record leaves it with
    // SpillBytes or more gathered, and at the end, so that a save into a file holds only a
    // piece. Spill empties the writer and returns false when the save cannot go on.
    using SpillFn = std::function<bool(RecordWriter& stream)>;
    void SaveRecords(RecordWriter& stream, const SpillFn& spill, std::size_t spillBytes) const;

    // Loaded records and their texts; it outlives the records (declared before them), and is
    // let go when the list is empty.
    TRecordArena arena_;
    std::vector<TJRecordPtr> records_;
    // Ids are given in rising order and the list keeps that order. While they run one by one
    // along the list (idsInLine_: a load, appends, and packs that took only the oldest or
    // newest records), the record with id firstSlotId_ + i is at list index i. Otherwise slot
    // (id - firstSlotId_) holds the list index of that id, -1 for an id no record has (any
    // more); rebuilt when records leave, until then a slot costs 4 bytes for every id given.
    bool idsInLine_ = true;
    std::vector<std::int32_t> idSlots_;
    std::int32_t firstSlotId_ = 1;
    // The size of the stream the table last saved or loaded: a save makes its buffer this
    // big (and a little more) at once instead of growing it from empty.
    mutable std::size_t streamSizeHint_ = 0;
    std::vector<TJRecord*> resultSet_;
    std::int32_t idCounter_ = 0;
    std::string tableName_;
    std::int32_t updateCount_ = 0;
    bool tableChangePending_ = false;
    bool packPending_ = false;
    bool loading_ = false;
    std::int32_t currentIndex_ = -1;
    TJRecordClass recordClass_;
    std::optional<StreamIssue> lastLoadIssue_;
    // Why the file of the last load is another list's, for LoadFromFile.
    std::optional<std::string> foreignFile_;
};

// Opens an update bracket for its lifetime.
class TJUpdateBracket {
  public:
    explicit TJUpdateBracket(TJTable& table) : table_(table) { table_.BeginUpdate(); }
    ~TJUpdateBracket() { table_.EndUpdate(); }
    TJUpdateBracket(const TJUpdateBracket&) = delete;
    TJUpdateBracket& operator=(const TJUpdateBracket&) = delete;

  private:
    TJTable& table_;
};

// The id of an appended record, or kNoRecordId when Append could make none.
inline std::int32_t AppendedId(const TJRecord* rec) {
    return rec != nullptr ? rec->Id() : kNoRecordId;
}

// -1, 0 or 1 for a three-way comparison of two values.
template <class T>
std::int32_t CompareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Byte-wise, case-sensitive comparison of two texts: -1, 0 or 1.
std::int32_t CompareTexts(std::string_view a, std::string_view b);

// -1, 0 or 1 for two floating-point values; NaN sorts before every number and equal to
// another NaN, so that a damaged value cannot upset a sort.
std::int32_t CompareDoubles(double a, double b);

}  // namespace korvane
