// The phone book's page, driven as a user does: entries added, changed and deleted through
// the entry editor (and saved at once), texts longer than their fields refused with a word,
// the categories' tabs, the search panel, type-ahead in a book of 100,000 entries, the
// speed-dial column, dialling an entry, the read-only phone book, and the export and import
// of the "&Datei" menu.
#include "app/lists/phone_book_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "app/lists/frm_adr_maske.h"
#include "controls/qt_text.h"
#include "foundation/records/msn_records.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {
namespace {

// Works the phone book's page with simulated mouse clicks and key presses, then compares what the
// list shows with the daemon's table and, where saving matters, with adrbook.dat read back from
// the disk. The editor is modal, so a test first queues its steps with whenEditorOpens and only
// then clicks the button that opens it; that click returns once the editor has closed, and
// editorOpened then tells whether the steps had an editor to work on. startLists comes first in
// each test, because the lists window and the daemon used afterwards are reached through it. File
// dialogs and messages are replaced by hooks, so that a test supplies the answer and reads the
// words.
class PhoneBookPageTest : public ListsWindowTest {
  protected:
    // Looked up through `lists` at each call rather than kept, so after a restart it follows the
    // new window as soon as `lists` is set again. The cast is unchecked and relies on the page at
    // ListsPage::Adr being a TPhoneBookPage.
    TPhoneBookPage& page() const {
        return static_cast<TPhoneBookPage&>(lists->Page(ListsPage::Adr));
    }
    TJDbDFSListView* list() const { return page().List(); }
    // Runs `inEditor` on the entry editor as soon as the click that opens it runs its loop;
    // `opened` tells whether it came.
    void whenEditorOpens(std::function<void(TfrmAdrMaske&)> inEditor) {
        // Cleared on each call, so that the second editor of a test cannot pass on the flag left
        // by the first.
        editorOpened = false;
        // A zero timer fires when an event loop next runs, which is the editor's own modal loop
        // once the button is clicked. `inEditor` is captured by value because this function has
        // returned by then; what the caller's lambda holds by reference is still alive, since the
        // caller is waiting in its click.
        QTimer::singleShot(0, lists, [this, inEditor] {
            // Null when no modal window is up and also when it is some other dialog; in both cases
            // the flag stays false and the caller's ASSERT_TRUE reports it.
            auto* editor = dynamic_cast<TfrmAdrMaske*>(QApplication::activeModalWidget());
            if (editor == nullptr) {
                return;
            }
            // Set before the steps run: it tells that the editor came, not that its steps
            // succeeded.
            editorOpened = true;
            inEditor(*editor);
        });
    }
    // Replaces the text by key presses instead of a setter, so the box handles them as it does a
    // user's typing. Focus comes first, then select all and delete, and only then the new text.
    static void type(QWidget* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);  // whatever was there goes
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    // The phone book as it is on the disk.
    std::vector<std::string> namesOnDisk() {
        // A fresh table, filled from the file alone, so nothing the daemon merely holds in memory
        // can be taken for saved.
        TJTelefonbuchTable book;
        const auto file = home.dataFolder() / "adrbook.dat";
        // A book that was never written counts as empty, so the result is an empty list and not a
        // failed load.
        if (std::filesystem::exists(file)) {
            book.LoadFromFile(file.string());
        }
        std::vector<std::string> names;
        // Names come in the table's own order and in its own encoding, not in the sorted order of
        // the list.
        for (std::size_t i = 0; i < book.RecordCount(); ++i) {
            names.emplace_back(book.GetRecord(i).Name());
        }
        return names;
    }
    // Reads column 0 from the top row down, so comparing the result checks the sorting and the
    // filter as well as the names.
    QStringList shownNames() const {
        QStringList names;
        for (int row = 0; row < list()->ItemCount(); ++row) {
            names.append(cell(list(), row, 0));
        }
        return names;
    }
    bool editorOpened = false;
};

TEST_F(PhoneBookPageTest, AddsChangesAndDeletesAnEntryThroughItsEditorAndSavesEachAtOnce) {
    startLists();
    showLists(ListsPage::Adr);
    // Queued before the click below; queued after it, the steps would come too late, as the click
    // does not return while the editor is open.
    whenEditorOpens([](TfrmAdrMaske& editor) {
        type(editor.EditName, "Anna Berg");
        type(editor.EditNr, "030 1234567");
        type(editor.CBAdressCategory->lineEdit(), "Privat");
        // Clicked 8 pixels from the left edge, on the box itself: the default point is the middle
        // of the widget, which can lie beyond a short caption.
        QTest::mouseClick(editor.CBShowKurzwahl, Qt::LeftButton, {},
                          QPoint(8, editor.CBShowKurzwahl->height() / 2));
        editor.CBKurzwahlShortcut->setCurrentIndex(1);
        type(editor.SEKurzwahlKey, "4");
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    clickButton("BtnAdrNew");
    ASSERT_TRUE(editorOpened);
    TJTelefonbuchTable& book = daemon->Telephony().PhoneBook();
    ASSERT_EQ(book.RecordCount(), 1u);
    const TJTelefonbuchData& entry = book.GetRecord(0);
    EXPECT_EQ(entry.Name(), "Anna Berg");
    EXPECT_EQ(entry.Number(), "030 1234567");
    EXPECT_EQ(entry.Category(), "Privat");
    // The key is stored as the digit plus one because 0 means no key: 4 gives 5, and the digit 0
    // would give 1.
    EXPECT_EQ(entry.SpeedDialKey(), 5);  // the digit 4
    EXPECT_EQ(entry.SpeedDialShift(), 1);
    EXPECT_EQ(shownNames(), QStringList{"Anna Berg"});
    EXPECT_EQ(cell(list(), 0, 3), "UMSCHALT + STRG + 4");
    EXPECT_EQ(namesOnDisk(), std::vector<std::string>{"Anna Berg"});

    // Changed: the editor shows the entry, the change is shown and saved.
    clickRow(list(), 0);
    whenEditorOpens([](TfrmAdrMaske& editor) {
        EXPECT_EQ(editor.EditName->text(), "Anna Berg");
        EXPECT_TRUE(editor.CBShowKurzwahl->isChecked());
        // The stored 5 must come back as the digit 4, so the editor undoes the shift by one when
        // it loads the entry.
        EXPECT_EQ(editor.SEKurzwahlKey->value(), 4);
        type(editor.EditName, "Anna Berg-Schulz");
        // No longer on a speed-dial key: key and combination are both cleared.
        QTest::mouseClick(editor.CBShowKurzwahl, Qt::LeftButton, {},
                          QPoint(8, editor.CBShowKurzwahl->height() / 2));
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    clickButton("BtnAdrEdit");
    ASSERT_TRUE(editorOpened);
    EXPECT_EQ(shownNames(), QStringList{"Anna Berg-Schulz"});
    EXPECT_EQ(book.GetRecord(0).SpeedDialKey(), 0);
    EXPECT_EQ(book.GetRecord(0).SpeedDialShift(), 0);
    EXPECT_EQ(namesOnDisk(), std::vector<std::string>{"Anna Berg-Schulz"});

    // Deleted with the Delete key, without a question.
    clickRow(list(), 0);
    // Nothing is queued to answer a dialog here, so a modal question would hold the test at this
    // key press.
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->ItemCount(), 0);
    EXPECT_TRUE(namesOnDisk().empty());
}

TEST_F(PhoneBookPageTest, ACancelledNewEntryLeavesNothing) {
    startLists();
    showLists(ListsPage::Adr);
    whenEditorOpens([](TfrmAdrMaske& editor) {
        type(editor.EditName, "Nobody");
        QTest::mouseClick(editor.BtnCancel, Qt::LeftButton);
    });
    clickButton("BtnAdrNew");
    // Needed for the two counts below to mean anything: they would be 0 as well if no editor had
    // opened.
    ASSERT_TRUE(editorOpened);
    EXPECT_EQ(daemon->Telephony().PhoneBook().RecordCount(), 0u);
    EXPECT_EQ(list()->ItemCount(), 0);
}

// A text longer than its field would lose its end when the entry is written: the editor
// names the field and stays open, and nothing is stored until the text fits.
TEST_F(PhoneBookPageTest, ATextLongerThanItsFieldIsNamedAndNotCut) {
    startLists();
    showLists(ListsPage::Adr);
    QStringList said;
    whenEditorOpens([&](TfrmAdrMaske& editor) {
        // Collects the messages in `said`, which outlives the editor because clickButton below
        // returns only after it has closed.
        editor.ShowTooLong = [&](const QString& text) { said.append(text); };
        type(editor.EditName, "Anna");
        editor.EditNr->setFocus();
        // One character over the limit of 500, put in at once; the name is valid, so the number
        // alone keeps the editor open.
        editor.EditNr->setText(QString(501, '1'));  // pasted
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
        EXPECT_TRUE(editor.isVisible()) << "the editor stays open";
        EXPECT_EQ(editor.focusWidget(), editor.EditNr) << "the field too long has the focus";
        EXPECT_EQ(editor.EditNr->text().size(), 501) << "nothing was cut";
        // Exactly 500 is still accepted, so both sides of the limit are tested. This second OK
        // also closes the editor and lets clickButton return.
        type(editor.EditNr, QString(500, '1'));
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    clickButton("BtnAdrNew");
    ASSERT_TRUE(editorOpened);
    // One message for two clicks on OK: the second, with 500 characters, must say nothing.
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.front(),
              "Der Text im Feld \"Rufnummer\" ist 501 Zeichen lang; es sind "
              "höchstens 500 Zeichen möglich. Bitte kürzen Sie ihn.");
    ASSERT_EQ(daemon->Telephony().PhoneBook().RecordCount(), 1u);
    EXPECT_EQ(daemon->Telephony().PhoneBook().GetRecord(0).Number().size(), 500u);
}

TEST_F(PhoneBookPageTest, TheEditorOffersTheBooksCategoriesOnceAndKeepsTheOwnNumber) {
    startLists();
    addEntry("A", "1", "Verein");
    // The categories are chosen for the list expected below: "Verein" occurs twice, "Privat" is
    // also among the fixed choices, and the empty one of "D" must not become a choice.
    // "Geschäftlich" is offered although no entry uses it.
    addEntry("B", "2", "Privat");
    addEntry("C", "3", "Verein");
    addEntry("D", "4", "");
    auto& msn = static_cast<TJMSNData&>(*daemon->Telephony().MsnTable().Append());
    msn.SetMsn("5552");
    daemon->Telephony().MsnTable().PostCurrent();
    // Record 0 is "A", which is also row 0 in name order, so the row clicked below is the entry
    // changed here.
    TJTelefonbuchData& entry = daemon->Telephony().PhoneBook().GetRecord(0);
    entry.SetOwnMsn("5552");
    // The number stays in the entry while its use is switched off; the editor must show it in a
    // disabled box and not drop it.
    entry.SetUseOwnMsn(false);
    showLists(ListsPage::Adr);
    clickRow(list(), 0);
    whenEditorOpens([](TfrmAdrMaske& editor) {
        QStringList choices;
        for (int i = 0; i < editor.CBAdressCategory->count(); ++i) {
            choices.append(editor.CBAdressCategory->itemText(i));
        }
        EXPECT_EQ(choices, (QStringList{"Privat", "Geschäftlich", "Verein"}));
        EXPECT_FALSE(editor.CBSelectMSN->isChecked());
        EXPECT_FALSE(editor.JCBOwnMSN->isEnabled());
        EXPECT_EQ(editor.JCBOwnMSN->currentText(), "5552");
        // "5552" stands both in the entry and in the MSN table, yet it is listed once.
        EXPECT_EQ(editor.JCBOwnMSN->count(), 1);
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    clickButton("BtnAdrEdit");
    ASSERT_TRUE(editorOpened);
    // OK without a change must write back the number even though its box was disabled.
    EXPECT_EQ(daemon->Telephony().PhoneBook().GetRecord(0).OwnMsn(), "5552");
}

TEST_F(PhoneBookPageTest, TheCategoriesAreTabsAndAVanishedCategoryFallsBackToAll) {
    startLists();
    addEntry("Anna", "1", "Privat");
    addEntry("Dr. Lange", "2", "Arzt");
    addEntry("Bernd", "3", "Privat");
    addEntry("Zoe", "4", "");
    showLists(ListsPage::Adr);
    QTabBar* tabs = page().Panel().TabControl->Tabs();
    // Four entries give three tabs: one for all, then each category once in the order the entries
    // bring them, "Privat" before "Arzt". Zoe's empty category gets no tab, so she is found only
    // under "Alle".
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Alle");
    EXPECT_EQ(tabs->tabText(1), "Privat");
    EXPECT_EQ(tabs->tabText(2), "Arzt");
    clickTab(tabs, 1);
    EXPECT_EQ(shownNames(), (QStringList{"Anna", "Bernd"}));
    clickTab(tabs, 2);
    EXPECT_EQ(shownNames(), QStringList{"Dr. Lange"});
    // The only "Arzt" becomes "Privat": the tab goes, and every entry is shown.
    clickRow(list(), 0);
    whenEditorOpens([](TfrmAdrMaske& editor) {
        type(editor.CBAdressCategory->lineEdit(), "Privat");
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    clickButton("BtnAdrEdit");
    ASSERT_TRUE(editorOpened);
    EXPECT_EQ(tabs->count(), 2);
    // The tab that was selected, index 2, no longer exists, so the selection has to move to
    // "Alle".
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(shownNames(), (QStringList{"Anna", "Bernd", "Dr. Lange", "Zoe"}));
}

TEST_F(PhoneBookPageTest, TheSearchPanelNarrowsTheListAndTypeAheadLeavesTheBoxAlone) {
    startLists();
    for (const auto& [name, number] : {std::pair{"Anna Berg", "0301"},
                                       {"Bernd Maier", "0302"},
                                       {"Claudia Berger", "0891"},
                                       {"Mona Lisa", "0221"}}) {
        addEntry(name, number);
    }
    showLists(ListsPage::Adr);
    EXPECT_TRUE(page().Panel().Search->isHidden());
    clickButton("BtnAdrFilter");
    ASSERT_TRUE(page().Panel().Search->isVisible());
    QLineEdit* box = page().Panel().Search->Edit;
    EXPECT_TRUE(box->hasFocus());
    // Case does not matter and the match may lie inside the name: "berg" finds "Anna Berg" and
    // "Claudia Berger", but not "Bernd Maier".
    QTest::keyClicks(box, "berg");  // typed into the box, not taken by the type-ahead
    EXPECT_EQ(box->text(), "berg");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(shownNames(), (QStringList{"Anna Berg", "Claudia Berger"}));
    type(box, "089");  // numbers are searched too
    clickButton("BtnAdrSearch");
    EXPECT_EQ(shownNames(), QStringList{"Claudia Berger"});
    // The reset empties the box and drops the filter but leaves the panel open, so the next search
    // can be typed straight away.
    clickButton("BtnAdrSearchReset");
    EXPECT_EQ(list()->ItemCount(), 4);
    EXPECT_TRUE(box->text().isEmpty());
    // Leaves a filter on, with one row shown, so that the four rows after the panel is hidden
    // prove that hiding it lifts the filter.
    type(box, "mona");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(list()->ItemCount(), 1);
    // Raising the button hides the panel and shows every entry again.
    clickButton("BtnAdrFilter");
    EXPECT_TRUE(page().Panel().Search->isHidden());
    EXPECT_EQ(list()->ItemCount(), 4);
    EXPECT_TRUE(list()->hasFocus());
}

TEST_F(PhoneBookPageTest, ATypedLetterSelectsTheFirstEntryStartingWithIt) {
    startLists();
    // Added out of name order, so the rows expected below are those of the sorted list and not of
    // the table.
    for (const char* name : {"Mona", "Anna", "Zoe", "Maier"}) {
        addEntry(name, "1");
    }
    showLists(ListsPage::Adr);
    lists->activateWindow();
    // Without an active window the list would not get the keyboard focus, and the test stops here
    // rather than fail on the keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(lists));
    list()->setFocus();
    struct Case {
        char key;
        int row;  // in name order: Anna, Maier, Mona, Zoe
    };
    // 'm' takes Maier in row 1, not Mona in row 2. 'a' after 'z' goes from row 3 back to row 0, so
    // the search is not confined to the rows below the selection, and 'M' finds the same row as
    // 'm'.
    for (const Case c : {Case{'m', 1}, Case{'z', 3}, Case{'a', 0}, Case{'M', 1}}) {
        QTest::keyClicks(list(), QString(QChar(c.key)));
        EXPECT_EQ(list()->SelectedItems(), std::vector<int>{c.row}) << c.key;
        EXPECT_EQ(list()->FocusedItem(), c.row) << c.key;
    }
    // A letter no name starts with changes nothing; each key searches alone.
    QTest::keyClicks(list(), "x");
    EXPECT_EQ(list()->SelectedItems(), std::vector<int>{1});
    // "m" selects Maier in row 1 and "o" finds nothing. Were the keys joined to "mo", Mona in row
    // 2 would be selected.
    QTest::keyClicks(list(), "mo");
    EXPECT_EQ(list()->SelectedItems(), std::vector<int>{1}) << "\"o\" alone finds none";
}

TEST_F(PhoneBookPageTest, SearchAndTypeAheadFindAnEntryInABookOf100000) {
    startLists();
    TJTelefonbuchTable& book = daemon->Telephony().PhoneBook();
    {
        // Lives only inside these inner braces, so the bulk change is closed before the page is
        // shown.
        TJUpdateBracket bracket(book);
        for (int i = 0; i < 100000; ++i) {
            auto& entry = static_cast<TJTelefonbuchData&>(*book.Append());
            char name[32];
            // Six digits with leading zeros, "Kunde 000000" to "Kunde 099999", so each name is
            // different and none starts with "q" or contains "quast".
            std::snprintf(name, sizeof name, "Kunde %06d", i);
            entry.SetName(name);
            entry.SetNumber("0" + std::to_string(3000000 + i));
            book.PostRecord(&entry);
        }
        auto& wanted = static_cast<TJTelefonbuchData&>(*book.Append());
        // Appended last and also last in name order, so a search from the top has to get past the
        // 100,000 others.
        wanted.SetName("Quirin Quast");
        wanted.SetNumber("0711 4711");
        book.PostRecord(&wanted);
    }
    showLists(ListsPage::Adr);
    ASSERT_EQ(list()->ItemCount(), 100001);
    lists->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(lists));
    list()->setFocus();
    QTest::keyClicks(list(), "q");
    const std::vector<int> selected = list()->SelectedItems();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(cell(list(), selected.front(), 0), "Quirin Quast");
    clickButton("BtnAdrFilter");
    QTest::keyClicks(page().Panel().Search->Edit, "quast");
    QTest::keyClick(page().Panel().Search->Edit, Qt::Key_Return);
    ASSERT_EQ(list()->ItemCount(), 1);
    EXPECT_EQ(cell(list(), 0, 0), "Quirin Quast");
}

TEST_F(PhoneBookPageTest, AHeaderClickSortsAndTheSortIsKept) {
    startLists();
    addEntry("Bernd", "0301", "Privat");
    addEntry("Anna", "0899", "Arzt");
    addEntry("Carla", "0200", "Verein");
    showLists(ListsPage::Adr);
    EXPECT_EQ(shownNames(), (QStringList{"Anna", "Bernd", "Carla"}));
    QHeaderView* header = list()->header();
    // The mouse events go to the header's viewport. sectionViewportPosition allows for scrolling,
    // and ten pixels further in keeps the click off the border where a section is resized.
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };
    // Arzt, Privat, Verein puts the rows in the same order as the names do. It also makes another
    // column the sorted one, so the next click on the number starts ascending.
    clickHeader(2);  // category
    EXPECT_EQ(shownNames(), (QStringList{"Anna", "Bernd", "Carla"}));
    // By number: 0200 Carla, 0301 Bernd, 0899 Anna, the reverse of the name order.
    clickHeader(1);  // number
    EXPECT_EQ(shownNames(), (QStringList{"Carla", "Bernd", "Anna"}));
    clickHeader(1);  // again: descending
    EXPECT_EQ(shownNames(), (QStringList{"Anna", "Bernd", "Carla"}));
    EXPECT_TRUE(list()->ColumnCaption(1).endsWith('-'));
    // The sort is kept for the next start.
    hidden.reset();
    daemon.reset();
    start();
    // The old lists window went with the first run, so the pointer is fetched again before page()
    // uses it; `header` belongs to the old window and must not be used from here on.
    lists = hidden->ListsForm();
    EXPECT_EQ(page().List()->HeaderSortKey(), "1");
    EXPECT_EQ(page().List()->HeaderSortDirection(), kSortDescending);
}

TEST_F(PhoneBookPageTest, DoubleClickingAnEntryDialsIt) {
    startLists();
    addEntry("Echo", "100");
    showLists(ListsPage::Adr);
    doubleClickRow(list(), 0);
    simOk("wait 1 state=active 8000");
    // The simulator's own view of the call: going out, and to the number stored in the entry.
    EXPECT_TRUE(simSays("call 1 out", "remote=100"));
}

// The entry is dialled on the line the telephone window shows (F12: the second), as the
// window's own dial button does, not on the first free one.
TEST_F(PhoneBookPageTest, AnEntryIsDialledOnTheLineTheTelephoneWindowShows) {
    startLists();
    addEntry("Echo", "100");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F12);
    // Checked before dialling, because with the first line still selected the call would rightly
    // go there.
    ASSERT_EQ(window->SelectedSlot, 2);
    showLists(ListsPage::Adr);
    doubleClickRow(list(), 0);
    simOk("wait 1 state=active 8000");
    EXPECT_TRUE(pump([&] { return stateOf(2) == kLineConnected; })) << int(stateOf(2));
    EXPECT_EQ(stateOf(1), kLineIdle);
}

TEST_F(PhoneBookPageTest, APopupsCallItemWaitsForAFreeLineAndASelection) {
    startLists();
    addEntry("Slow", "200");
    showLists(ListsPage::Adr);
    popupItem(list(), 0, "miAdrCall");
    // This call is only waited for until it rings and is not ended, so its line stays taken for
    // the rest of the test.
    simOk("wait 1 state=alerting 8000");
    EXPECT_TRUE(simSays("call 1 out", "remote=200"));
    // Both lines busy: the item is disabled. The call went out on the line the telephone
    // window shows, so the user picks the other line (F12) to dial a second call.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F12);
    ASSERT_EQ(window->SelectedSlot, 2);
    window->NumberBox()->setEditText("200");
    click("BtnDial");
    simOk("wait 2 state=alerting 8000");
    // 0 means that no line is free. The engine has to know of both calls before the menu is asked,
    // or the item could still be enabled.
    ASSERT_TRUE(pump([&] { return daemon->Engine().FindFreeLineOfType(kLineCall) == 0; }));
    // The items are brought up to date when the menu is about to open; sending the signal does
    // that without opening a menu that would wait for a choice.
    emit page().PopupMenuAdr->aboutToShow();
    EXPECT_FALSE(page().miAdrCall->isEnabled());
}

TEST_F(PhoneBookPageTest, AReadOnlyBookChangesNothing) {
    // The settings are handed to startLists so that they are in the store when the windows are
    // built.
    startLists([](TEZRegistry& store) {
        store.WriteValue("Terminal\\Enabled", Variant(true));
        store.WriteValue("Terminal\\AdrbookReadOnly", Variant(true));
    });
    // Comes from the fixture and not through the page, whose button for new entries is disabled
    // here.
    addEntry("Anna", "1");
    showLists(ListsPage::Adr);
    for (const char* name : {"BtnAdrNew", "BtnAdrEdit", "BtnAdrDel"}) {
        EXPECT_FALSE(control<QPushButton>(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(lists->miImportTel->isEnabled());
    EXPECT_FALSE(lists->miExportTel->isEnabled());
    clickRow(list(), 0);
    // The key is a second way to delete, beside the disabled button, and has to be refused on its
    // own.
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->ItemCount(), 1);
    emit page().PopupMenuAdr->aboutToShow();
    EXPECT_FALSE(page().miAdrNew->isEnabled());
    EXPECT_FALSE(page().miAdrDelete->isEnabled());
}

TEST_F(PhoneBookPageTest, TheFileMenuExportsAndImportsThePhoneBook) {
    startLists();
    // Key 3 is the digit 2 with no combination, so the speed-dial field in the file reads "2".
    addEntry("Bäckerei Müller", "033203 77810", "Geschäftlich").SetSpeedDialKey(3);
    addEntry("Anna; Nachbarin", "030 1", "Privat");
    const std::string file = (home.folder.path() / "telefon.txt").string();
    QString proposed;
    lists->AskExportFile = [&](const QString& name) {
        proposed = name;
        return QString::fromStdString(file);
    };
    lists->miExportTel->trigger();
    EXPECT_EQ(proposed, "telefon.txt");
    // Sorted by name, not in the order added. The ';' in Anna's name becomes a comma because ';'
    // separates the fields, and her missing speed dial leaves an empty third field.
    EXPECT_EQ(korvane::testing::TempFolder::read(file),
              utf8ToCp1252("Anna, Nachbarin;030 1;;Privat\r\n"
                           "Bäckerei Müller;033203 77810;2;Geschäftlich\r\n"));
    // Imported again: the same entries once more, saved at once, with a report.
    QString report;
    lists->AskImportFile = [&] { return QString::fromStdString(file); };
    lists->ShowMessage = [&](QMessageBox::Icon, const QString& text, bool) { report = text; };
    lists->miImportTel->trigger();
    EXPECT_EQ(report, "2 Einträge importiert.");
    TJTelefonbuchTable& book = daemon->Telephony().PhoneBook();
    // The import appends and does not merge equal entries: two from before and two from the file.
    ASSERT_EQ(book.RecordCount(), 4u);
    EXPECT_EQ(book.GetRecord(3).Name(), utf8ToCp1252("Bäckerei Müller"));
    // The way back: field "2" in the file gives key 3 again.
    EXPECT_EQ(book.GetRecord(3).SpeedDialKey(), 3);
    EXPECT_EQ(namesOnDisk().size(), 4u);
    // A file that cannot be read adds nothing and says why.
    lists->AskImportFile = [&] { return QString::fromStdString(file + ".missing"); };
    lists->miImportTel->trigger();
    EXPECT_TRUE(report.startsWith("0 Einträge importiert.")) << fromQString(report);
    EXPECT_TRUE(report.contains("telefon.txt.missing")) << fromQString(report);
    // Still the four from before: a failed import leaves the book as it was.
    EXPECT_EQ(book.RecordCount(), 4u);
}

}  // namespace
}  // namespace korvane::test
