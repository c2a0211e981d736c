// The contact reader over an in-memory contact source: entry names and labels, the name
// fallbacks, sub-folders and "Deleted Items", damaged items and folders, connecting, and
// the cleaning of names.

#include "daemon/lookup/outlook_contacts.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/records/phone_book_records.h"
#include "tests/daemon/lookup/contact_fakes.h"

namespace korvane {
namespace {

using testing::contact;
using testing::FakeFolderData;
using testing::FakeSource;
using testing::FakeSourceLog;
using F = TContactNumberField;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the records in table order. Since vectors compare element by element, the tests that use
// this also fix the order in which entries are added.
Entries entriesOf(const TJTelefonbuchTable& table) {
    Entries entries;
    for (std::size_t i = 0; i < table.RecordCount(); ++i) {
        entries.emplace_back(table.GetRecord(i).Name(), table.GetRecord(i).Number());
    }
    return entries;
}

// Reads a folder tree into a new table with the FileAs flag on, so results of different reads
// cannot mix.
Entries read(const FakeFolderData& root) {
    TJTelefonbuchTable table;
    testing::FakeFolder folder(root);
    ReadContactFolder(folder, root.name, table, true);
    return entriesOf(table);
}

TEST(ContactReader, EachNumberOfAContactBecomesAnEntryNamedWithItsLabel) {
    FakeFolderData root{"Kontakte"};
    TContactItem muster = contact("Muster, Hans", "Muster", "Hans", "");
    // The numbers are assigned in field order here, and the entries come out in that order too:
    // mobile before business.
    muster.Number(F::Mobile) = "+49 (171) 2345678";
    muster.Number(F::Business) = "+49 (30) 1234567";
    muster.Number(F::Home) = "";  // an empty number adds nothing
    root.items.push_back(muster);
    // The literal is split after \xE4 because a hex escape takes in every hex digit that follows,
    // and the "f" of the next part is one.
    EXPECT_EQ(read(root), (Entries{{"Muster, Hans (Mobiltelefon)", "+49 (171) 2345678"},
                                   {"Muster, Hans (Gesch\xE4"
                                    "ftlich)",
                                    "+49 (30) 1234567"}}));
}

TEST(ContactReader, AllElevenNumbersInTheirOrder) {
    FakeFolderData root{"Kontakte"};
    TContactItem item = contact("X", "", "", "");
    for (std::size_t i = 0; i < kContactNumberFieldCount; ++i) {
        // The number is the field's own index. Field 2 holds "2" and must come out as the third
        // entry, so a label attached to the wrong field shows up.
        item.Numbers[i] = std::to_string(i);
    }
    root.items.push_back(item);
    const Entries entries = read(root);
    ASSERT_EQ(entries.size(), kContactNumberFieldCount);
    // The labels stand in the order of the number fields. The loop below indexes this array by
    // entry, so a new number field needs its label added here at the same position.
    const char* const labels[] = {"Privat",
                                  "Privat 2",
                                  "Mobiltelefon",
                                  "Gesch\xE4"
                                  "ftlich",
                                  "Gesch\xE4"
                                  "ftlich 2",
                                  "Assistent",
                                  "Autotelefon",
                                  "Telefonzentrale Firma",
                                  "Weiteres Telefon",
                                  "Haupttelefon",
                                  "ISDN"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].first, "X (" + std::string(labels[i]) + ")");
        EXPECT_EQ(entries[i].second, std::to_string(i));
    }
}

