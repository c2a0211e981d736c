// The record base of the record store: flags, owning table and id, and the stream hooks
// that each list record implements with its own layout.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/records/record_stream.h"

namespace korvane {

class TJTable;

// Record flags.
inline constexpr std::uint8_t kRecordNew = 1;
inline constexpr std::uint8_t kRecordModified = 2;
inline constexpr std::uint8_t kRecordDeleted = 4;
// Loaded from a source that is never written back (contacts of other sources).
inline constexpr std::uint8_t kRecordTransient = 8;

// One field of a record as text, for tools that list records.
struct RecordField {
    std::string name;
    std::string value;  // Windows-1252
};
using RecordFieldList = std::vector<RecordField>;

class TJRecord {
  public:
    TJRecord() = default;
    virtual ~TJRecord() = default;
    TJRecord(const TJRecord&) = delete;
    TJRecord& operator=(const TJRecord&) = delete;

    // The record type's name; Assign copies only between records of the same name.
    virtual std::string_view ClassName() const = 0;

    // Read and write the record's fields in its layout. Extended is true when the stream
    // carries the "JFM2" header; types with an extended layout use their extra fields then.
    virtual void LoadFromStream(RecordReader& stream, bool extended) = 0;
    virtual void SaveToStream(RecordWriter& stream, bool extended) const = 0;

    // Match grades for typed-ahead and filter text; 0 = no match. A record whose MatchText
    // accepts a text accepts every piece of it too (ignoring letter case), so that a list
    // may narrow its last result while the typed text grows.
    virtual std::int32_t MatchPrefix(std::string_view /*text*/) const { return 0; }
    virtual std::int32_t MatchText(std::string_view /*text*/) const { return 0; }
    // The text MatchPrefix compares a typed text with, ignoring letter case, when it is one
    // (either is a prefix of the other); none when MatchPrefix works otherwise. Lists index
    // their records' first letters by it.
    virtual std::optional<std::string_view> PrefixText() const { return std::nullopt; }

    // Asks for the memory MatchText reads beyond the record itself, for a scan that will
    // come to this record soon (a hint only).
    virtual void PrefetchTexts() const {}

    // Every stored field, in stream order, for listings.
    virtual void DescribeFields(RecordFieldList& /*out*/) const {}

    // Copies the fields of a record of the same class through a stream (extended layout).
    // Flags, id and table are not copied. Throws ERecordStoreError for another class.
    void Assign(const TJRecord& source);

    static void WriteString(RecordWriter& stream, std::string_view text, std::size_t maxLen) {
        stream.WriteString(text, maxLen);
    }
    static std::string ReadString(RecordReader& stream, std::size_t maxLen) {
        return stream.ReadString(maxLen);
    }

    std::uint8_t Flags() const { return flags_; }
    void SetFlags(std::uint8_t flags) { flags_ = flags; }
    bool HasFlag(std::uint8_t flag) const { return (flags_ & flag) != 0; }
    TJTable* Table() const { return table_; }
    void SetTable(TJTable* table) { table_ = table; }
    std::int32_t Id() const { return id_; }
    void SetId(std::int32_t id) { id_ = id; }
    // Whether the record lies in its table's arena (made by a load) rather than on the heap.
    bool InArena() const { return inArena_; }

  protected:
    // The layout that Assign copies through; a type that writes nothing for some records
    // (transient phone-book entries) still copies their fields.
    virtual void SaveForAssign(RecordWriter& stream) const { SaveToStream(stream, true); }

  private:
    friend class TJTable;  // places loaded records in its arena

    // Ordered so that the base takes 24 bytes with its vtable pointer.
    TJTable* table_ = nullptr;
    std::int32_t id_ = 0;
    std::uint8_t flags_ = 0;
    bool inArena_ = false;
};

// Ends a record's life: destroys it, and frees it unless its table's arena holds it.
struct TJRecordDisposal {
    void operator()(TJRecord* rec) const {
        if (rec->InArena()) {
            std::destroy_at(rec);
        } else {
            delete rec;
        }
    }
};
using TJRecordPtr = std::unique_ptr<TJRecord, TJRecordDisposal>;

// The record type a table holds: its name and how to make an empty record of it, on the
// heap or (with createAt, where given) in Size bytes of memory at Place, aligned to Alignment.
struct TJRecordClass {
    std::string_view name;
    std::unique_ptr<TJRecord> (*create)() = nullptr;
    TJRecord* (*createAt)(void* place) = nullptr;
    std::size_t size = 0;
    std::size_t alignment = 0;
};

template <class Record>
TJRecordClass RecordClassOf() {
    return TJRecordClass{
        Record::kClassName,
        [] { return std::unique_ptr<TJRecord>(std::make_unique<Record>()); },
        [](void* place) -> TJRecord* { return ::new (place) Record(); },
        sizeof(Record),
        alignof(Record),
    };
}

}  // namespace korvane
