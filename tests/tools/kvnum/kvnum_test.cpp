// kvnum: translation, canonical numbers and the caller lookup from the command line.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "foundation/records/phone_book_records.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

using korvane::testing::runCommand;

const std::string kKvnum = KORVANE_BIN_DIR "/kvnum";

TEST(Kvnum, TranslatePrintsTheDialledNumber) {
    struct Case {
        const char* arguments;
        const char* output;
    };
    const Case cases[] = {
        {"--country 49 --area 30 translate '+49 (30) 1234567'", "1234567\n"},
        {"--country 49 --area 89 translate '+49 (30) 1234567'", "0301234567\n"},
        {"--country 41 --area 44 translate '+49 (30) 1234567'", "0049301234567\n"},
        {"--country 61 --area 2 --intl 0011EFG translate '+49 (30) 1234567'", "001149301234567\n"},
        {"--country 49 --area 30 --flags 4 translate '0800-CALLME'", "0800225563\n"},
        {"--country 49 --area 30 --pbx --flags 1 translate '+49 (89) 1234567'", "00891234567\n"},
        {"--country 49 --area 30 --pbx --flags 1 translate 123", "123\n"},
    };
    for (const auto& c : cases) {
        const auto result = runCommand(kKvnum + " " + c.arguments);
        EXPECT_EQ(result.status, 0) << c.arguments;
        EXPECT_EQ(result.text, c.output) << c.arguments;
    }
}

TEST(Kvnum, CanonicalCleansTheNumberOrRefusesAPlainOne) {
    auto result = runCommand(kKvnum + " --country 49 canonical '+0049 (030) 12-34 567'");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.text, "+49 (30) 1234567\n");
    result = runCommand(kKvnum + " canonical '12 34' 2>/dev/null");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.text, "");
}

TEST(Kvnum, LookupNamesTheCallerAndDescribesTheNumber) {
    korvane::testing::TempFolder folder;
    {
        korvane::TJTelefonbuchTable book;
        auto* entry = static_cast<korvane::TJTelefonbuchData*>(book.Append());
        entry->SetName("M\xFCller");
        entry->SetNumber("+49 (89) 1234567");
        book.SaveToFile(folder.file("adrbook.dat"));
    }
    folder.write("areas.txt", "089=M\xFCnchen\n");
    const std::string lookup = kKvnum + " --country 49 --area 30 lookup --book '" +
                               folder.file("adrbook.dat") + "' --areas '" +
                               folder.file("areas.txt") + "' ";
    auto result = runCommand(lookup + "'+49 (89) 1234567'");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.text, "M\xC3\xBCller\n089-1234567 (M\xC3\xBCnchen)\n");
    result = runCommand(lookup + "--type national 891234567");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.text, "M\xC3\xBCller\n891234567\n");
    result = runCommand(lookup + "0897654321");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.text, "\n089-7654321 (M\xC3\xBCnchen)\n");
}

TEST(Kvnum, BadArgumentsAndFilesGiveExitCodeTwo) {
    EXPECT_EQ(runCommand(kKvnum + " --help").status, 0);
    EXPECT_EQ(runCommand(kKvnum + " 2>/dev/null").status, 2);
    EXPECT_EQ(runCommand(kKvnum + " frobnicate 1 2>/dev/null").status, 2);
    EXPECT_EQ(runCommand(kKvnum + " --flags x translate 1 2>/dev/null").status, 2);
    EXPECT_EQ(runCommand(kKvnum + " lookup 1 2>/dev/null").status, 2);
    EXPECT_EQ(runCommand(kKvnum + " lookup --book /nonexistent/adrbook.dat 1 2>/dev/null").status,
              2);
}

// Values out of range and files that are no phone book are refused with what was wrong.
TEST(Kvnum, WrongValuesAndFilesAreNamed) {
    korvane::testing::TempFolder folder;
    const std::string dir = folder.path().string();
    const std::string kvdb = KORVANE_BIN_DIR "/kvdb";
    ASSERT_EQ(runCommand(kvdb + " gen phonebook 20 " + dir + "/book.dat").status, 0);
    ASSERT_EQ(runCommand(kvdb + " gen journal 20 " + dir + "/journal.dat").status, 0);
    ASSERT_EQ(runCommand("head -c 300 /dev/urandom > " + dir + "/garbage.bin").status, 0);
    ASSERT_EQ(runCommand("head -c 100 " + dir + "/book.dat > " + dir + "/cut.dat").status, 0);
    ASSERT_EQ(runCommand("mkfifo " + dir + "/areas.fifo").status, 0);
    ASSERT_EQ(runCommand("cp " + dir + "/book.dat " + dir + "/other.dat && printf JFM3 | dd of=" +
                         dir + "/other.dat conv=notrunc status=none")
                  .status,
              0);
    const std::pair<std::string, std::string> cases[] = {
        {"--country xx translate 123", "--country must be 1 to 3 digits, not \"xx\""},
        {"--country 4912 translate 123", "--country must be 1 to 3 digits"},
        {"--area 3x0 translate 123", "--area must be up to 6 digits"},
        {"--intl 00XY translate 123", "--intl \"00XY\" may hold only digits"},
        {"--internal-length 0 translate 123", "--internal-length must be 1 to 10"},
        {"translate --flags 99 123", "--flags must be 0 to 15"},
        {"translate --flags -1 123", "--flags must be 0 to 15"},
        {"lookup --book " + dir + "/garbage.bin 0301234", "is no"},
        {"lookup --book " + dir + "/cut.dat 0301234", "is no readable phone book: at offset"},
        {"lookup --book " + dir + "/journal.dat 0301234", "is no"},
        {"lookup --book " + dir + "/other.dat 0301234", "is no"},
        // An area-code list that cannot be read is named, not passed over.
        {"lookup --book " + dir + "/book.dat --areas " + dir + "/none.txt 0301234",
         "--areas \"" + dir + "/none.txt\" cannot be used: it does not exist"},
        {"lookup --book " + dir + "/book.dat --areas " + dir + "/areas.fifo 0301234",
         "--areas \"" + dir +
             "/areas.fifo\" cannot be used: it is a FIFO (named pipe), not a "
             "regular file"},
        {"lookup --book " + dir + "/book.dat --areas " + dir + " 0301234",
         "--areas \"" + dir + "\" cannot be used: it is a folder, not a regular file"},
    };
    for (const auto& [arguments, words] : cases) {
        const auto r = runCommand(kKvnum + " " + arguments + " 2>&1");
        EXPECT_EQ(r.status, 2) << arguments << ": " << r.text;
        EXPECT_NE(r.text.find(words), std::string::npos) << arguments << ": " << r.text;
    }
    EXPECT_EQ(
        runCommand(kKvnum + " lookup --book " + dir + "/book.dat 0301234 >/dev/null").status == 2,
        false)
        << "a whole phone book is taken";
    const auto help = runCommand(kKvnum + " --help");
    EXPECT_NE(help.text.find("does not convert a national"), std::string::npos) << help.text;
}

}  // namespace