TEST(ContactReader, NamesFallBackFromFileAsToLastFirstToTheCompany) {
    struct Case {
        TContactItem item;
        const char* name;
    };
    // FileAs wins even when the other names differ. Next come last and first name joined by a
    // comma and a blank; the separator stays when the first name is missing, giving "Muster, ".
    // The company is used once both are empty.
    const Case cases[] = {
        {contact("Muster, Hans", "Other", "Name", "ACME"), "Muster, Hans"},
        {contact("", "Muster", "Hans", "ACME"), "Muster, Hans"},
        {contact("", "Muster", "", "ACME"), "Muster, "},
        {contact("", "", "", "ACME"), "ACME"},
        {contact("", "", "", ""), nullptr},  // no name: no entries
    };
    for (const auto& c : cases) {
        FakeFolderData root{"Kontakte"};
        TContactItem item = c.item;
        // One number is enough for one entry, so an empty result can be put down to the missing
        // name.
        item.Number(F::Business) = "0301234567";
        root.items.push_back(item);
        const Entries entries = read(root);
        if (c.name == nullptr) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(entries.size(), 1u) << c.name;
            EXPECT_EQ(entries[0].first, std::string(c.name) +
                                            " (Gesch\xE4"
                                            "ftlich)");
        }
    }
    // Without the FileAs flag the FileAs name is not used.
    FakeFolderData root{"Kontakte"};
    // FileAs is filled here, but the last argument of ReadContactFolder below is false, so the
    // name has to be built from last and first name.
    TContactItem item = contact("Filed", "Muster", "Hans", "");
    item.Number(F::Home) = "1";
    root.items.push_back(item);
    TJTelefonbuchTable table;
    testing::FakeFolder folder(root);
    ReadContactFolder(folder, "Kontakte", table, false);
    EXPECT_EQ(entriesOf(table), (Entries{{"Muster, Hans (Privat)", "1"}}));
}

TEST(ContactReader, SubFoldersAreReadExceptDeletedItemsAndWhatIsBelowIt) {
    // "Deleted Items" appears twice, directly below the root and inside Work, so it has to be
    // recognised at each level. The folder below it has an ordinary name and is left out just
    // because its parent is never entered.
    FakeFolderData root{"Kontakte"};
    TContactItem a = contact("A", "", "", "");
    a.Number(F::Home) = "1";
    root.items.push_back(a);
    FakeFolderData work{"Work"};
    TContactItem b = contact("B", "", "", "");
    b.Number(F::Home) = "2";
    work.items.push_back(b);
    FakeFolderData deleted{"Deleted Items"};
    TContactItem c = contact("C", "", "", "");
    c.Number(F::Home) = "3";
    deleted.items.push_back(c);
    FakeFolderData below{"Below"};
    below.items.push_back(c);
    // push_back stores a copy, so each folder must be complete before it is added to its parent. A
    // folder added to "deleted" after the next two steps would be missing from the tree.
    deleted.folders.push_back(below);
    work.folders.push_back(deleted);
    root.folders.push_back(work);
    root.folders.push_back(deleted);
    EXPECT_EQ(read(root), (Entries{{"A (Privat)", "1"}, {"B (Privat)", "2"}}));
}

TEST(ContactReader, DamagedItemsAndFoldersAreSkipped) {
    FakeFolderData root{"Kontakte"};
    for (const char* name : {"A", "B", "C"}) {
        TContactItem item = contact(name, "", "", "");
        item.Number(F::Home) = name;
        root.items.push_back(item);
    }
    // Items are counted from 1 here: 2 makes B fail, and the reader has to carry on with C.
    root.failingItems = {2};
    FakeFolderData closed{"Closed"};
    // One sub-folder fails when it is opened, the next when its items are counted. Both stand
    // before the good one, so D is found just if neither fault ends the walk through the siblings.
    closed.failOpening = true;
    FakeFolderData unreadable{"Unreadable"};
    unreadable.failCount = true;
    FakeFolderData fine{"Fine"};
    TContactItem d = contact("D", "", "", "");
    d.Number(F::Home) = "D";
    fine.items.push_back(d);
    root.folders = {closed, unreadable, fine};
    EXPECT_EQ(read(root), (Entries{{"A (Privat)", "A"}, {"C (Privat)", "C"}, {"D (Privat)", "D"}}));
}

