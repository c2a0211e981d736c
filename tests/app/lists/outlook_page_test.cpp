// The contacts' page: a folder of vCard files read by its import button, an import that says
// in the chosen language what it read or why it failed (and then changes nothing), the
// folder chosen beside the switches, its two switches kept at once, the view item that shows
// or hides the page, and a contact taken into the phone book.
#include "app/lists/outlook_page.h"

#include <QFileDialog>
#include <QTimer>
#include <fstream>
#include <optional>

#include "app/lists/frm_adr_maske.h"
#include "controls/qt_text.h"
#include "daemon/settings_values.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {
namespace {

// Drives the contacts' page by clicks and keys, and checks the outcome in the page's list, in the
// daemon's telephony and in the settings store. An import test sets a folder, shows the page, puts
// its own callback into ShowImportResult and clicks the import button; the callback has run by the
// time the click returns. The folder dialog and the entry editor are modal and hold up the click
// that opens them, so a timer set beforehand answers them.
class OutlookPageTest : public ListsWindowTest {
  protected:
    // Needs startLists() first, which sets the window pointer.
    TOutlookPage& page() const {
        return static_cast<TOutlookPage&>(lists->Page(ListsPage::Outlook));
    }
    TJDbDFSListView* list() const { return page().List(); }
    // A folder of two contacts' cards.
    std::string contactFolder() {
        const std::filesystem::path folder = home.folder.path() / "contacts";
        std::filesystem::create_directories(folder);
        // One card with two numbers becomes two entries, each named from N, surname first, with
        // the kind of number in brackets: "Berg, Anna (Privat)" for HOME and "Berg, Anna
        // (Mobiltelefon)" for CELL. With the WORK number of the other card the folder gives three
        // entries. The stream is a temporary, so the file is closed and complete at the end of the
        // statement.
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
    // Stays empty if the callback never runs, which tells an import that reported nothing from one
    // that reported a failure.
    std::optional<bool> result;
    page().ShowImportResult = [&](bool ok, const QString&) { result = ok; };
    clickButton("BtnOutlookSync");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    // The card names the HOME number first, yet the mobile entry is expected on top: the list
    // stands in the order of the names, "(Mobiltelefon)" before "(Privat)".
    EXPECT_EQ(shownNames(), (QStringList{"Berg, Anna (Mobiltelefon)", "Berg, Anna (Privat)",
                                         "Kraus, Peter (Geschäftlich)"}));
    // Row 1 is the "(Privat)" entry, so this shows that the HOME number went with its own name and
    // not with the mobile one.
    EXPECT_TRUE(cell(list(), 1, 1).startsWith("030")) << fromQString(cell(list(), 1, 1));
    // The contacts are only shown: the Delete key changes nothing.
    clickRow(list(), 0);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->ItemCount(), 3);
    // A typed letter finds a contact.
    lists->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(lists));
    list()->setFocus();
    // The small letter has to find "Kraus, Peter" in row 2, so the search must ignore case.
    QTest::keyClicks(list(), "k");
    EXPECT_EQ(list()->SelectedItems(), std::vector<int>{2});
}

TEST_F(OutlookPageTest, AnImportSaysInTheChosenLanguageWhatItReadOrWhatFailed) {
    startLists();
    const std::string folder = contactFolder();
    const std::string single = (home.folder.path() / "einer").string();
    std::filesystem::create_directories(single);
    // A folder with a single number brings out the singular wording of the message.
    std::filesystem::copy_file(std::filesystem::path(folder) / "kraus.vcf",
                               std::filesystem::path(single) / "kraus.vcf");
    const std::string missing = (home.folder.path() / "fehlt").string();
    showLists(ListsPage::Outlook);
    struct Case {
        std::string folder;
        bool ok;
        int entries;  // the list's entries afterwards
        const char* german;
        const char* english;
    };
    // The order counts. Going from 3 entries to 1 shows that an import replaces the contacts
    // instead of adding to them, and the two failing cases expect the 1 entry the case before them
    // left. The second language starts from that entry and must reach 3 again.
    const Case cases[] = {
        {folder, true, 3, "3 Kontakt-Einträge wurden aus dem Ordner",
         "3 contact entries were imported from the folder"},
        {single, true, 1, "1 Kontakt-Eintrag wurde aus dem Ordner",
         "1 contact entry was imported from the folder"},
        // A failed import changes nothing.
        {"", false, 1, "Es ist kein Kontakte-Ordner eingestellt", "No contacts folder is set"},
        {missing, false, 1, "existiert nicht oder ist kein Ordner",
         "does not exist or is no folder"},
    };
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        const bool english = std::string(language) == "English";
        for (const Case& c : cases) {
            daemon->Telephony().SetOutlookFolder(c.folder);
            QString said;
            std::optional<bool> result;
            // Set anew for each case, because it writes to locals that end with the loop's pass.
            page().ShowImportResult = [&](bool ok, const QString& text) {
                result = ok;
                said = text;
            };
            clickButton("BtnOutlookSync");
            ASSERT_TRUE(result.has_value()) << c.folder;
            EXPECT_EQ(*result, c.ok) << c.folder;
            EXPECT_TRUE(said.contains(english ? c.english : c.german))
                << language << ": " << fromQString(said);
            // Without a folder there is no path the message could quote.
            if (!c.folder.empty()) {
                EXPECT_TRUE(said.contains("\"" + QString::fromStdString(c.folder) + "\""))
                    << fromQString(said);
            }
            // One language only, and no other program's name.
            QString words = said;
            // The path is taken out first, as a folder's name could itself hold one of the words
            // looked for.
            words.remove(QString::fromStdString(c.folder));
            EXPECT_FALSE(words.contains("Outlook")) << fromQString(said);
            // Each language is searched for the other's word for a folder; ignoring case also
            // finds it inside a compound.
            EXPECT_FALSE(words.contains(english ? "Ordner" : "folder", Qt::CaseInsensitive))
                << fromQString(said);
            EXPECT_EQ(list()->ItemCount(), c.entries) << c.folder;
        }
    }
    localize.SetLanguage("Default");
}

