// A table file kept up to date record by record: each new record is appended to the file it
// followed (the file is not written anew), the file loads every record; an end cut by an
// append that died, a file another program replaced, no file yet and an extended table
// without its header each make the append a whole save that loads exactly the table.
#include "foundation/records/table_file_appender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/records/call_log_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/record_stream.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

using testing::TempFolder;

ino_t inodeOf(const std::string& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

TJISDNCallLogData& addCall(TJISDNCallLogTable& journal, int n) {
    auto& call = static_cast<TJISDNCallLogData&>(*journal.Append());
    call.Party2.Digits = "0301234" + std::to_string(n);
    call.Text1 = "Anrufer " + std::to_string(n);
    call.Duration = n;
    journal.PostCurrent();
    return call;
}

// The remote numbers of a journal file's records; the load must find no damage.
std::vector<std::string> numbersIn(const std::string& file) {
    TJISDNCallLogTable loaded;
    loaded.LoadFromFile(file);
    EXPECT_FALSE(loaded.LastLoadIssue()) << loaded.LastLoadIssue()->what;
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < loaded.RecordCount(); ++i) {
        numbers.push_back(static_cast<const TJISDNCallLogData&>(loaded.GetRecord(i)).Party2.Digits);
    }
    return numbers;
}

std::vector<std::string> numbersIn(const TJISDNCallLogTable& journal) {
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < journal.RecordCount(); ++i) {
        numbers.push_back(
            static_cast<const TJISDNCallLogData&>(journal.GetRecord(i)).Party2.Digits);
    }
    return numbers;
}

TEST(TableFileAppender, EachRecordIsAppendedToTheFileItFollows) {
    TempFolder folder;
    const std::string file = folder.file("journal.dat");
    TJISDNCallLogTable journal;
    addCall(journal, 1);
    addCall(journal, 2);
    journal.SaveToFile(file);
    TTableFileAppender appender;
    appender.Attach(file);
    ASSERT_TRUE(appender.Attached());
    const ino_t inode = inodeOf(file);
    for (int n = 3; n <= 5; ++n) {
        appender.Append(journal, addCall(journal, n), file);
        EXPECT_EQ(inodeOf(file), inode) << "the file was written anew for record " << n;
    }
    EXPECT_EQ(numbersIn(file), numbersIn(journal));
    // The appended file is byte for byte what a whole save writes.
    const std::string appended = TempFolder::read(file);
    journal.SaveToFile(file);
    EXPECT_EQ(TempFolder::read(file), appended);
}

