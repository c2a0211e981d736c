// The contacts' page: a folder of vCard files read by its import button, a failed import
// that says where the contacts are looked for and changes nothing, its two switches kept at
// once, the view item that shows or hides the page, and a contact taken into the phone book.
#include "app/lists/outlook_page.h"

#include <QTimer>
#include <fstream>

#include "app/lists/frm_adr_maske.h"
#include "controls/qt_text.h"
#include "daemon/settings_values.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {
namespace {

class OutlookPageTest : public ListsWindowTest {
  protected:
    TOutlookPage& page() const {
        return static_cast<TOutlookPage&>(lists->Page(ListsPage::Outlook));
    }
    TJDbDFSListView* list() const { return page().List(); }
    // A folder of two contacts' cards.
    std::string contactFolder() {
        const std::filesystem::path folder = home.folder.path() / "contacts";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "anna.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\n"
                                              "FN:Anna Berg\r\nTEL;TYPE=HOME:030 1234567\r\n"
                                              "TEL;TYPE=CELL:0171 2345678\r\nEND:VCARD\r\n";
        std::ofstream(folder / "kraus.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kraus;Peter;;;\r\n"
                                               "FN:Peter Kraus\r\nTEL;TYPE=WORK:06221 123456\r\n"
                                               "END:VCARD\r\n";
        return folder.string();
    }
    QStringList shownNames() const {
        QStringList names;
        for (int row = 0; row < list()->ItemCount(); ++row) {
            names.append(cell(list(), row, 0));
        }
        return names;
    }
};

TEST_F(OutlookPageTest, AVCardFoldersContactsAppearOnThePage) {
    startLists();
    daemon->Telephony().SetOutlookFolder(contactFolder());
    showLists(ListsPage::Outlook);
    std::optional<bool> result;
    page().ShowImportResult = [&](bool ok, const QString&) { result = ok; };
    clickButton("BtnOutlookSync");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    EXPECT_EQ(shownNames(), (QStringList{"Berg, Anna (Mobiltelefon)", "Berg, Anna (Privat)",
                                         "Kraus, Peter (Geschäftlich)"}));
    EXPECT_TRUE(cell(list(), 1, 1).startsWith("030")) << fromQString(cell(list(), 1, 1));
    // The contacts are only shown: the Delete key changes nothing.
    clickRow(list(), 0);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->ItemCount(), 3);
    // A typed letter finds a contact.
    lists->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(lists));
    list()->setFocus();
    QTest::keyClicks(list(), "k");
    EXPECT_EQ(list()->SelectedItems(), std::vector<int>{2});
}

TEST_F(OutlookPageTest, AFailedImportSaysWhereContactsAreReadAndChangesNothing) {
    startLists();
    daemon->Telephony().SetOutlookFolder(contactFolder());
    showLists(ListsPage::Outlook);
    page().ShowImportResult = [](bool, const QString&) {};
    clickButton("BtnOutlookSync");
    ASSERT_EQ(list()->ItemCount(), 3);
    daemon->Telephony().SetOutlookFolder("");
    QString said;
    std::optional<bool> result;
    page().ShowImportResult = [&](bool ok, const QString& text) {
        result = ok;
        said = text;
    };
    clickButton("BtnOutlookSync");
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_TRUE(
        said.startsWith("Fehler beim Zugriff auf Microsoft Outlook - Keine Daten "
                        "importiert."))
        << fromQString(said);
    EXPECT_TRUE(said.contains("Numbers\\Outlook\\Folder")) << fromQString(said);
    EXPECT_TRUE(said.contains("(kein Ordner eingestellt)")) << fromQString(said);
    EXPECT_EQ(list()->ItemCount(), 3);
}

TEST_F(OutlookPageTest, TheSwitchesAreKeptAtOnceAndTheViewItemHidesThePage) {
    startLists();
    showLists(ListsPage::Outlook);
    EXPECT_TRUE(lists->miOutlookShow->isChecked());
    QCheckBox* onStartup = page().CBOutlookSyncOnStartup;
    QTest::mouseClick(onStartup, Qt::LeftButton, {}, QPoint(8, onStartup->height() / 2));
    EXPECT_TRUE(daemon->Telephony().OutlookSyncOnStartup());
    EXPECT_TRUE(ReadSettingBool(daemon->SettingsStore(), "Numbers\\Outlook\\SyncOnStartup", false));
    // Switched off while shown: the phone book's page is shown instead.
    lists->miOutlookShow->trigger();
    EXPECT_FALSE(daemon->Telephony().OutlookUse());
    EXPECT_FALSE(ReadSettingBool(daemon->SettingsStore(), "Numbers\\Outlook\\Use", true));
    const int index = lists->PageControlLists->indexOf(sheet(ListsPage::Outlook));
    EXPECT_FALSE(lists->PageControlLists->isTabVisible(index));
    EXPECT_EQ(lists->ActivePage(), ListsPage::Adr);
    EXPECT_FALSE(lists->miShowPage.at(std::size_t(ListsPage::Outlook))->isEnabled());
    lists->miOutlookShow->trigger();
    EXPECT_TRUE(lists->PageControlLists->isTabVisible(index));
    EXPECT_TRUE(lists->miShowPage.at(std::size_t(ListsPage::Outlook))->isEnabled());
}

TEST_F(OutlookPageTest, AContactIsTakenIntoThePhoneBook) {
    startLists();
    daemon->Telephony().SetOutlookFolder(contactFolder());
    showLists(ListsPage::Outlook);
    page().ShowImportResult = [](bool, const QString&) {};
    clickButton("BtnOutlookSync");
    bool opened = false;
    QTimer::singleShot(0, lists, [&] {
        auto* editor = dynamic_cast<TfrmAdrMaske*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        opened = true;
        EXPECT_EQ(editor->EditName->text(), "Kraus, Peter (Geschäftlich)");
        EXPECT_EQ(editor->EditNr->text(), "06221 123456");
        QTest::mouseClick(editor->BtnOK, Qt::LeftButton);
    });
    popupItem(list(), 2, "miOutlookToAdr");
    ASSERT_TRUE(opened);
    TJTelefonbuchTable& book = daemon->Telephony().PhoneBook();
    ASSERT_EQ(book.RecordCount(), 1u);
    EXPECT_EQ(book.GetRecord(0).Number(), "06221 123456");
}

}  // namespace
}  // namespace korvane::test
