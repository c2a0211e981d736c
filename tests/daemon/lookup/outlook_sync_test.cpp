// TISDNTelephony.SyncOutlookContacts: the Outlook phone book is replaced only after a
// complete read and saved when asked; a failed connect or read changes neither the book nor
// its file.

#include <gtest/gtest.h>

#include "daemon/lookup/isdn_telephony.h"
#include "tests/daemon/lookup/contact_fakes.h"
#include "tests/daemon/lookup/telephony_fixture.h"

namespace korvane {
namespace {

using testing::contact;
using testing::FakeFolderData;
using testing::FakeSource;
using testing::FakeSourceLog;

// Sets up a book and a file that both have old content, so each test can tell whether a sync
// replaced them or left them alone.
class OutlookSync : public ::testing::Test {
  protected:
    OutlookSync() {
        testing::setGermanLocation(telephony);
        telephony.InstallDialableNumberRule();
        TContactItem item = contact("Muster, Hans", "", "", "");
        item.Number(TContactNumberField::Mobile) = "+49 (171) 2345678";
        root.items.push_back(item);
        // The lambda reads root and refuseLogon when a sync opens the source, so a test can set
        // the failure flags after the constructor has run.
        telephony.SetContactSourceFactory(
            [this] { return std::make_unique<FakeSource>(root, log, refuseLogon); });
        auto* old = static_cast<TJTelefonbuchData*>(telephony.OutlookPhoneBook().Append());
        old->SetName("Old entry");
        old->SetNumber("1");
        // The text is not a saved phone book. Finding it again later means the file was not
        // written at all.
        bookFile = folder.write("outlook.dat", "old file");
    }

    // Skips records flagged as deleted, so the names are those a user of the book would still see,
    // whether old records were removed or just marked.
    std::vector<std::string> bookNames() {
        std::vector<std::string> names;
        TJTelefonbuchTable& book = telephony.OutlookPhoneBook();
        for (std::size_t i = 0; i < book.RecordCount(); ++i) {
            if ((book.GetRecord(i).Flags() & kRecordDeleted) == 0) {
                names.emplace_back(book.GetRecord(i).Name());
            }
        }
        return names;
    }

    testing::TempFolder folder;
    std::string bookFile;
    // Root, log and the flag are declared before telephony and so are destroyed after it, which
    // keeps them valid for a source that still refers to them.
    FakeFolderData root{"Kontakte"};
    FakeSourceLog log;
    bool refuseLogon = false;
    TISDNTelephony telephony;
};

TEST_F(OutlookSync, ACompleteReadReplacesTheBookAndSavesIt) {
    ASSERT_TRUE(telephony.SyncOutlookContacts(bookFile));
    EXPECT_EQ(bookNames(), std::vector<std::string>{"Muster, Hans (Mobiltelefon)"});
    EXPECT_EQ(log.logoffs, 1);  // closed again after the read
    TJTelefonbuchTable saved;
    // The file is loaded into a separate table, so the check does not depend on the book in
    // memory.
    saved.LoadFromFile(bookFile);
    ASSERT_EQ(saved.RecordCount(), 1u);
    EXPECT_EQ(saved.GetRecord(0).Number(), "+49 (171) 2345678");
    // The copied entries carry their dialable forms: the caller is named.
    std::string extra, name;
    // National 1712345678 becomes 01712345678, which the stored +49 (171) 2345678 meets just
    // through its derived national form. Copying the visible number alone would not be enough.
    EXPECT_TRUE(telephony.FindNameForNumber(testing::party(kNumberNational, "1712345678"), true,
                                            true, extra, name));
    EXPECT_EQ(name, "Muster, Hans (Mobiltelefon)");
}

TEST_F(OutlookSync, WithoutSyncToDiskOrFileNameNothingIsSaved) {
    // The third option is saving to disk. The sync still succeeds without it, since the book in
    // memory is replaced either way.
    telephony.SetOutlookOptions(true, false, false, false);
    ASSERT_TRUE(telephony.SyncOutlookContacts(bookFile));
    EXPECT_EQ(testing::TempFolder::read(bookFile), "old file");
    // Saving is on again, but the file name is empty, which skips the save and is not an error.
    telephony.SetOutlookOptions(true, false, true, false);
    ASSERT_TRUE(telephony.SyncOutlookContacts(""));
    EXPECT_EQ(testing::TempFolder::read(bookFile), "old file");
}

TEST_F(OutlookSync, AFailedConnectOrReadLeavesBookAndFileAlone) {
    refuseLogon = true;
    EXPECT_FALSE(telephony.SyncOutlookContacts(bookFile));
    EXPECT_EQ(bookNames(), std::vector<std::string>{"Old entry"});
    EXPECT_EQ(testing::TempFolder::read(bookFile), "old file");

    // The logon now succeeds and the failure comes later, during the read, when the source is
    // already open. The old entry must survive this as well, so the book cannot be emptied before
    // the read is complete.
    refuseLogon = false;
    root.failCount = true;
    EXPECT_FALSE(telephony.SyncOutlookContacts(bookFile));
    EXPECT_EQ(bookNames(), std::vector<std::string>{"Old entry"});
    EXPECT_EQ(testing::TempFolder::read(bookFile), "old file");
}

TEST_F(OutlookSync, NothingHappensWhileOutlookUseIsOff) {
    telephony.SetOutlookOptions(false, false, true, false);
    EXPECT_FALSE(telephony.SyncOutlookContacts(bookFile));
    // The option is checked before the source is opened, so Outlook is not even contacted.
    EXPECT_EQ(log.opened, 0);
    EXPECT_EQ(bookNames(), std::vector<std::string>{"Old entry"});
}

TEST(OutlookSyncDefaultSource, NoConfiguredFolderFailsLikeAMissingOutlook) {
    // No factory is set, so the built-in source is used. It reads contacts from the configured
    // folder and cannot connect until there is one.
    TISDNTelephony telephony;
    EXPECT_FALSE(telephony.SyncOutlookContacts(""));
    telephony.SetOutlookFolder(KORVANE_TEST_DATA "/daemon/lookup/data/contacts");
    EXPECT_TRUE(telephony.SyncOutlookContacts(""));
    // The count is of entries, not contacts, since a contact yields one for each number it has. It
    // has to be adapted when the test data changes.
    EXPECT_EQ(telephony.OutlookPhoneBook().RecordCount(), 18u);
}

}  // namespace
}  // namespace korvane
