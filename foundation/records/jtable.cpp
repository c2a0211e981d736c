#include "foundation/records/jtable.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <stdexcept>

#include "foundation/ez_registry.h"
#include "foundation/records/jdatabase.h"
#include "foundation/records/record_files.h"

namespace korvane {
namespace {

// Long loads and saves let the application handle pending messages this often.
constexpr std::size_t kRecordsPerMessagePump = 50;

// A stream's size over this is the number of records a load makes room for at once; most
// records take more bytes than this, so the lists rarely grow during a load.
constexpr std::size_t kSmallRecordBytes = 16;

// The arena memory a load expects for each byte of its stream: a record object and its texts
// take two to three times their stream bytes. Memory the records do not reach is never
// touched and costs nothing. The first two bytes of memory per stream byte are taken for
// certain (a phone book's and a journal's records take 2.05), and huge pages back them.
constexpr std::size_t kArenaBytesPerStreamByte = 3;
constexpr std::size_t kCertainArenaBytesPerStreamByte = 2;

// A load reads on from a file when fewer bytes than a quarter of the file's pieces are at hand
// (at least 4 KB, more than a record of any type takes; one that takes more is read again
// with more), so that reading on moves little of a piece.
std::size_t loadLookAhead(std::size_t streamBytes) {
    return TableFilePieceBytes(streamBytes) / 4;
}

// How far ahead Select asks for records.
constexpr std::size_t kSelectLookAhead = 16;

// Ids stop below the "none" value so that no record can be mistaken for a failed append.
constexpr std::int32_t kLastId = kNoRecordId - 1;

std::int32_t parseColumn(std::string_view item, std::string_view columns) {
    std::string_view digits = item;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
        digits.remove_prefix(1);
    }
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument("'" + std::string(item) +
                                    "' is not a valid integer value (sort columns \"" +
                                    std::string(columns) + "\")");
    }
    return value;
}

std::vector<std::int32_t> parseColumns(std::string_view columns) {
    std::vector<std::int32_t> result;
    if (columns.empty()) {
        return result;
    }
    std::size_t start = 0;
    for (;;) {
        const auto comma = columns.find(',', start);
        result.push_back(parseColumn(columns.substr(start, comma - start), columns));
        if (comma == std::string_view::npos) {
            return result;
        }
        start = comma + 1;
    }
}

// A record's sort text, taken once: its first sixteen bytes as two numbers that order as
// the bytes do (bytes past the end count as zeros), so that most comparisons read neither
// the record nor its texts, equal short texts included.
struct SortText {
    static constexpr std::size_t kHeadBytes = 16;

    SortText(std::string_view text, TJRecord* record) : data(text.data()), rec(record) {
        size = text.size();
        for (std::size_t k = 0; k < kHeadBytes; ++k) {
            const std::uint64_t byte = k < size ? static_cast<unsigned char>(text[k]) : 0u;
            head[k / 8] = head[k / 8] << 8 | byte;
        }
    }
    // -1, 0 or 1 as CompareTexts gives for the two texts.
    std::int32_t Compare(const SortText& other) const {
        for (std::size_t i = 0; i < 2; ++i) {
            if (head[i] != other.head[i]) {
                return head[i] < other.head[i] ? -1 : 1;
            }
        }
        // The first sixteen bytes agree: a text no longer than that is the other's beginning.
        if (size <= kHeadBytes || other.size <= kHeadBytes) {
            return CompareValues(size, other.size);
        }
        return CompareTexts(std::string_view(data + kHeadBytes, size - kHeadBytes),
                            std::string_view(other.data + kHeadBytes, other.size - kHeadBytes));
    }

    std::uint64_t head[2] = {0, 0};
    const char* data;
    std::size_t size;
    TJRecord* rec;
};

}  // namespace

