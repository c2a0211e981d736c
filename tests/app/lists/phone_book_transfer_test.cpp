// The phone book as a text file: the speed-dial field both ways, one line per entry whatever
// its texts hold, and an import that reads back what the export wrote. python3's csv module
// reads the file as the ';'-separated text it is.
#include "app/lists/phone_book_transfer.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "foundation/records/phone_book_records.h"
#include "foundation/text.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

// Tests the phone book's text form from the inside out: the speed-dial field alone, one line of an
// entry, then whole files written and read back, and last the imports and exports that meet odd or
// unreachable files. Entries are built with add, which takes UTF-8 and stores name and category in
// code page 1252, as the table holds them; key and bank are given in their stored form. The tests
// with files work in a temporary folder of their own.
TJTelefonbuchData& add(TJTelefonbuchTable& book, const std::string& name, const std::string& number,
                       int key, int bank, const std::string& category) {
    auto& entry = static_cast<TJTelefonbuchData&>(*book.Append());
    entry.SetName(utf8ToCp1252(name));
    entry.SetNumber(number);
    entry.SetSpeedDialKey(static_cast<std::uint8_t>(key));
    entry.SetSpeedDialShift(static_cast<std::uint8_t>(bank));
    entry.SetCategory(utf8ToCp1252(category));
    book.PostCurrent();
    return entry;
}

TEST(PhoneBookTransfer, TheSpeedDialFieldGivesKeyAndBankBothWays) {
    struct Case {
        const char* field;
        int key;   // SpeedDialKey: 0 none, else digit + 1
        int bank;  // SpeedDialShift
    };
    // The field is bank * 10 + digit, and the key is digit + 1: "19" is bank 1, digit 9, key 10.
    // Only 0 to 29 are valid, with a leading zero allowed. Signs, blanks, letters and larger
    // numbers give no speed dial, also "256", which would wrap to 0 in a byte, and a number too
    // large for an int.
    const Case cases[] = {{"", 0, 0},    {"0", 1, 0},  {"9", 10, 0},  {"10", 1, 1},
                          {"19", 10, 1}, {"20", 1, 2}, {"29", 10, 2}, {"05", 6, 0},
                          {"30", 0, 0},  {"-1", 0, 0}, {"255", 0, 0}, {"256", 0, 0},
                          {"x", 0, 0},   {" 5", 0, 0}, {"5 ", 0, 0},  {"99999999999", 0, 0}};
    for (const Case& c : cases) {
        TJTelefonbuchData entry;
        // Without a value set before, a refused field that left the entry untouched would look the
        // same as one that cleared it.
        entry.SetSpeedDialKey(7);  // something to be replaced
        entry.SetSpeedDialShift(1);
        SetSpeedDialFromField(entry, c.field);
        EXPECT_EQ(entry.SpeedDialKey(), c.key) << '"' << c.field << '"';
        EXPECT_EQ(entry.SpeedDialShift(), c.bank) << '"' << c.field << '"';
    }
    // Three banks of ten digits, each valid index once, must come back as the same text.
    for (int index = 0; index < 30; ++index) {
        TJTelefonbuchData entry;
        SetSpeedDialFromField(entry, std::to_string(index));
        EXPECT_EQ(SpeedDialField(entry), std::to_string(index));
    }
}

TEST(PhoneBookTransfer, AnEntryStaysOneLineOfFourFields) {
    TJTelefonbuchData entry;
    entry.SetName("Meier; Anna");
    entry.SetNumber("030\r\n1234");
    entry.SetCategory("Privat;\nArbeit");
    // A ';' becomes a comma, and CR and LF become a blank each, hence the two blanks in the
    // number. The empty third field keeps its separators, so there are four fields even without a
    // speed dial.
    EXPECT_EQ(PhoneBookExportLine(entry), "Meier, Anna;030  1234;;Privat, Arbeit");
    entry.SetSpeedDialKey(3);
    entry.SetSpeedDialShift(2);
    // Key 3 is digit 2, and bank 2 adds 20: the field is 22.
    EXPECT_EQ(PhoneBookExportLine(entry), "Meier, Anna;030  1234;22;Privat, Arbeit");
}