TEST_F(OutlookPageTest, TheFolderIsChosenBesideTheSwitchesAndKept) {
    startLists();
    const std::string folder = contactFolder();
    showLists(ListsPage::Outlook);
    EXPECT_TRUE(page().EditOutlookFolder->text().isEmpty());
    EXPECT_EQ(page().EditOutlookFolder->placeholderText(), "(kein Ordner eingestellt)");
    // The folder stands right below the switches, whole.
    const QRect switches = page().CBOutlookSyncToDisk->geometry();
    const QRect button = page().BtnOutlookFolder->geometry();
    // Positions from geometry() are relative to the parent, so the comparisons below mean
    // something only if both share one.
    EXPECT_EQ(page().BtnOutlookFolder->parentWidget(), page().CBOutlookSyncToDisk->parentWidget());
    EXPECT_GT(button.top(), switches.top());
    // With a switch 20 pixels high whose bottom is at 119, the button has to start above 159.
    EXPECT_LT(button.top() - switches.bottom(), 2 * switches.height());
    for (const QWidget* shown : std::initializer_list<const QWidget*>{
             page().LabOutlookFolder, page().BtnOutlookFolder, page().CBOutlookSyncOnStartup,
             page().CBOutlookSyncToDisk}) {
        // A widget narrower than its size hint would cut off its caption.
        EXPECT_GE(shown->width(), shown->sizeHint().width()) << fromQString(shown->objectName());
    }
    bool asked = false;
    // Looks every 10 ms until the dialog is up, and stops at the first find so that it is answered
    // once.
    auto* poll = new QTimer(lists);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            asked = true;
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            // The dialog stands in the parent folder, so that the contacts' folder itself can be
            // selected as an entry there.
            dialog->setDirectory(QString::fromStdString(home.folder.path().string()));
            dialog->selectFile(QString::fromStdString(folder));
            // done() is protected in QFileDialog but public in QDialog, hence the cast; being
            // virtual, it still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        }
    });
    poll->start(10);
    clickButton("BtnOutlookFolder");
    EXPECT_TRUE(asked);
    EXPECT_EQ(daemon->Telephony().OutlookFolder(), folder);
    EXPECT_EQ(page().EditOutlookFolder->text(), QString::fromStdString(folder));
    EXPECT_EQ(ReadSettingText(daemon->SettingsStore(), "Numbers\\Outlook\\Folder", ""), folder);
    page().ShowImportResult = [](bool, const QString&) {};
    clickButton("BtnOutlookSync");
    // The import reads the folder just chosen, as no test code set it in the daemon.
    EXPECT_EQ(list()->ItemCount(), 3);
}

TEST_F(OutlookPageTest, TheSwitchesAreKeptAtOnceAndTheViewItemHidesThePage) {
    startLists();
    showLists(ListsPage::Outlook);
    EXPECT_TRUE(lists->miOutlookShow->isChecked());
    QCheckBox* onStartup = page().CBOutlookSyncOnStartup;
    // A check box reacts only on its box and text, and a click without a position goes to the
    // widget's middle, which may lie beyond them; 8 pixels from the left edge hits the box.
    QTest::mouseClick(onStartup, Qt::LeftButton, {}, QPoint(8, onStartup->height() / 2));
    EXPECT_TRUE(daemon->Telephony().OutlookSyncOnStartup());
    // The fallback is the opposite of the expected value, here and for "Use" below, so a setting
    // that was never written fails the check.
    EXPECT_TRUE(ReadSettingBool(daemon->SettingsStore(), "Numbers\\Outlook\\SyncOnStartup", false));
    // Switched off while shown: the phone book's page is shown instead.
    lists->miOutlookShow->trigger();
    EXPECT_FALSE(daemon->Telephony().OutlookUse());
    EXPECT_FALSE(ReadSettingBool(daemon->SettingsStore(), "Numbers\\Outlook\\Use", true));
    // Hiding the page leaves it in the tab control, so this index still holds after it is shown
    // again.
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
    // Set before the menu is used, since the editor opens within the click on the menu item and is
    // closed only by this callback.
    QTimer::singleShot(0, lists, [&] {
        auto* editor = dynamic_cast<TfrmAdrMaske*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        opened = true;
        EXPECT_EQ(editor->EditName->text(), "Kraus, Peter (Geschäftlich)");
        EXPECT_EQ(editor->EditNr->text(), "06221 123456");
        QTest::mouseClick(editor->BtnOK, Qt::LeftButton);
    });
    popupItem(list(), 2, "miOutlookToAdr");
    // An ASSERT inside the callback leaves only the callback, so the test itself has to make sure
    // that the editor came up.
    ASSERT_TRUE(opened);
    TJTelefonbuchTable& book = daemon->Telephony().PhoneBook();
    // The book was empty before, so a count of 1 means the editor's OK stored exactly this
    // contact; it also guards the access to record 0.
    ASSERT_EQ(book.RecordCount(), 1u);
    EXPECT_EQ(book.GetRecord(0).Number(), "06221 123456");
}

}  // namespace
}  // namespace korvane::test