std::int32_t CompareTexts(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::int32_t CompareDoubles(double a, double b) {
    const bool aNan = a != a;
    const bool bNan = b != b;
    if (aNan || bNan) {
        return aNan && bNan ? 0 : (aNan ? -1 : 1);
    }
    return CompareValues(a, b);
}

TJTable::TJTable(TComponent* owner, TJRecordClass recordClass)
    : TComponent(owner), recordClass_(recordClass) {
    JDatabase().RegisterTable(this);
}

TJTable::~TJTable() {
    // The records go without a notice: a listener that saves its table on every change
    // would otherwise store an empty list in place of the user's data.
    resultSet_.clear();
    records_.clear();
    JDatabase().UnregisterTable(this);
}

std::int32_t TJTable::CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                     std::int32_t column) const {
    return column == -1 ? CompareValues(rec1.Id(), rec2.Id()) : 0;
}

std::int32_t TJTable::NextId() {
    if (idCounter_ >= kLastId) {
        throw ERecordStoreError("table \"" + tableName_ +
                                "\" has given out every record id; save and reload it");
    }
    return ++idCounter_;
}

TJRecord* TJTable::Append() {
    if (idCounter_ >= kLastId) {
        return nullptr;
    }
    TJRecordPtr rec;
    try {
        rec.reset(recordClass_.create().release());
        // Room first, so that adding the record cannot fail half-way; grown geometrically.
        if (records_.size() == records_.capacity()) {
            records_.reserve(std::max<std::size_t>(16, records_.capacity() * 2));
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    rec->SetFlags(kRecordNew);
    rec->SetTable(this);
    rec->SetId(NextId());
    AddToList(std::move(rec));
    currentIndex_ = static_cast<std::int32_t>(records_.size() - 1);
    return records_.back().get();
}

TJRecordPtr TJTable::CreateForLoad() {
    if (recordClass_.createAt == nullptr) {
        return TJRecordPtr(recordClass_.create().release());
    }
    TJRecordPtr rec(
        recordClass_.createAt(arena_.Allocate(recordClass_.size, recordClass_.alignment)));
    rec->inArena_ = true;
    return rec;
}

void TJTable::AddToList(TJRecordPtr rec) {
    const std::int32_t id = rec->Id();
    records_.push_back(std::move(rec));
    const auto index = static_cast<std::int32_t>(records_.size() - 1);
    if (index == 0) {
        firstSlotId_ = id;
        idsInLine_ = true;
        idSlots_.clear();
    }
    if (idsInLine_) {
        if (static_cast<std::int64_t>(id) - firstSlotId_ != index) {
            RebuildIdSlots();  // a gap (or ids the table did not give): slots from here on
        }
    } else if (id < firstSlotId_) {
        RebuildIdSlots();  // not with ids the table gave; kept correct all the same
    } else {
        const auto slot = static_cast<std::size_t>(id - firstSlotId_);
        if (slot >= idSlots_.size()) {
            idSlots_.resize(slot + 1, -1);
        }
        idSlots_[slot] = index;
    }
    RecordJoined(*records_.back());
}

void TJTable::ReserveForLoad(std::size_t streamBytes) {
    // Room for the most records such a stream may plausibly hold, so that a long load does not
    // copy the list again and again (with old and new copy alive at once); the room no record
    // takes is never written and costs no memory.
    const std::size_t records = records_.size() + streamBytes / kSmallRecordBytes;
    arena_.Expect(streamBytes * kArenaBytesPerStreamByte,
                  streamBytes * kCertainArenaBytesPerStreamByte);
    try {
        records_.reserve(records);
        if (!idsInLine_) {
            idSlots_.reserve(idSlots_.size() + streamBytes / kSmallRecordBytes);
        }
    } catch (const std::exception&) {
        // Without the room the lists grow as records come.
    }
}

void TJTable::RebuildIdSlots() {
    std::vector<std::int32_t> slots;
    firstSlotId_ = idCounter_ + 1;
    idsInLine_ = true;
    if (!records_.empty()) {
        const auto [low, high] =
            std::minmax_element(records_.begin(), records_.end(),
                                [](const auto& a, const auto& b) { return a->Id() < b->Id(); });
        firstSlotId_ = (*low)->Id();
        for (std::size_t i = 0; i < records_.size() && idsInLine_; ++i) {
            idsInLine_ = static_cast<std::int64_t>(records_[i]->Id()) - firstSlotId_ ==
                         static_cast<std::int64_t>(i);
        }
        if (!idsInLine_) {
            slots.assign(static_cast<std::size_t>((*high)->Id() - firstSlotId_) + 1, -1);
            for (std::size_t i = 0; i < records_.size(); ++i) {
                slots[static_cast<std::size_t>(records_[i]->Id() - firstSlotId_)] =
                    static_cast<std::int32_t>(i);
            }
        }
    }
    idSlots_ = std::move(slots);
}

std::int32_t TJTable::IndexOfId(std::int32_t id) const {
    // A record's id is the table's to give (SetId is for the table and for records outside
    // any table): the place is the answer, without a look at the record.
    if (id < firstSlotId_) {
        return -1;
    }
    const auto offset = static_cast<std::size_t>(id - firstSlotId_);
    if (idsInLine_) {
        return offset < records_.size() ? static_cast<std::int32_t>(offset) : -1;
    }
    return offset < idSlots_.size() ? idSlots_[offset] : -1;
}

void TJTable::PostRecord(TJRecord* rec) {
    if (rec == nullptr) {
        return;
    }
    rec->SetFlags(rec->Flags() | kRecordModified);
    NotifyRecordChanged(rec);
}

void TJTable::PostCurrent() {
    if (currentIndex_ > -1) {
        PostRecord(&CurrentRecord());
    }
}

void TJTable::DeleteRecord(TJRecord* rec) {
    if (rec == nullptr) {
        return;
    }
    rec->SetFlags(rec->Flags() | kRecordDeleted);
    NotifyRecordChanged(rec);
}

void TJTable::DeleteCurrent() {
    if (currentIndex_ > -1) {
        DeleteRecord(&CurrentRecord());
    }
}

TJRecord& TJTable::GetRecord(std::size_t index) const {
    if (index >= records_.size()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) +
                                ") in table \"" + tableName_ + "\"");
    }
    return *records_[index];
}

