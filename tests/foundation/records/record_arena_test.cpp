// Loaded records live in their table's arena: changes, deletes and packs after a load must
// read back as on records made one by one, and a load that fails must leave the records of
// earlier loads whole (the sanitizer sees any piece given back too early).
#include "foundation/records/record_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/records/call_log_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/record_catalog.h"
#include "foundation/records/record_text.h"
#include "platform/base/atomic_file.h"
#include "tests/foundation/records/record_fields_text.h"

namespace korvane {
namespace {

// Checks the arena's handed-out memory directly, then through tables that load records into it.
// The direct test fills pieces with a byte pattern, marks the position, allocates more, rewinds to
// the mark and reads the patterns back. The table tests save a table to bytes, load these into a
// second table, edit both alike and compare fields and saved bytes. The last test uses a record
// class that throws on a marker byte, so a load breaks after thousands of good records, and then
// checks that the table still saves the same bytes as before.
TEST(RecordArena, AllocationsAreAlignedAndARewindKeepsWhatCameBefore) {
    struct Allocation {
        std::size_t bytes;
        std::size_t alignment;
    };
    // Small ones, odd sizes before aligned ones, and some larger than any piece so far.
    const std::vector<Allocation> cases = {
        {1, 1}, {7, 1}, {40, 8}, {3, 2}, {100000, 8}, {5, 4}, {16, 16}, {3000000, 1}, {9, 8},
    };
    for (const bool hugeFirst : {false, true}) {
        SCOPED_TRACE(hugeFirst ? "first piece of huge pages" : "pieces from the heap");
        TRecordArena arena;
        if (hugeFirst) {
            // The first piece backed by huge pages, as a large load's is.
            arena.Expect(4 * platform::MappedMemory::kHugePageBytes,
                         2 * platform::MappedMemory::kHugePageBytes);
        }
        std::vector<std::pair<unsigned char*, std::size_t>> kept;
        // ASSERT macros return from the function around them, so this lambda must return nothing,
        // and a failed alignment check ends only this round of allocations. Each place is
        // remembered with its size for the read-back below.
        const auto allocateAll = [&](unsigned char fill) {
            for (const Allocation& a : cases) {
                auto* place = static_cast<unsigned char*>(arena.Allocate(a.bytes, a.alignment));
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(place) % a.alignment, 0u)
                    << a.bytes << " bytes aligned to " << a.alignment;
                std::memset(place, fill, a.bytes);
                kept.emplace_back(place, a.bytes);
            }
        };
        allocateAll(0x11);
        const std::size_t before = kept.size();
        // Mark and held size are taken at the same moment, after the first round. The rewind must
        // bring HeldBytes back to exactly this value, so pieces added by the 0x22 round have to be
        // given back, not just marked as free.
        const TRecordArena::Mark mark = arena.Position();
        const std::size_t held = arena.HeldBytes();
        allocateAll(0x22);
        arena.RewindTo(mark);
        EXPECT_EQ(arena.HeldBytes(), held);
        // The places of the 0x22 round are no longer ours after the rewind, so they are dropped
        // before anything reads them.
        kept.resize(before);
        allocateAll(0x33);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            // The nine cases make before 9 and kept 18 long: entries 0 to 8 must still show 0x11
            // and entries 9 to 17 must show 0x33. A 0x33 in the first half would mean that the
            // rewind went back too far.
            const unsigned char expected = i < before ? 0x11 : 0x33;
            const auto [place, bytes] = kept[i];
            // The step of 997 keeps the large blocks quick: 3000000 bytes take 3010 looks. Blocks
            // shorter than that are checked at their first byte only.
            for (std::size_t b = 0; b < bytes; b += 997) {
                ASSERT_EQ(place[b], expected) << "allocation " << i << " byte " << b;
            }
        }
        arena.Release();
        EXPECT_EQ(arena.HeldBytes(), 0u);
        arena.RewindTo(mark);  // a mark from before the release changes nothing
        EXPECT_EQ(arena.HeldBytes(), 0u);
    }
}

