// Table files: loading, crash-safe saving, and the errors that name the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "foundation/ez_registry.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/number_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/record_arena.h"
#include "foundation/records/record_catalog.h"
#include "foundation/records/record_files.h"
#include "foundation/records/record_text.h"
#include "platform/base/atomic_file.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process (for limits that must not touch this one): its exit code,
// or -1 when it did not end by exiting.
int exitCodeOfChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

class TableFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("korvane-records-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::size_t fileCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void fill(TJNumberTable& table, int count, const std::string& prefix) {
        for (int i = 0; i < count; ++i) {
            static_cast<TJNumberData*>(table.Append())->SetNumber(prefix + std::to_string(i));
        }
    }

    fs::path dir_;
};

// A list's file loaded into another list's table would give junk records that a save then
// stores as that list (a journal copied over the phone book loaded as tens of thousands of
// entries). A phone-book table takes only files that begin with "JFM2", every other table
// only files that do not; a file of the wrong kind loads nothing and names itself.
TEST_F(TableFiles, AFileOfAnotherListIsRefused) {
    TJISDNCallLogTable journal;
    for (int i = 0; i < 50; ++i) {
        journal.AddCall({0, 1, 0, 0, "5551"}, {0, 1, 0, 0, "0301234"}, 46000 + i, {}, 0, "Anna", "",
                        1, i, i, 0, "", false);
    }
    journal.SaveToFile(path("journal.dat"));
    TJTelefonbuchTable book;
    static_cast<TJTelefonbuchData*>(book.Append())->SetName("Anna");
    book.SaveToFile(path("adrbook.dat"));

    TJTelefonbuchTable readBook;
    try {
        readBook.LoadFromFile(path("journal.dat"));
        ADD_FAILURE() << "a journal loaded as a phone book";
    } catch (const ERecordStoreError& e) {
        EXPECT_NE(std::string(e.what()).find(path("journal.dat")), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("JFM2"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBook.RecordCount(), 0u);
    TJISDNCallLogTable readJournal;
    EXPECT_THROW(readJournal.LoadFromFile(path("adrbook.dat")), ERecordStoreError);
    EXPECT_EQ(readJournal.RecordCount(), 0u);

    // Each takes its own, and an empty file is an empty list of any kind.
    readBook.LoadFromFile(path("adrbook.dat"));
    EXPECT_EQ(readBook.RecordCount(), 1u);
    readJournal.LoadFromFile(path("journal.dat"));
    EXPECT_EQ(readJournal.RecordCount(), 50u);
    std::ofstream(path("empty.dat")).close();
    readBook.LoadFromFile(path("empty.dat"));
    readJournal.LoadFromFile(path("empty.dat"));
    EXPECT_EQ(readBook.RecordCount(), 1u);
    EXPECT_EQ(readJournal.RecordCount(), 50u);
}

// The lists without a header of their own (journal, deflection rules, forwardings, voice-box
// profiles, planned calls) are told by the shape of their records: a file of one, loaded as
// another, or random bytes are refused whole, and nothing of them is loaded; once, a journal
// loaded as 60 deflection rules with garbage targets, and random bytes as half a million
// forwardings. Each list's own files load whole.
TEST_F(TableFiles, EveryListRefusesAnotherListsFileAndRandomBytes) {
    const std::vector<std::string_view> lists = {"journal",  "deflection", "aws",
                                                 "voicebox", "planner",    "phonebook"};
    std::mt19937 noise(4711);
    std::string random(1 << 20, '\0');
    for (char& c : random) {
        c = static_cast<char>(noise());
    }
    std::ofstream(path("random.dat"), std::ios::binary) << random;
    for (const std::string_view from : lists) {
        const TJTableType* type = FindTableType(from);
        auto table = type->create();
        SampleRandom samples(60);
        AppendSamples(*table, 60, samples, type->fillPlausible);
        table->SaveToFile(path(std::string(from) + ".dat"));
    }
    for (const std::string_view into : lists) {
        for (const std::string_view from : lists) {
            SCOPED_TRACE(std::string(from) + " loaded as " + std::string(into));
            auto table = FindTableType(into)->create();
            if (from == into) {
                table->LoadFromFile(path(std::string(from) + ".dat"));
                EXPECT_EQ(table->RecordCount(), 60u);
                EXPECT_FALSE(table->LastLoadIssue()) << table->LastLoadIssue()->what;
                continue;
            }
            EXPECT_THROW(table->LoadFromFile(path(std::string(from) + ".dat")), EWrongTableFile);
            EXPECT_EQ(table->RecordCount(), 0u);
        }
        SCOPED_TRACE("random bytes loaded as " + std::string(into));
        auto table = FindTableType(into)->create();
        try {
            table->LoadFromFile(path("random.dat"));
            ADD_FAILURE() << table->RecordCount() << " records loaded";
        } catch (const EWrongTableFile& e) {
            EXPECT_NE(std::string(e.what()).find(path("random.dat")), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(table->RecordCount(), 0u);
    }
}

TEST_F(TableFiles, SaveAndLoadRoundTripWithoutLeavingTemporaryFiles) {
    TJNumberTable table;
    fill(table, 120, "030");
    table.SaveToFile(path("recent.dat"));
    EXPECT_EQ(fileCount(), 1u);
    TJNumberTable loaded;
    loaded.LoadFromFile(path("recent.dat"), true);
    ASSERT_EQ(loaded.RecordCount(), 120u);
    EXPECT_EQ(static_cast<TJNumberData&>(loaded.GetRecord(119)).Number(), "030119");
    EXPECT_EQ(loaded.GetRecord(0).Flags(), kRecordNew | kRecordTransient);
    EXPECT_EQ(loaded.SaveToBytes(), table.SaveToBytes());  // only phone-book entries skip it
}

// A list is the user's own data: saved again, a file that was open to others is readable by
// its owner only (it once kept any mode it had, 0644 or 0666).
TEST_F(TableFiles, SavingLeavesTheFileReadableByItsOwnerOnly) {
    TJNumberTable table;
    fill(table, 1, "1");
    table.SaveToFile(path("a.dat"));
    for (const mode_t open : {0640, 0644, 0666}) {
        ASSERT_EQ(::chmod(path("a.dat").c_str(), open), 0);
        table.SaveToFile(path("a.dat"));
        struct stat info {};
        ASSERT_EQ(::stat(path("a.dat").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << std::oct << open;
    }
}

TEST_F(TableFiles, ErrorsNameTheFile) {
    TJNumberTable table;
    try {
        table.LoadFromFile(path("missing.dat"));
        FAIL() << "no exception";
    } catch (const ERecordStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.dat"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
    EXPECT_THROW(table.LoadFromFile(dir_.string()), ERecordStoreError);
    fill(table, 1, "1");
    table.SaveToFile(path("plain.dat"));
    try {
        table.SaveToFile(path("plain.dat/x.dat"));  // a folder that is a file
        FAIL() << "no exception";
    } catch (const ERecordStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("x.dat"), std::string::npos) << e.what();
    }
}

// A table of phone numbers whose records cannot be made from the `failAt`-th on: a machine
// whose memory runs out in the middle of a load.
int gNumbersMade = 0;
int gNumbersFailAt = 0;
const TJRecordClass kNumbersUntilMemoryRunsOut{"TJNumberData",
                                               []() -> std::unique_ptr<TJRecord> {
                                                   if (++gNumbersMade == gNumbersFailAt) {
                                                       throw std::bad_alloc();
                                                   }
                                                   return std::make_unique<TJNumberData>();
                                               },
                                               nullptr, sizeof(TJNumberData),
                                               alignof(TJNumberData)};

// A load that the machine cannot finish is no damage of the file: memory that runs out (for
// the first records or in the middle of them) or no descriptor left for the file leaves the
// table as it was and says why, so that its owner neither sets the file aside nor saves the
// table over it.
TEST_F(TableFiles, ALoadTheMachineCannotFinishLeavesTheTableAsItWasAndSaysWhy) {
    TJNumberTable stored;
    fill(stored, 2000, "stored");
    stored.SaveToFile(path("list.dat"));
    const std::string bytes = contents(path("list.dat"));
    const auto expectUnread = [&](TJTable& table, ETableUnreadable::Cause cause,
                                  const std::function<void()>& load) {
        try {
            load();
            ADD_FAILURE() << "the load did not fail";
        } catch (const ETableUnreadable& e) {
            EXPECT_EQ(e.WhyUnread(), cause);
            EXPECT_NE(std::string(e.what()).find("list.dat"), std::string::npos) << e.what();
        }
        ASSERT_EQ(table.RecordCount(), 2u);
        EXPECT_EQ(static_cast<TJNumberData&>(table.GetRecord(1)).Number(), "held1");
        EXPECT_EQ(table.Append()->Id(), 3);  // the ids go on where they stood
        table.DeleteCurrent();
        table.Pack();
        EXPECT_EQ(contents(path("list.dat")), bytes);
    };

    TJNumberTable table;
    fill(table, 2, "held");
    {
        const TRecordArena::MemoryRefusal noMemory;
        expectUnread(table, ETableUnreadable::Cause::Memory,
                     [&] { table.LoadFromFile(path("list.dat")); });
    }
    TJTable halfWay(nullptr, kNumbersUntilMemoryRunsOut);
    for (int i = 0; i < 2; ++i) {
        static_cast<TJNumberData*>(halfWay.Append())->SetNumber("held" + std::to_string(i));
    }
    gNumbersMade = 0;
    gNumbersFailAt = 1000;
    expectUnread(halfWay, ETableUnreadable::Cause::Memory,
                 [&] { halfWay.LoadFromFile(path("list.dat")); });
    gNumbersFailAt = 0;

    // No descriptor left for the file: a child process whose limit is the descriptors it
    // holds already.
    const int exitCode = exitCodeOfChild([&] {
        const int lowestFree = ::open("/dev/null", O_RDONLY);
        const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
        ::close(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        try {
            table.LoadFromFile(path("list.dat"));
        } catch (const ETableUnreadable& e) {
            const bool said = e.WhyUnread() == ETableUnreadable::Cause::Descriptors;
            return said && table.RecordCount() == 2 ? 0 : 2;
        } catch (...) {
            return 3;
        }
        return 4;
    });
    EXPECT_EQ(exitCode, 0) << "without a descriptor the load did not say so (2: another cause, "
                              "3: another exception, 4: none)";
}

// A full disk in the middle of a save leaves the old file whole and no temporary file. The
// child process gets a file-size limit below the new file's size: within the first piece the
// save hands to the file, and after several pieces.
TEST_F(TableFiles, AFullDiskDuringASaveKeepsTheOldFile) {
    TJNumberTable old;
    fill(old, 3, "old");
    old.SaveToFile(path("list.dat"));
    const std::string before = contents(path("list.dat"));

    struct Case {
        int records;
        rlim_t limit;
    };
    for (const Case& c : {Case{5000, 4096}, Case{100000, 700 * 1024}}) {
        TJNumberTable bigger;
        fill(bigger, c.records, "0301234567-");
        ASSERT_GT(bigger.SaveToBytes().size(), c.limit);
        const int exitCode = exitCodeOfChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                bigger.SaveToFile(path("list.dat"));
            } catch (const ERecordStoreError&) {
                return 0;
            }
            return 1;
        });
        EXPECT_EQ(exitCode, 0) << "the save of " << c.records
                               << " records did not report the full disk";
        EXPECT_EQ(contents(path("list.dat")), before);
        EXPECT_EQ(fileCount(), 1u);
    }
}

// A table much larger than a piece of a save: the file holds its whole stream.
TEST_F(TableFiles, ALargeTableIsSavedWhole) {
    TJNumberTable table;
    fill(table, 100000, "0301234567-");
    table.SaveToFile(path("large.dat"));
    const RecordBytes bytes = table.SaveToBytes();
    ASSERT_GT(bytes.size(), 1000000u);
    EXPECT_EQ(contents(path("large.dat")),
              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    TJNumberTable loaded;
    loaded.LoadFromFile(path("large.dat"));
    EXPECT_EQ(loaded.RecordCount(), 100000u);
    EXPECT_EQ(fileCount(), 1u);
}

// A file far larger than the piece a load reads at once loads as its whole stream does:
// the same records, and the same first irregularity at the same offset (a text whose zero
// was lost deep in the file, and a record cut off at its end).
TEST_F(TableFiles, ALargeFileLoadsAsItsWholeStream) {
    const TJTableType* type = FindTableType("phonebook");
    auto table = type->create();
    SampleRandom random(31);
    AppendSamples(*table, 20000, random, type->fillArbitrary);
    RecordBytes bytes = table->SaveToBytes();
    ASSERT_GT(bytes.size(), 2000000u);
    const auto lostZero = std::find(bytes.begin() + 1500000, bytes.end(), 0);
    ASSERT_NE(lostZero, bytes.end());
    *lostZero = 'x';
    bytes.resize(bytes.size() - 3);
    std::ofstream(path("book.dat"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    auto whole = type->create();
    RecordReader reader(bytes);
    whole->LoadFromStream(reader);
    auto fromFile = type->create();
    fromFile->LoadFromFile(path("book.dat"));
    ASSERT_EQ(fromFile->RecordCount(), whole->RecordCount());
    ASSERT_TRUE(whole->LastLoadIssue());
    ASSERT_TRUE(fromFile->LastLoadIssue());
    EXPECT_EQ(fromFile->LastLoadIssue()->offset, whole->LastLoadIssue()->offset);
    EXPECT_EQ(fromFile->LastLoadIssue()->what, whole->LastLoadIssue()->what);
    EXPECT_EQ(fromFile->SaveToBytes(), whole->SaveToBytes());

    // A file that cannot be read to its end loads nothing: the table stays as it was.
    EXPECT_THROW(fromFile->LoadFromFile(dir_.string()), ERecordStoreError);
    EXPECT_EQ(fromFile->RecordCount(), whole->RecordCount());
    EXPECT_EQ(fromFile->LastLoadIssue()->offset, whole->LastLoadIssue()->offset);
    EXPECT_EQ(AppendedId(fromFile->Append()), AppendedId(whole->Append()));
}

// A record of one text of any length up to 100,000 bytes.
class TLongTextRecord : public TJRecord {
  public:
    static constexpr std::string_view kClassName = "TLongTextRecord";
    static constexpr std::size_t kMaxText = 100000;

    std::string_view ClassName() const override { return kClassName; }
    void LoadFromStream(RecordReader& stream, bool /*extended*/) override {
        text_.Assign(stream.ReadText(kMaxText), stream.Arena());
    }
    void SaveToStream(RecordWriter& stream, bool /*extended*/) const override {
        stream.WriteString(text_, kMaxText);
    }
    void Set(std::string_view text) { text_ = text; }

  private:
    TRecordText text_;
};

// Files of small and large pieces (their size follows the file's), with records around and
// far beyond the bytes a load looks ahead: each loads as its whole stream does, and a save
// of what was loaded writes the same bytes.
TEST_F(TableFiles, RecordsLongerThanTheLookAheadLoadAndSaveWhole) {
    const std::vector<std::size_t> lengths = {0,    1,     4095,  4096,  4097,  8191,
                                              8192, 16383, 16384, 16385, 40000, 99999};
    for (const std::size_t rounds : {std::size_t{1}, std::size_t{4}, std::size_t{40}}) {
        TJTable made(nullptr, RecordClassOf<TLongTextRecord>());
        for (std::size_t round = 0; round < rounds; ++round) {
            for (std::size_t i = 0; i < lengths.size(); ++i) {
                const std::size_t length = lengths[(i + round) % lengths.size()];
                static_cast<TLongTextRecord*>(made.Append())
                    ->Set(std::string(length, static_cast<char>('a' + (i + round) % 26)));
            }
        }
        const RecordBytes bytes = made.SaveToBytes();
        made.SaveToFile(path("long.dat"));
        ASSERT_EQ(contents(path("long.dat")),
                  std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
            << bytes.size() << " bytes";

        TJTable loaded(nullptr, RecordClassOf<TLongTextRecord>());
        loaded.LoadFromFile(path("long.dat"));
        EXPECT_EQ(loaded.RecordCount(), made.RecordCount()) << bytes.size() << " bytes";
        EXPECT_FALSE(loaded.LastLoadIssue()) << bytes.size() << " bytes";
        loaded.SaveToFile(path("again.dat"));
        EXPECT_EQ(contents(path("again.dat")), contents(path("long.dat")))
            << bytes.size() << " bytes";
    }
}

// Saves killed midway, each leaving its full-size temp file: the next save removes them.
// A save under way at the same moment keeps its own.
TEST_F(TableFiles, TheNextSaveRemovesWhatKilledSavesLeftBehind) {
    TJNumberTable table;
    fill(table, 2000, "0301234567-");
    const RecordBytes bytes = table.SaveToBytes();
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (int kill = 0; kill < 3; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::writeFileAtomically(path("list.dat"), content, 0600,
                                          [](platform::SaveStep step) {
                                              if (step == platform::SaveStep::Written)
                                                  ::kill(::getpid(), SIGKILL);
                                          });
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_EQ(fileCount(), 3u);

    bool concurrentSaveDone = false;
    const platform::IoResult other = platform::writeFileAtomically(
        path("list.dat"), content, 0600, [&](platform::SaveStep step) {
            if (step == platform::SaveStep::HalfWritten) {
                table.SaveToFile(path("list.dat"));
                concurrentSaveDone = true;
            }
        });
    EXPECT_TRUE(other.ok()) << other.detail;
    EXPECT_TRUE(concurrentSaveDone);
    EXPECT_EQ(fileCount(), 1u);
    EXPECT_EQ(contents(path("list.dat")), content);
}

TEST(RecentNumbers, AddRecentKeepsEachNumberOnceNewestLast) {
    TJNumberTable table;
    for (int i = 1; i <= 8; ++i) {
        table.AddRecent(std::to_string(i), 8);
    }
    const auto numbers = [&] {
        std::string out;
        for (std::size_t i = 0; i < table.RecordCount(); ++i) {
            out += static_cast<TJNumberData&>(table.GetRecord(i)).Number();
        }
        return out;
    };
    EXPECT_EQ(numbers(), "12345678");
    table.AddRecent("3", 8);  // already there: moves to the end
    EXPECT_EQ(numbers(), "12456783");
    table.AddRecent("9", 8);  // new: the oldest goes
    EXPECT_EQ(numbers(), "24567839");
    table.AddRecent("5", 3);
    EXPECT_EQ(numbers(), "395");
    table.AddRecent("7", 0);  // a limit of 0 or less keeps nothing
    EXPECT_EQ(table.RecordCount(), 0u);
    table.AddRecent("7", -5);
    EXPECT_EQ(table.RecordCount(), 0u);
}

TEST(RecentNumbers, FindNumberSkipsDeletedRecordsAndLeavesTheResultSet) {
    TJNumberTable table;
    table.AddRecent("111", 8);
    table.AddRecent("222", 8);
    auto* dup = static_cast<TJNumberData*>(table.Append());
    dup->SetNumber("111");
    table.Select(3, 4, false);
    table.Sort("-1", 2);
    const auto resultSet = table.ResultSet();
    table.DeleteRecord(&table.GetRecord(0));
    EXPECT_EQ(table.FindNumber("111"), dup->Id());
    EXPECT_EQ(table.FindNumber("222"), 2);
    EXPECT_EQ(table.FindNumber("333"), std::nullopt);
    EXPECT_EQ(table.ResultSet(), resultSet);
}

TEST(RecentNumbers, TrimToCountDeletesTheOldestLiveRecords) {
    TJNumberTable table;
    for (const char* n : {"a", "b", "c", "d"}) {
        static_cast<TJNumberData*>(table.Append())->SetNumber(n);
    }
    table.DeleteRecord(&table.GetRecord(1));
    table.TrimToCount(1);
    ASSERT_EQ(table.RecordCount(), 1u);
    EXPECT_EQ(static_cast<TJNumberData&>(table.GetRecord(0)).Number(), "d");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A settings store of its own, at the program's key.
class TableRegistryValues : public ::testing::Test {
  protected:
    TableRegistryValues() { registry.SetKey("Software\\Dravenholt Software\\Korvane 2\\Settings"); }

    testing::TempFolder folder;
    TEZRegistry registry{nullptr, std::make_shared<platform::Registry>(
                                      platform::RegistryFiles::inFolder(folder.path()))};
};

TEST_F(TableRegistryValues, SaveLoadAndDeleteTheValue) {
    TJNumberTable recent;
    recent.AddRecent("0301234", 8);
    recent.AddRecent("08912345", 8);
    recent.SaveToRegistry(registry, "RecentNumbers");
    ASSERT_TRUE(registry.ValueExists("", "RecentNumbers"));
    EXPECT_EQ(registry.GetValueSize("RecentNumbers"), 17u);

    TJNumberTable loaded;
    loaded.LoadFromRegistry(registry, "RecentNumbers");
    ASSERT_EQ(loaded.RecordCount(), 2u);
    EXPECT_EQ(static_cast<TJNumberData&>(loaded.GetRecord(1)).Number(), "08912345");
    EXPECT_EQ(loaded.GetRecord(0).Flags(), kRecordNew);

    TJNumberTable missing;
    missing.LoadFromRegistry(registry, "NoSuchValue");
    EXPECT_EQ(missing.RecordCount(), 0u);

    // An empty table deletes the value; saving it again changes nothing.
    missing.SaveToRegistry(registry, "RecentNumbers");
    EXPECT_FALSE(registry.ValueExists("", "RecentNumbers"));
    EXPECT_NO_THROW(missing.SaveToRegistry(registry, "RecentNumbers"));
}

// A value that memory cannot hold loads nothing and says so: its list must not be saved over
// it.
TEST_F(TableRegistryValues, AValueThatMemoryCannotHoldLoadsNothing) {
    TJNumberTable rejects;
    rejects.AddRecent("0301234", 8);
    rejects.SaveToRegistry(registry, "Numbers\\DbReject");

    TJNumberTable loaded;
    const TRecordArena::MemoryRefusal noMemory;
    try {
        loaded.LoadFromRegistry(registry, "Numbers\\DbReject");
        ADD_FAILURE() << "the load did not fail";
    } catch (const ETableUnreadable& e) {
        EXPECT_EQ(e.WhyUnread(), ETableUnreadable::Cause::Memory);
        EXPECT_NE(std::string(e.what()).find("DbReject"), std::string::npos) << e.what();
    }
    EXPECT_EQ(loaded.RecordCount(), 0u);
}

TEST_F(TableRegistryValues, AValuePathNamesASubKey) {
    TJNumberTable rejects;
    rejects.AddRecent("0301234", 8);
    rejects.SaveToRegistry(registry, "Numbers\\DbReject");
    ASSERT_TRUE(registry.ValueExists("Numbers", "DbReject"));

    TJNumberTable loaded;
    loaded.LoadFromRegistry(registry, "Numbers\\DbReject");
    ASSERT_EQ(loaded.RecordCount(), 1u);

    TJNumberTable().SaveToRegistry(registry, "Numbers\\DbReject");
    EXPECT_FALSE(registry.ValueExists("Numbers", "DbReject"));
}

}  // namespace
}  // namespace korvane