TJRecord& TJTable::CurrentRecord() const {
    if (currentIndex_ < 0) {
        throw std::out_of_range("List index out of bounds (-1) in table \"" + tableName_ + "\"");
    }
    return GetRecord(static_cast<std::size_t>(currentIndex_));
}

void TJTable::SetCurrentIndex(std::int32_t index) {
    currentIndex_ = (index >= 0 && static_cast<std::size_t>(index) < records_.size()) ? index : -1;
}

TJRecord* TJTable::FindById(std::int32_t id) const {
    const std::int32_t index = IndexOfId(id);
    return index >= 0 ? records_[static_cast<std::size_t>(index)].get() : nullptr;
}

bool TJTable::Locate(const TJRecord& rec) {
    const std::int32_t index = IndexOfId(rec.Id());
    if (index < 0) {
        return false;
    }
    currentIndex_ = index;
    return true;
}

void TJTable::Select(std::uint8_t includeMask, std::uint8_t excludeMask, bool firstOnly) {
    resultSet_.clear();
    for (std::size_t i = 0; i < records_.size(); ++i) {
        // Asking for a record a few places ahead hides most of the wait for memory.
        if (i + kSelectLookAhead < records_.size()) {
            __builtin_prefetch(records_[i + kSelectLookAhead].get());
        }
        const TJRecord* rec = records_[i].get();
        if ((rec->Flags() & includeMask) != 0 && (rec->Flags() & excludeMask) == 0) {
            resultSet_.push_back(records_[i].get());
            if (firstOnly) {
                break;
            }
        }
    }
}