// The same edits on a table made record by record and on one loaded from its stream.
void editBoth(TJTable& made, TJTable& loaded, const TJTableType& type, SampleRandom& random) {
    TJUpdateBracket madeBracket(made);
    TJUpdateBracket loadedBracket(loaded);
    for (std::size_t i = 0; i < made.RecordCount(); ++i) {
        if (i % 3 == 0) {
            auto fresh = made.RecordClass().create();
            type.fillArbitrary(*fresh, random);
            made.GetRecord(i).Assign(*fresh);
            loaded.GetRecord(i).Assign(*fresh);
        }
        if (i % 7 == 1) {
            made.DeleteRecord(&made.GetRecord(i));
            loaded.DeleteRecord(&loaded.GetRecord(i));
        }
    }
}

TEST(LoadedRecords, ChangesDeletesAndPacksAfterALoadReadBackAsOnRecordsMadeOneByOne) {
    for (const auto& type : TableTypes()) {
        SampleRandom random(4711);
        auto made = type.create();
        AppendSamples(*made, 300, random, type.fillArbitrary);
        const RecordBytes saved = made->SaveToBytes();
        auto loaded = type.create();
        RecordReader reader(saved);
        loaded->LoadFromStream(reader);
        ASSERT_EQ(loaded->RecordCount(), made->RecordCount()) << type.name;
        EXPECT_TRUE(loaded->GetRecord(0).InArena()) << type.name;
        EXPECT_FALSE(made->GetRecord(0).InArena()) << type.name;

        editBoth(*made, *loaded, type, random);
        made->Pack();
        loaded->Pack();
        // The generator is copied before either append, so both tables draw the same 20 samples.
        SampleRandom sameRandom = random;
        AppendSamples(*made, 20, random, type.fillArbitrary);
        AppendSamples(*loaded, 20, sameRandom, type.fillArbitrary);
        // Fields are compared before the bytes, because a mismatch here names the field and its
        // value.
        ASSERT_EQ(fieldsOf(*loaded), fieldsOf(*made)) << type.name;
        EXPECT_EQ(loaded->SaveToBytes(), made->SaveToBytes()) << type.name;

        // Emptied, the table lets its arena go; a new load fills a new one.
        loaded->Clear();
        RecordReader readAgain(saved);
        loaded->LoadFromStream(readAgain);
        // A load adds to what is there, so the bytes match only if the Clear left no record
        // behind.
        EXPECT_EQ(loaded->SaveToBytes(), saved) << type.name;
    }
}

TEST(LoadedRecords, TextsSetFromTheirOwnArenaBytesReadBack) {
    TJTelefonbuchTable book;
    auto* entry = static_cast<TJTelefonbuchData*>(book.Append());
    entry->SetName("Meyer, Hans");
    entry->SetNumber("030 1234567");
    entry->SetNote("Freunde");
    TJISDNCallLogTable journal;
    auto* call = static_cast<TJISDNCallLogData*>(journal.Append());
    call->Text1 = "Meyer, Hans";
    call->Message = "aufnahme_0001.wav";
    call->MessageNew = true;
    call->Duration = 12;

    TJTelefonbuchTable loadedBook;
    const RecordBytes bookBytes = book.SaveToBytes();
    RecordReader bookStream(bookBytes);
    loadedBook.LoadFromStream(bookStream);
    TJTelefonbuchData& loadedEntry = loadedBook.GetRecord(0);
    ASSERT_TRUE(loadedEntry.InArena());
    // The new value is cut from the entry's own current name: skipping the 7 characters of "Meyer,
    // " leaves "Hans". Setting it must cope with a source that may lie in the very bytes being
    // replaced.
    loadedEntry.SetName(loadedEntry.Name().substr(7));
    loadedEntry.SetNumber(loadedEntry.Number().substr(4));
    EXPECT_EQ(loadedEntry.Name(), "Hans");
    EXPECT_EQ(loadedEntry.Number(), "1234567");
    // The note was not set again, so it shows that the two changes beside it did not spill over.
    EXPECT_EQ(loadedEntry.Note(), "Freunde");

    TJISDNCallLogTable loadedJournal;
    const RecordBytes journalBytes = journal.SaveToBytes();
    RecordReader journalStream(journalBytes);
    loadedJournal.LoadFromStream(journalStream);
    auto& loadedCall = static_cast<TJISDNCallLogData&>(loadedJournal.GetRecord(0));
    ASSERT_TRUE(loadedCall.InArena());
    loadedCall.Text1 = loadedCall.Text1.View().substr(7);
    loadedCall.Message = loadedCall.Message.View().substr(9);
    EXPECT_EQ(loadedCall.Text1, "Hans");
    EXPECT_EQ(loadedCall.Message, "0001.wav");
    EXPECT_TRUE(loadedCall.MessageNew);
}