TEST(ContactReader, CleanContactNameBlanksControlCharactersOnly) {
    struct Case {
        const char* name;
        const char* clean;
    };
    // The texts are Windows-1252. Its letters and signs above 7F stay, while 81, 8D, 8F, 90 and
    // 9D, which have no character there, become blanks like 7F and the ordinary control
    // characters. Each byte is replaced one for one, so CR and LF leave two blanks and the length
    // is unchanged.
    const Case cases[] = {
        {"M\xFCller, J\xF6rg", "M\xFCller, J\xF6rg"},
        {"\xD6zt\xFCrk, Stra\xDF"
         "e",
         "\xD6zt\xFCrk, Stra\xDF"
         "e"},
        {"\x8A"
         "koda \x80 \x9F",
         "\x8A"
         "koda \x80 \x9F"},  // Š, the euro sign, Ÿ stay
        {"Zeile\r\nZwei\tDrei", "Zeile  Zwei Drei"},
        {"A\x81"
         "B\x8D"
         "C\x8F"
         "D\x90"
         "E\x9D"
         "F\x7F",
         "A B C D E F "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanContactName(c.name), c.clean) << c.name;
    }
}

TEST(ContactReaderConnection, ConnectLogsOnOnceAndDisconnectLogsOff) {
    FakeFolderData root{"Kontakte"};
    FakeSourceLog log;
    // The factory runs when the reader connects, not here. It refers to root and log, which
    // therefore are declared before the reader and outlive it.
    TOutlookContactReader reader([&] { return std::make_unique<FakeSource>(root, log, false); });
    TJTelefonbuchTable table;
    EXPECT_FALSE(reader.OutlookReadContacts(table));  // not connected
    EXPECT_TRUE(reader.OutlookConnect());
    // Connecting while connected reports success without opening a second source, hence the counts
    // of 1 below.
    EXPECT_TRUE(reader.OutlookConnect());
    EXPECT_EQ(log.opened, 1);
    EXPECT_EQ(log.logons, 1);
    EXPECT_TRUE(reader.OutlookReadContacts(table));
    reader.OutlookDisconnect();
    // The second disconnect finds no source any more and must not log off again.
    reader.OutlookDisconnect();
    EXPECT_EQ(log.logoffs, 1);
    EXPECT_FALSE(reader.OutlookConnected());
}

TEST(ContactReaderConnection, AMissingSourceOrARefusedLogonLeavesItUnconnected) {
    FakeFolderData root{"Kontakte"};
    FakeSourceLog log;
    // A factory can fail by returning a null pointer or, as the next reader does, by throwing.
    // OutlookConnect turns both into false, so its caller needs no exception handling for a
    // machine without Outlook.
    TOutlookContactReader missing([] { return std::unique_ptr<TContactSource>(); });
    EXPECT_FALSE(missing.OutlookConnect());
    TOutlookContactReader throwing(
        []() -> std::unique_ptr<TContactSource> { throw EContactSourceError("no Outlook"); });
    EXPECT_FALSE(throwing.OutlookConnect());
    // Here the source exists but refuses the logon. The reader must not keep it, or
    // OutlookConnected would report a connection that cannot be read.
    TOutlookContactReader refused([&] { return std::make_unique<FakeSource>(root, log, true); });
    EXPECT_FALSE(refused.OutlookConnect());
    EXPECT_FALSE(refused.OutlookConnected());
}

TEST(ContactReaderConnection, AReadThatFailsSaysSo) {
    FakeFolderData root{"Kontakte"};
    // The fault is in the root folder. A damaged sub-folder is skipped, but when the root cannot
    // be counted the read as a whole fails, so a caller can tell this from an empty contact
    // folder.
    root.failCount = true;
    FakeSourceLog log;
    TOutlookContactReader reader([&] { return std::make_unique<FakeSource>(root, log, false); });
    ASSERT_TRUE(reader.OutlookConnect());
    TJTelefonbuchTable table;
    EXPECT_FALSE(reader.OutlookReadContacts(table));
}

}  // namespace
}  // namespace korvane