void TJTable::Sort(std::string_view columns, std::uint8_t direction) {
    const std::vector<std::int32_t> columnList = parseColumns(columns);
    if (columnList.empty() || direction == 0) {
        return;
    }
    const bool descending = direction == 2;
    // The comparison carries its own columns; it sorts a copy, so that a comparison that
    // touches the table cannot pull the result set from under the sort.
    auto less = [this, &columnList, descending](const TJRecord* a, const TJRecord* b) {
        for (const std::int32_t column : columnList) {
            const std::int32_t c = CompareRecords(*a, *b, column);
            if (c != 0) {
                return descending ? c > 0 : c < 0;
            }
        }
        return false;
    };
    std::vector<TJRecord*> sorted = resultSet_;
    if (!SortByTextKeys(sorted, columnList, descending)) {
        std::stable_sort(sorted.begin(), sorted.end(), less);
    }
    resultSet_ = std::move(sorted);
}

bool TJTable::SortByTextKeys(std::vector<TJRecord*>& records,
                             const std::vector<std::int32_t>& columns, bool descending) const {
    std::vector<SortText> keyed;
    keyed.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i + kSelectLookAhead < records.size()) {
            __builtin_prefetch(records[i + kSelectLookAhead]);
        }
        if (i + kSelectLookAhead / 2 < records.size()) {
            records[i + kSelectLookAhead / 2]->PrefetchTexts();
        }
        const std::optional<std::string_view> text = TextSortKey(*records[i], columns.front());
        if (!text) {
            return false;
        }
        keyed.emplace_back(*text, records[i]);
    }
    const auto compare = [this, &columns](const SortText& a, const SortText& b) {
        std::int32_t c = a.Compare(b);
        for (std::size_t i = 1; c == 0 && i < columns.size(); ++i) {
            c = CompareRecords(*a.rec, *b.rec, columns[i]);
        }
        return c;
    };
    std::stable_sort(keyed.begin(), keyed.end(), [&](const SortText& a, const SortText& b) {
        const std::int32_t c = compare(a, b);
        return descending ? c > 0 : c < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        records[i] = keyed[i].rec;
    }
    return true;
}

void TJTable::BeginUpdate() {
    ++updateCount_;
}

void TJTable::EndUpdate() {
    if (updateCount_ > 0) {
        --updateCount_;
    }
    if (updateCount_ > 0) {
        return;
    }
    if (packPending_) {
        packPending_ = false;
        Pack();
    }
    if (tableChangePending_) {
        tableChangePending_ = false;
        JDatabase().TableChanged(this);
    }
}

void TJTable::NotifyRecordChanged(TJRecord* rec) {
    if (updateCount_ > 0) {
        tableChangePending_ = true;
    } else {
        JDatabase().RecordChanged(this, rec);
    }
}

void TJTable::Pack() {
    if (updateCount_ > 0) {
        packPending_ = true;
        return;
    }
    const TJRecord* current =
        currentIndex_ >= 0 && static_cast<std::size_t>(currentIndex_) < records_.size()
            ? records_[static_cast<std::size_t>(currentIndex_)].get()
            : nullptr;
    // The current record stays current when it survives the pack.
    const bool currentStays = current != nullptr && !current->HasFlag(kRecordDeleted);
    const std::int32_t currentId = currentStays ? current->Id() : 0;
    std::erase_if(resultSet_, [](const TJRecord* rec) { return rec->HasFlag(kRecordDeleted); });
    std::erase_if(records_, [](const auto& rec) { return rec->HasFlag(kRecordDeleted); });
    if (records_.empty()) {
        arena_.Release();  // no record is left in it
    }
    RebuildIdSlots();
    currentIndex_ = currentStays ? IndexOfId(currentId) : -1;
    RecordsLeft();
}

void TJTable::Clear() {
    BeginUpdate();
    for (std::size_t i = 0; i < records_.size(); ++i) {
        records_[i]->SetFlags(records_[i]->Flags() | kRecordDeleted);
        NotifyRecordChanged(records_[i].get());
    }
    Pack();
    EndUpdate();
    currentIndex_ = -1;
    idCounter_ = 0;
    streamSizeHint_ = 0;
}

void TJTable::ReadRecords(RecordReader& stream, std::uint8_t mark) {
    WholeRecordStream whole(stream);
    ReadRecordsFrom(whole, mark, stream.Size());
}