TEST(PhoneBookTransfer, AnImportReadsBackWhatTheExportWrote) {
    korvane::testing::TempFolder folder;
    TJTelefonbuchTable book;
    // Added out of name order, with texts that hold a ';', a line break and quotes, so the export
    // has to sort and to replace.
    add(book, "Zacharias", "0711 55", 0, 0, "");
    add(book, "Bäckerei Müller", "033203 77810", 10, 2, "Geschäftlich");
    add(book, "Anna; die Nachbarin", "030\n1234", 1, 0, "Privat");
    add(book, "\"Quote\" Hans", "+49 (89) 1234-5", 5, 1, "Tennis;Verein");
    auto& gone = add(book, "Gelöscht", "1", 0, 0, "");
    // Deleted before the export: five were added, and four may reach the file.
    book.DeleteRecord(&gone);
    const std::string file = folder.file("telefon.txt");
    ASSERT_TRUE(ExportPhoneBook(book, file).ok());
    const std::string text = korvane::testing::TempFolder::read(file);
    // The quote sorts before the letters, so this entry is the first line, and the quotes are
    // written as they are. Key 5 in bank 1 gives 10 + 4 = 14. The 2 added to the position keeps
    // the CRLF in the comparison.
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2),
              utf8ToCp1252("\"Quote\" Hans;+49 (89) 1234-5;14;Tennis,Verein\r\n"));

    TJTelefonbuchTable again;
    const TPhoneBookImport result = ImportPhoneBook(again, file);
    EXPECT_TRUE(result.Opened);
    EXPECT_EQ(result.Imported, 4);
    ASSERT_EQ(again.RecordCount(), 4u);
    // In the order of the file, which is by name, and with the texts as the export changed them:
    // commas for ';', a blank for the line break.
    const std::tuple<const char*, const char*, int, int, const char*> want[] = {
        {"\"Quote\" Hans", "+49 (89) 1234-5", 5, 1, "Tennis,Verein"},
        {"Anna, die Nachbarin", "030 1234", 1, 0, "Privat"},
        {"Bäckerei Müller", "033203 77810", 10, 2, "Geschäftlich"},
        {"Zacharias", "0711 55", 0, 0, ""}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& [name, number, key, bank, category] = want[i];
        const TJTelefonbuchData& entry = again.GetRecord(i);
        EXPECT_EQ(entry.Name(), utf8ToCp1252(name)) << i;
        EXPECT_EQ(entry.Number(), number) << i;
        EXPECT_EQ(entry.SpeedDialKey(), key) << i;
        EXPECT_EQ(entry.SpeedDialShift(), bank) << i;
        EXPECT_EQ(entry.Category(), utf8ToCp1252(category)) << i;
    }
    // A second export of what was read writes the same file.
    const std::string second = folder.file("again.txt");
    ASSERT_TRUE(ExportPhoneBook(again, second).ok());
    // Equal byte for byte, since the first export has already replaced whatever could not stay in
    // a line.
    EXPECT_EQ(korvane::testing::TempFolder::read(second), text);

    // python3's csv reader finds four fields on every line.
    if (korvane::testing::runCommand("python3 -c 'import csv' 2>/dev/null").status != 0) {
        // Ends the test as skipped; the checks above have already run by then.
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps installs it)";
    }
    // QUOTE_NONE, because the quotes around "Quote" are ordinary characters here and must not
    // enclose a field. The script prints the number of rows, the set of field counts, which is {4}
    // only if no row differs, and the name in the third row.
    const auto check = korvane::testing::runCommand(
        "python3 -c 'import csv,sys; rows=list(csv.reader(open(sys.argv[1], encoding=\"cp1252\", "
        "newline=\"\"), delimiter=\";\", quoting=csv.QUOTE_NONE)); "
        "print(len(rows), set(len(r) for r in rows), rows[2][0])' '" +
        file + "'");
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.text, "4 {4} Bäckerei Müller\n");
}

TEST(PhoneBookTransfer, AFileInUtf8IsReadAsSuchAndTooLongTextsAreCounted) {
    korvane::testing::TempFolder folder;
    const std::string longName(600, 'x');
    // Three line ends in one file: CRLF, a bare LF, and none after the last line, which must still
    // be imported.
    const std::string file = folder.write(
        "utf8.txt", "Jürgen Größe;0221 1;;Familie\r\n" + longName + ";1;;\nohne Zeilenende;2;x;");
    TJTelefonbuchTable book;
    const TPhoneBookImport result = ImportPhoneBook(book, file);
    ASSERT_EQ(result.Imported, 3);
    // Only the name of 600 characters is cut; its entry is kept and counted among the three
    // imported.
    EXPECT_EQ(result.Shortened, 1);
    EXPECT_EQ(book.GetRecord(0).Name(), utf8ToCp1252("Jürgen Größe"));
    EXPECT_EQ(book.GetRecord(0).Category(), utf8ToCp1252("Familie"));
    EXPECT_EQ(book.GetRecord(1).Name().size(), TJTelefonbuchData::kMaxText);
    EXPECT_EQ(book.GetRecord(2).Name(), "ohne Zeilenende");
    // "x" is no valid speed-dial field, which costs the entry its key but not its place in the
    // book.
    EXPECT_EQ(book.GetRecord(2).SpeedDialKey(), 0);
}

TEST(PhoneBookTransfer, AFileThatCannotBeReadAddsNothingAndSaysWhy) {
    korvane::testing::TempFolder folder;
    TJTelefonbuchTable book;
    const TPhoneBookImport result = ImportPhoneBook(book, folder.file("missing.txt"));
    // Imported is 0 as well for a file that merely holds no entries; this flag tells the two
    // apart.
    EXPECT_FALSE(result.Opened);
    EXPECT_EQ(result.Imported, 0);
    // Why, without words: the window says it in the user's language.
    EXPECT_EQ(result.Failure.error, ENOENT) << result.Failure.detail;
    EXPECT_EQ(result.Failure.path, folder.file("missing.txt"));
    EXPECT_EQ(book.RecordCount(), 0u);
}

TEST(PhoneBookTransfer, AFailedExportKeepsTheFileThatWasThere) {
    korvane::testing::TempFolder folder;
    TJTelefonbuchTable book;
    add(book, "Anna", "1", 0, 0, "");
    std::filesystem::create_directories(folder / "locked");
    const std::string file = folder.write("locked/telefon.txt", "old\r\n");
    // Takes the write permission from the folder, not from the file: no file can be created or
    // renamed in it, while the old one could still be opened and overwritten. The export has to
    // fail without doing that.
    std::filesystem::permissions(
        folder / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root may write in spite of the permissions, so the failure could not be brought about.
    if (::access(folder.file("locked").c_str(), W_OK) == 0) {
        GTEST_SKIP() << "the folder stays writable (running as root)";
    }
    const platform::IoResult result = ExportPhoneBook(book, file);
    // Given back before the checks, so that the temporary folder can be removed whatever they
    // find.
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_all);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.detail.find("telefon.txt"), std::string::npos) << result.detail;
    EXPECT_EQ(korvane::testing::TempFolder::read(file), "old\r\n");
}

}  // namespace
}  // namespace korvane::test