TEST(TableFileAppender, AFileNotAsFollowedIsSavedWholeAndFollowedFromThen) {
    struct Case {
        const char* name;
        std::function<void(const std::string& file, TempFolder& folder)> change;
    };
    const Case cases[] = {
        {"an append that died left half a record",
         [](const std::string& file, TempFolder&) {
             TJISDNCallLogTable other;
             RecordWriter writer;
             addCall(other, 99).SaveToStream(writer, false);
             const auto& bytes = writer.Bytes();
             std::ofstream(file, std::ios::binary | std::ios::app)
                 .write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size() / 2));
         }},
        {"another program saved it anew",
         [](const std::string& file, TempFolder& folder) {
             std::filesystem::rename(folder.write("other", "x"), file);
         }},
        {"it was removed",
         [](const std::string& file, TempFolder&) { std::filesystem::remove(file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder.file("journal.dat");
        TJISDNCallLogTable journal;
        addCall(journal, 1);
        journal.SaveToFile(file);
        TTableFileAppender appender;
        appender.Attach(file);
        appender.Append(journal, addCall(journal, 2), file);
        c.change(file, folder);
        appender.Append(journal, addCall(journal, 3), file);
        EXPECT_EQ(numbersIn(file), numbersIn(journal));
        // From then on the new file is followed.
        const ino_t inode = inodeOf(file);
        appender.Append(journal, addCall(journal, 4), file);
        EXPECT_EQ(inodeOf(file), inode);
        EXPECT_EQ(numbersIn(file), numbersIn(journal));
    }
}

TEST(TableFileAppender, WithoutAFileTheFirstRecordMakesIt) {
    TempFolder folder;
    const std::string file = folder.file("journal.dat");
    TJISDNCallLogTable journal;
    TTableFileAppender appender;
    appender.Attach(file);  // there is none
    EXPECT_FALSE(appender.Attached());
    appender.Append(journal, addCall(journal, 1), file);
    EXPECT_TRUE(appender.Attached());
    appender.Append(journal, addCall(journal, 2), file);
    EXPECT_EQ(numbersIn(file), (std::vector<std::string>{"03012341", "03012342"}));
}

std::vector<std::string> sorted(std::vector<std::string> numbers) {
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Two programs keeping one file (two telephones on one data folder): each append first takes
// in what the other appended, so that both lists and the file hold every record, and the
// file is only ever appended to; a whole save of one is taken in by the other's next append
// by the records it lacks, and its own next whole save loses none of them either.
TEST(TableFileAppender, TwoProgramsKeepingOneFileTakeInEachOthersRecords) {
    TempFolder folder;
    const std::string file = folder.file("journal.dat");
    TJISDNCallLogTable first;
    TTableFileAppender firstFile;
    firstFile.Attach(file);
    firstFile.Append(first, addCall(first, 1), file);
    TJISDNCallLogTable second;
    second.LoadFromFile(file);
    TTableFileAppender secondFile;
    secondFile.Attach(file);

    const ino_t inode = inodeOf(file);
    firstFile.Append(first, addCall(first, 2), file);
    secondFile.Append(second, addCall(second, 3), file);
    firstFile.Append(first, addCall(first, 4), file);
    secondFile.Append(second, addCall(second, 5), file);
    EXPECT_EQ(inodeOf(file), inode) << "appended to, never written anew";
    const std::vector<std::string> all = {"03012341", "03012342", "03012343", "03012344",
                                          "03012345"};
    EXPECT_EQ(numbersIn(file), all);
    EXPECT_EQ(sorted(numbersIn(second)), all);
    firstFile.Append(first, addCall(first, 6), file);
    std::vector<std::string> six = all;
    six.push_back("03012346");
    EXPECT_EQ(sorted(numbersIn(first)), six);

    // One saves its list whole (the stop); the other's next append and its own whole save
    // keep everything.
    firstFile.Save(first, file);
    secondFile.Append(second, addCall(second, 7), file);
    six.push_back("03012347");
    EXPECT_EQ(sorted(numbersIn(file)), six);
    EXPECT_EQ(sorted(numbersIn(second)), six);
    firstFile.Append(first, addCall(first, 8), file);
    secondFile.Save(second, file);
    six.push_back("03012348");
    EXPECT_EQ(sorted(numbersIn(file)), six);
    firstFile.Save(first, file);
    EXPECT_EQ(sorted(numbersIn(file)), six);
}

TEST(TableFileAppender, AnExtendedTableGetsItsHeaderFromAWholeSave) {
    TempFolder folder;
    const std::string file = folder.file("adrbook.dat");
    TJTelefonbuchTable book;
    book.SaveToFile(file);  // no records: an empty file, without header
    TTableFileAppender appender;
    appender.Attach(file);
    for (const char* name : {"Anna", "Bernd"}) {
        auto& entry = static_cast<TJTelefonbuchData&>(*book.Append());
        entry.SetName(name);
        book.PostCurrent();
        appender.Append(book, entry, file);
    }
    EXPECT_EQ(TempFolder::read(file).substr(0, 4), "JFM2");
    TJTelefonbuchTable loaded;
    loaded.LoadFromFile(file);
    ASSERT_EQ(loaded.RecordCount(), 2u);
    EXPECT_EQ(static_cast<const TJTelefonbuchData&>(loaded.GetRecord(1)).Name(), "Bernd");
}

}  // namespace
}  // namespace korvane