void TJTable::ReadRecordsFrom(RecordPieces& pieces, std::uint8_t mark, std::size_t streamSize,
                              bool checkShape) {
    lastLoadIssue_.reset();
    foreignFile_.reset();
    RecordReader& stream = pieces.Reader();
    const std::size_t lookAhead = loadLookAhead(streamSize);
    std::size_t ahead = lookAhead;
    const auto fetchIfShort = [&] {
        if (stream.Size() - stream.Position() < ahead) {
            pieces.Fetch(stream.Position(), ahead);
        }
    };
    fetchIfShort();
    bool extended = false;
    const std::size_t start = stream.Position();
    std::uint8_t header[4] = {};
    if (stream.Size() - start >= sizeof header) {
        stream.ReadBytes(header);
    }
    const bool hasHeader = std::equal(kExtendedHeader.begin(), kExtendedHeader.end(), header);
    if (ExtendedFormat() && hasHeader) {
        extended = true;
    } else {
        stream.Seek(start);
    }
    if (hasHeader && !ExtendedFormat()) {
        // Read as data, as before; but it is most likely another table's file.
        lastLoadIssue_ = StreamIssue{start,
                                     "the data begins with the \"JFM2\" header of a table "
                                     "in the extended format (a phone book), which this "
                                     "table's records never carry: is it the right file?"};
    }
    TJUpdateBracket bracket(*this);
    struct LoadingFlag {
        bool& flag;
        explicit LoadingFlag(bool& f) : flag(f) { flag = true; }
        ~LoadingFlag() { flag = false; }
    } loading(loading_);
    const std::size_t remaining =
        streamSize > stream.Position() ? streamSize - stream.Position() : 0;
    streamSizeHint_ += remaining;
    ReserveForLoad(remaining);
    // The records' texts go to the arena while they are read from the stream, and only then.
    struct ArenaForTexts {
        RecordPieces& pieces;
        ~ArenaForTexts() { pieces.Reader().SetArena(nullptr); }
    } arenaForTexts{pieces};
    std::size_t count = 0;
    for (;;) {
        fetchIfShort();
        if (stream.AtEnd()) {
            break;
        }
        const std::size_t recordStart = stream.Position();
        const TRecordArena::Mark arenaMark = arena_.Position();
        TJRecordPtr rec = CreateForLoad();
        rec->SetTable(this);
        stream.ForgetRecordBreak();
        stream.SetArena(&arena_);
        rec->LoadFromStream(stream, extended);
        stream.SetArena(nullptr);
        if (stream.AtEnd() && pieces.Fetch(recordStart, ahead * 2)) {
            ahead *= 2;  // the record may run on past the bytes at hand: read it again
            rec.reset();
            arena_.RewindTo(arenaMark);
            continue;
        }
        ahead = lookAhead;
        // A record that no save of this list writes (a text without its end in the midst of
        // the data, a value out of its range or the list's shape): a crash only cuts a file's
        // end off, so the file is another's, whatever came before it. A file with the header
        // of the extended format names its list by that.
        std::optional<std::string> misfit;
        if (checkShape && !extended) {
            if (stream.RecordOverrun()) {
                misfit = stream.RecordBreak()->what;
            } else if (!stream.RecordBreak()) {
                misfit = stream.RecordIssue() ? std::optional(stream.RecordIssue()->what)
                                              : NotOfThisList(*rec, extended);
            }
        }
        if (misfit) {
            foreignFile_ = (count == 0 ? std::string("its first record")
                                       : "record " + std::to_string(count + 1) + " (from offset " +
                                             std::to_string(recordStart) + ")") +
                           " is none of this list's (" + *misfit + ")";
            rec.reset();
            arena_.RewindTo(arenaMark);
            break;
        }
        if (stream.RecordBreak()) {
            // Only whole records are kept: a record cut off by the stream's end (a save that
            // died, a torn append) or whose texts ran out of place would be saved back as a
            // real one. Nothing after it stands where a record begins either.
            const auto& broke = *stream.RecordBreak();
            lastLoadIssue_ = StreamIssue{
                broke.offset,
                "record " + std::to_string(count + 1) + " (from offset " +
                    std::to_string(recordStart) + "): " + broke.what + "; it and the " +
                    std::to_string(streamSize > recordStart ? streamSize - recordStart : 0) +
                    " bytes from its start on are left out"};
            rec.reset();
            arena_.RewindTo(arenaMark);
            break;
        }
        if (stream.FirstIssue() && !lastLoadIssue_) {
            const auto& issue = *stream.FirstIssue();
            lastLoadIssue_ =
                StreamIssue{issue.offset, "record " + std::to_string(count + 1) + " (from offset " +
                                              std::to_string(recordStart) + "): " + issue.what};
        }
        rec->SetId(NextId());
        rec->SetFlags(mark | kRecordNew);
        AddToList(std::move(rec));
        if (stream.Position() == recordStart) {
            break;  // a record that reads nothing would never reach the end
        }
        if (++count % kRecordsPerMessagePump == 0) {
            JDatabase().PumpMessages();
        }
    }
    if (!records_.empty()) {
        currentIndex_ = 0;
    }
    loading_ = false;
    pieces.Done();
    RecordsLoaded();
}