// A record whose load fails on a marker byte, as a damaged file's would.
class TBreakableRecord : public TJRecord {
  public:
    static constexpr std::string_view kClassName = "TBreakableRecord";
    // Good records carry i % 200 as their marker, so 0 to 199, and can never be mistaken for this
    // value.
    static constexpr std::uint8_t kBroken = 0xFF;

    std::string_view ClassName() const override { return kClassName; }
    // The marker is checked before the text is read, so a broken record needs no bytes after its
    // marker.
    void LoadFromStream(RecordReader& stream, bool /*extended*/) override {
        marker_ = stream.ReadU8();
        if (marker_ == kBroken) {
            throw ERecordStoreError("a broken record");
        }
        text_.Assign(stream.ReadText(100), stream.Arena());
    }
    // Field order and the limit of 100 must match breakableStream, since the tests compare saved
    // bytes with what that function wrote.
    void SaveToStream(RecordWriter& stream, bool /*extended*/) const override {
        stream.WriteU8(marker_);
        stream.WriteString(text_, 100);
    }

  private:
    std::uint8_t marker_ = 0;
    TRecordText text_;
};

// Record 4999 of the first load, for example, has marker 199 and the text "earlier load 4999". The
// running number makes each text different, so swapped or overwritten texts show up in the bytes.
RecordBytes breakableStream(int records, const std::string& text, bool brokenAtTheEnd) {
    RecordWriter writer;
    for (int i = 0; i < records; ++i) {
        writer.WriteU8(static_cast<std::uint8_t>(i % 200));
        writer.WriteString(text + std::to_string(i), 100);
    }
    if (brokenAtTheEnd) {
        writer.WriteU8(TBreakableRecord::kBroken);
    }
    return writer.Take();
}

TEST(LoadedRecords, AFailedLoadLeavesTheTableAndTheRecordsOfEarlierLoadsAsTheyWere) {
    const std::string file = ::testing::TempDir() + "korvane-breakable-" +
                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                             ".dat";
    const auto writeFile = [&](const RecordBytes& bytes) {
        // The length is passed along because the bytes contain zeros, both as markers and as text
        // ends.
        const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ASSERT_TRUE(platform::writeFileAtomically(file, content).ok());
    };
    TJTable table(nullptr, RecordClassOf<TBreakableRecord>());
    const RecordBytes good = breakableStream(5000, "earlier load ", false);
    writeFile(good);
    table.LoadFromFile(file);
    ASSERT_EQ(table.RecordCount(), 5000u);

    // Many records (several arena pieces) before the one that breaks.
    writeFile(breakableStream(60000, "the load that fails, with a longer text ", true));
    // None of the 60000 good records read before the exception may stay. This differs from a
    // stream that is merely cut off, where the whole records before the cut are kept.
    EXPECT_THROW(table.LoadFromFile(file), ERecordStoreError);
    EXPECT_EQ(table.RecordCount(), 5000u);
    // Saving reads every text of the earlier load again, so memory wrongly released with the
    // failed load would be touched here.
    EXPECT_EQ(table.SaveToBytes(), good);

    writeFile(good);
    table.LoadFromFile(file);
    // The second load appends its 5000 records behind the first 5000, and this class writes no
    // header, so the expected bytes are simply the good stream twice.
    RecordBytes twice = good;
    twice.insert(twice.end(), good.begin(), good.end());
    EXPECT_EQ(table.SaveToBytes(), twice);
    std::remove(file.c_str());
}

}  // namespace
}  // namespace korvane
