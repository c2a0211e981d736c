// The vCard backend of the contact source: the parser on small texts, and the fixture
// folder (tests/daemon/lookup/data/contacts, made by make_contacts.py) read by the contact reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "daemon/lookup/outlook_contacts.h"
#include "daemon/lookup/vcard_contact_source.h"
#include "daemon/lookup/vcard_parser.h"
#include "foundation/records/phone_book_records.h"

namespace korvane {
namespace {

using F = TContactNumberField;

// KORVANE_TEST_DATA has to be a string literal from the build, because it is joined to the path by
// literal concatenation. At namespace scope the path can be used in the reader factories below
// without a capture.
const std::filesystem::path kContacts = KORVANE_TEST_DATA "/daemon/lookup/data/contacts";

// Parses a text that should hold one card. The count is checked with EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value. On an empty result a default entry is
// returned, since front() on an empty vector is undefined.
TVCardEntry onlyCard(const std::string& text) {
    const std::vector<TVCardEntry> cards = ParseVCards(text);
    EXPECT_EQ(cards.size(), 1u) << text;
    return cards.empty() ? TVCardEntry{} : cards.front();
}

TEST(VCardParser, NamesFoldedLinesEscapesAndCharsets) {
    // The N line is folded inside the surname: a line break followed by one space is taken out, so
    // "M\xC3\xBC" and "ller" join up again. The text also mixes "\n" and "\r\n" line ends, and
    // both must be accepted.
    const TVCardEntry card = onlyCard(
        "BEGIN:VCARD\nVERSION:3.0\nN:M\xC3\xBC\n ller\\, jun.;J\xC3\xB6rg;;;\r\n"
        "item1.ORG:ACME\\; Co;Sales\nX-EVOLUTION-FILE-AS:M\xC3\xBCller\\, "
        "J\xC3\xB6rg\nEND:VCARD\n");
    ASSERT_TRUE(card.Valid) << card.Error;
    // Contacts hold one byte per letter: the UTF-8 pair C3 BC comes out as FC. The escaped comma
    // stays part of the surname.
    EXPECT_EQ(card.Contact.LastName, "M\xFCller, jun.");
    EXPECT_EQ(card.Contact.FirstName, "J\xF6rg");
    // The group name "item1." is ignored, the escaped semicolon belongs to the name, and the bare
    // one ends it, so "Sales" is left out.
    EXPECT_EQ(card.Contact.CompanyName, "ACME; Co");
    EXPECT_EQ(card.Contact.FileAs, "M\xFCller, J\xF6rg");

    // vCard 2.1: quoted-printable over a soft line break, Windows-1252 bytes.
    const TVCardEntry old = onlyCard(
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Stra=\r\n"
        "=DFer;Z=E4zilia\r\nFN:\xC4gidius\r\nEND:VCARD\r\n");
    ASSERT_TRUE(old.Valid) << old.Error;
    // The literal is split because "e" is a hex digit: written in one piece, "\xDFe" would be read
    // as a single, longer escape.
    EXPECT_EQ(old.Contact.LastName,
              "Stra\xDF"
              "er");
    EXPECT_EQ(old.Contact.FirstName, "Z\xE4zilia");
    EXPECT_EQ(old.Contact.FileAs, "");  // N has names: FN is not the filing name
}

TEST(VCardParser, TelephoneTypesGoToTheirNumbers) {
    // Three home numbers, a work fax, a mobile number written as a URI, two numbers without a type
    // and a blank mobile number. Type names come in both cases, and several types come either as a
    // list or as repeated parameters.
    const TVCardEntry card = onlyCard(
        "BEGIN:VCARD\nVERSION:3.0\nFN:Nur Name\n"
        "TEL;TYPE=HOME:1\nTEL;TYPE=home;TYPE=voice:2\nTEL;type=HOME:3\n"
        "TEL;TYPE=FAX,WORK:4\nTEL;VALUE=uri;TYPE=cell:tel:+49-171-5;ext=9\nTEL:6\nTEL:7\n"
        "TEL;TYPE=CELL:  \nEND:VCARD\n");
    ASSERT_TRUE(card.Valid) << card.Error;
    EXPECT_EQ(card.Contact.FileAs, "Nur Name");  // no N: filed under FN
    TContactItem item = card.Contact;
    EXPECT_EQ(item.Number(F::Home), "1");
    EXPECT_EQ(item.Number(F::Home2), "2");
    EXPECT_EQ(item.Number(F::Other), "3");  // the third home number takes the free "Other"
    // The only number marked WORK is also marked FAX, and a fax number must not become the
    // business number.
    EXPECT_EQ(item.Number(F::Business), "");
    // The "tel:" scheme and the ";ext=9" parameter are cut off, and the blank CELL line that
    // follows does not overwrite the number.
    EXPECT_EQ(item.Number(F::Mobile), "+49-171-5");
}

TEST(VCardParser, DamagedCardsAreReportedAndTheOthersRead) {
    // Three cards: one with a line that has no colon, a whole one with another card embedded under
    // AGENT, and one that the text ends without closing. The inner END:VCARD must not close the
    // outer card.
    const std::vector<TVCardEntry> cards = ParseVCards(
        "junk before\nBEGIN:VCARD\nN:A;B\nno colon here\nEND:VCARD\n"
        "BEGIN:VCARD\nN:C;D\nAGENT:\nBEGIN:VCARD\nN:Agent;Inner\nEND:VCARD\nEND:VCARD\n"
        "BEGIN:VCARD\nN:E;F\n");
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_FALSE(cards[0].Valid);
    EXPECT_NE(cards[0].Error.find("line 4"), std::string::npos) << cards[0].Error;
    ASSERT_TRUE(cards[1].Valid);
    EXPECT_EQ(cards[1].Contact.LastName, "C");  // the embedded card is not read
    EXPECT_FALSE(cards[2].Valid);
    EXPECT_NE(cards[2].Error.find("END:VCARD"), std::string::npos);

    // Empty or blank text gives no entry at all, while other text without a card gives one invalid
    // entry, so that a file of the wrong kind is reported.
    EXPECT_TRUE(ParseVCards("").empty());
    EXPECT_TRUE(ParseVCards("\n \r\n").empty());
    const std::vector<TVCardEntry> text = ParseVCards("just some text\n");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_FALSE(text[0].Valid);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Runs the whole path from the folder through the contact reader into a phone book table, and
// returns the names and numbers in table order. The factory captures the path by value, so it does
// not depend on the argument's lifetime.
Entries readFolder(const std::filesystem::path& folder) {
    TOutlookContactReader reader(
        [folder] { return std::make_unique<TVCardContactSource>(folder); });
    TJTelefonbuchTable table;
    EXPECT_TRUE(reader.OutlookConnect());
    EXPECT_TRUE(reader.OutlookReadContacts(table));
    Entries entries;
    for (std::size_t i = 0; i < table.RecordCount(); ++i) {
        entries.emplace_back(table.GetRecord(i).Name(), table.GetRecord(i).Number());
    }
    return entries;
}

TEST(VCardFolder, TheFixtureFolderAsPhoneBookEntries) {
    const Entries entries = readFolder(kContacts);
    // Names are in the one-byte encoding. Literals are split where the letter after an escape is
    // itself a hex digit, as in "\xFC" before "d" or "\xE4" before "f"; "M\xFCller" needs no
    // split.
    const Entries expected = {
        // all_types.vcf: every label once, in the reader's order.
        {"Mustermann-L\xFC"
         "denscheid, Erika (Privat)",
         "+49-89-1111111"},
        {"Mustermann-L\xFC"
         "denscheid, Erika (Privat 2)",
         "089 2222222"},
        {"Mustermann-L\xFC"
         "denscheid, Erika (Mobiltelefon)",
         "0171 3333333"},
        {"Mustermann-L\xFC"
         "denscheid, Erika (Gesch\xE4"
         "ftlich)",
         "+49-40-4444444"},
        {"Mustermann-L\xFC"
         "denscheid, Erika (Gesch\xE4"
         "ftlich 2)",
         "040 5555555"},
        {"Mustermann-L\xFC"
         "denscheid, Erika (Assistent)",
         "040 6666666"},
        {"Mustermann-L\xFC"
         "denscheid, Erika (Autotelefon)",
         "0172 7777777"},
        {"Mustermann-L\xFC"
         "denscheid, Erika (Telefonzentrale Firma)",
         "040 8888888"},
        {"Mustermann-L\xFC"
         "denscheid, Erika (Weiteres Telefon)",
         "0800 9999999"},
        {"Mustermann-L\xFC"
         "denscheid, Erika (Haupttelefon)",
         "+49 (89) 1010101"},
        {"Mustermann-L\xFC"
         "denscheid, Erika (ISDN)",
         "+49 (89) 1212121"},
        // company.vcf: a company without a person, then a person in ISO-8859-1.
        {"ACME M\xFCller GmbH (Gesch\xE4"
         "ftlich)",
         "+49 (69) 7654321"},
        {"ACME M\xFCller GmbH (Weiteres Telefon)", "+49 (69) 7654300"},
        {"Gr\xFC\xDF"
         "e, J\xF6rg (Privat)",
         "0221 123456"},
        // malformed.vcf: only the whole card; binary.vcf and notes.txt give nothing.
        {"Heil, Helga (Privat)", "0911 222222"},
        // muster.vcf: filed as "Muster, Hans"; the fax is not read.
        {"Muster, Hans (Mobiltelefon)", "+49 (171) 2345678"},
        {"Muster, Hans (Gesch\xE4"
         "ftlich)",
         "+49 (30) 1234567"},
        // Work/, but not Work/Deleted Items/ nor Deleted Items/.
        {"Kollege, Klaus (Gesch\xE4"
         "ftlich)",
         "+49 (30) 7777777"},
    };
    // Vectors are compared element by element, so a changed order, an extra entry or a missing one
    // fails as well.
    EXPECT_EQ(entries, expected);
}

// Three paths that cannot be read as a folder: an empty one, one that does not exist, and one that
// names a file. Each must make the connect return false rather than throw.
TEST(VCardFolder, ConnectingNeedsAConfiguredFolder) {
    TOutlookContactReader none([] { return std::make_unique<TVCardContactSource>(""); });
    EXPECT_FALSE(none.OutlookConnect());
    TOutlookContactReader missing(
        [] { return std::make_unique<TVCardContactSource>(kContacts / "no such folder"); });
    EXPECT_FALSE(missing.OutlookConnect());
    TOutlookContactReader file(
        [] { return std::make_unique<TVCardContactSource>(kContacts / "muster.vcf"); });
    EXPECT_FALSE(file.OutlookConnect());
}

// A damaged card still counts as an item and throws only when it is fetched, so a caller can skip
// it and go on with the next one.
TEST(VCardFolder, DamagedCardsAreItemsThatFailWithTheirFile) {
    TVCardFolder folder(kContacts, 0);
    EXPECT_EQ(folder.Name(), "contacts");
    int failed = 0;
    // Items are numbered from 1 up to and including ItemCount().
    for (int i = 1; i <= folder.ItemCount(); ++i) {
        try {
            folder.Item(i);
        } catch (const EContactSourceError& error) {
            ++failed;
            // The message has to name the file, as the item number alone would not tell the user
            // which one is damaged.
            EXPECT_NE(std::string(error.what()).find(".vcf"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(failed, 3);  // binary.vcf, and two cards of malformed.vcf
    EXPECT_EQ(folder.FolderCount(), 2);
    // Just outside the ranges: items start at 1, and with two subfolders index 3 is the first one
    // too many.
    EXPECT_THROW(folder.Item(0), EContactSourceError);
    EXPECT_THROW(folder.Folder(3), EContactSourceError);
}

}  // namespace
}  // namespace korvane