void TJTable::SaveToStream(RecordWriter& stream) const {
    SaveRecords(stream, nullptr, 0);
}

void TJTable::SaveRecords(RecordWriter& stream, const SpillFn& spill,
                          std::size_t spillBytes) const {
    const bool extended = ExtendedFormat();
    if (extended && !records_.empty()) {
        stream.WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(kExtendedHeader.data()),
                                    kExtendedHeader.size()));
    }
    // Indexes, not iterators: handling messages in between may change the list.
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (!records_[i]->HasFlag(kRecordDeleted)) {
            records_[i]->SaveToStream(stream, extended);
        }
        if (spill && stream.Size() >= spillBytes && !spill(stream)) {
            return;
        }
        if ((i + 1) % kRecordsPerMessagePump == 0) {
            JDatabase().PumpMessages();
        }
    }
    if (spill) {
        spill(stream);
    }
}

RecordBytes TJTable::SaveToBytes() const {
    RecordWriter writer;
    writer.Reserve(streamSizeHint_ + streamSizeHint_ / 16 + 64);
    SaveToStream(writer);
    streamSizeHint_ = writer.Size();
    return writer.Take();
}

namespace {

std::string notThisKind(const std::string& fileName, const std::string& why) {
    return "\"" + fileName + "\" is not a file of this list: " + why +
           " (was another list's file copied over it?)";
}

}  // namespace

void TJTable::CheckFileKind(RecordPieces& file, const std::string& fileName) const {
    file.Fetch(0, kExtendedHeader.size());
    RecordReader& head = file.Reader();
    if (head.Size() == 0) {
        return;  // an empty table of any kind
    }
    std::uint8_t header[4] = {};
    if (head.Size() >= sizeof header) {
        head.ReadBytes(header);
    }
    head.Seek(0);
    const bool hasHeader = std::equal(kExtendedHeader.begin(), kExtendedHeader.end(), header);
    // The records of one table read as those of another would load as junk and be saved back
    // as the list (a journal copied over the phone book gave tens of thousands of entries).
    if (hasHeader && !ExtendedFormat()) {
        throw EWrongTableFile(notThisKind(fileName,
                                          "it begins with the \"JFM2\" header of a phone book, "
                                          "which this list's files never carry"),
                              fileName);
    }
}

TJTable::LoadStart TJTable::StartLoad() const {
    return {records_.size(), idCounter_,        currentIndex_,
            streamSizeHint_, arena_.Position(), lastLoadIssue_};
}

void TJTable::RollBackLoad(LoadStart& start) {
    std::erase_if(resultSet_, [&](const TJRecord* rec) {
        return std::any_of(records_.begin() + static_cast<std::ptrdiff_t>(start.count),
                           records_.end(), [rec](const auto& own) { return own.get() == rec; });
    });
    records_.resize(start.count);
    arena_.RewindTo(start.arena);  // the records made in it are gone
    idCounter_ = start.idCounter;
    currentIndex_ = start.current;
    streamSizeHint_ = start.sizeHint;
    lastLoadIssue_ = std::move(start.issue);
    RebuildIdSlots();
    RecordsLeft();
}

void TJTable::LoadWhole(const std::string& source, const std::function<void()>& load) {
    LoadStart start = StartLoad();
    try {
        load();
    } catch (const ERecordStoreError&) {
        // Stored records that cannot be read to their end load nothing, as those that
        // cannot be read at all.
        RollBackLoad(start);
        throw;
    } catch (const std::bad_alloc&) {
        // The records are likely whole; it was the memory for them that ran out.
        RollBackLoad(start);
        throw ETableUnreadable(ETableUnreadable::Cause::Memory,
                               source + " could not be read: not enough memory for its records");
    }
}

void TJTable::LoadFromFile(const std::string& fileName, bool transient) {
    LoadWhole("\"" + fileName + "\"", [&] {
        // Read in pieces: the file's bytes are never all in memory at once.
        TableFilePieces file(fileName);
        CheckFileKind(file, fileName);
        ReadRecordsFrom(file, transient ? kRecordTransient : 0, file.SizeAtOpen(), true);
        if (foreignFile_) {
            throw EWrongTableFile(notThisKind(fileName, *foreignFile_), fileName);
        }
    });
}

bool TJTable::LoadFileRecords(const RecordBytes& piece) {
    if (ExtendedFormat()) {
        return false;
    }
    LoadStart start = StartLoad();
    RecordReader reader(piece);
    WholeRecordStream whole(reader);
    ReadRecordsFrom(whole, 0, piece.size(), true);
    if (foreignFile_ || lastLoadIssue_) {
        RollBackLoad(start);
        return false;
    }
    lastLoadIssue_ = std::move(start.issue);
    if (records_.size() > start.count) {
        JDatabase().TableChanged(this);  // the lists show what came in
    }
    return true;
}

void TJTable::SaveToFile(const std::string& fileName) const {
    // Written in pieces: the file's bytes are never all in memory at once.
    // Pieces as large as a load of the file reads, sized from the last save or load.
    const std::size_t spillBytes = TableFilePieceBytes(streamSizeHint_);
    std::size_t saved = 0;
    WriteTableFileStreamed(fileName, [&](const TableFileWrite& write) {
        RecordWriter writer;
        writer.Reserve(spillBytes + spillBytes / 4);
        SaveRecords(
            writer,
            [&](RecordWriter& stream) {
                saved += stream.Size();
                const bool written = write(stream.Bytes());
                stream.Clear();
                return written;
            },
            spillBytes);
    });
    streamSizeHint_ = saved;
}

void TJTable::LoadFromRegistry(TEZRegistry& registry, const std::string& valueName) {
    std::string section, name;
    TEZRegistry::SplitPath(valueName, section, name);
    if (!registry.ValueExists(section, name)) {
        return;
    }
    const std::uint32_t size = registry.GetValueSize(valueName);
    if (size > kMaxTableFileSize) {
        throw ERecordStoreError("the registry value \"" + valueName + "\" of table \"" +
                                tableName_ + "\" holds " + std::to_string(size) +
                                " bytes, more than any table can (is it the right value?)");
    }
    LoadWhole("the registry value \"" + valueName + "\"", [&] {
        RecordBytes bytes(size);
        bytes.resize(registry.ReadBinary(valueName, bytes));
        RecordReader reader(bytes);
        ReadRecords(reader, 0);
    });
}

void TJTable::SaveToRegistry(TEZRegistry& registry, const std::string& valueName) const {
    const RecordBytes bytes = SaveToBytes();
    if (!bytes.empty()) {
        registry.WriteBinary(valueName, bytes);
    } else {
        std::string section, name;
        TEZRegistry::SplitPath(valueName, section, name);
        if (registry.ValueExists(section, name)) {
            registry.DeleteValue(section, name);
        }
    }
}

}  // namespace korvane
