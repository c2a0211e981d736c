// The lists window as a whole: its seven pages in their order, the telephone window's
// buttons and items, the tray's items and the window's own view items (F4-F10) that open
// them, closing and minimising that only hide it, its place kept in the settings, and the
// terminal restrictions.
#include <QKeyEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>

#include "app/lists/empty_page.h"
#include "controls/qt_text.h"
#include "daemon/settings_values.h"
#include "platform/base/bytes.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {
namespace {

// The order is the tab order: the index of a name here is the index of its tab, and the two
// caption tables in the first test use the same index, so a moved page has to move in all three.
const char* const kSheets[] = {"TabSheetAdr",      "TabSheetOutlook", "TabSheetJournal",
                               "TabSheetVoiceBox", "TabSheetAws",     "TabSheetCD",
                               "TabSheetMWI"};

TEST_F(ListsWindowTest, HasItsSevenPagesInOrderWithCaptionsInBothLanguages) {
    startLists();
    QTabWidget* pages = lists->PageControlLists;
    // This stops the test on a wrong count, because pages->widget(i) gives null past the last tab
    // and the loop dereferences it.
    ASSERT_EQ(pages->count(), kListsPageCount);
    const char* const german[] = {"Telefonbuch",
                                  "Outlook Kontakte",
                                  "Journal",
                                  "Anrufbeantworter",
                                  "Anrufweiterschaltung",
                                  "Dynamische Anrufweiterschaltung",
                                  "Sprachmailbox-Überwachung"};
    const char* const english[] = {"Phone book",
                                   "Outlook contacts",
                                   "Journal",
                                   "Answering machine",
                                   "Call forwarding",
                                   "Dynamic call forwarding",
                                   "Voice mailbox monitoring"};
    for (int i = 0; i < kListsPageCount; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), kSheets[i]);
        EXPECT_EQ(pages->tabText(i), QString::fromUtf8(german[i])) << i;
        EXPECT_FALSE(pages->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(lists->windowTitle(), "Korvane 2");
    EXPECT_EQ(lists->miDatei->title(), "&Datei");
    // The switch comes after the window was built and its German captions were checked, so the
    // loop below proves that the same tabs and menu items are renamed in place.
    localize.SetLanguage("English");
    for (int i = 0; i < kListsPageCount; ++i) {
        EXPECT_EQ(pages->tabText(i), QString::fromUtf8(english[i])) << i;
    }
    EXPECT_EQ(lists->miDatei->title(), "&File");
    EXPECT_EQ(lists->miExportJournal->text(), "Export &journal...");
}

TEST_F(ListsWindowTest, TheTelephoneWindowsButtonsAndItemsOpenTheirPages) {
    startLists([](TEZRegistry& store) {
        store.WriteValue("Windows\\DisplayMode", Variant(std::int32_t{2}));  // the side buttons
    });
    struct Case {
        const char* control;
        ListsPage page;
    };
    // Both kinds of control share one table. BtnMWI leads to the journal while miMWI leads to the
    // mailbox page, so the two rows differ on purpose. No row expects Outlook, which leaves that
    // page free as the starting point of each round.
    const Case cases[] = {
        {"BtnPhoneBook", ListsPage::Adr},
        {"BtnJournal", ListsPage::Journal},
        {"BtnAB", ListsPage::VoiceBox},
        {"BtnAws", ListsPage::Aws},
        {"BtnCD", ListsPage::CD},
        {"BtnMWI", ListsPage::Journal},
        {"miPhoneBook", ListsPage::Adr},
        {"miJournal", ListsPage::Journal},
        {"miAnrufbeantworter", ListsPage::VoiceBox},
        {"miAws", ListsPage::Aws},
        {"miCD", ListsPage::CD},
        {"miMWI", ListsPage::MWI},
    };
    for (const Case& c : cases) {
        // Each round starts hidden and on a page that no row expects. Without this, a control that
        // does nothing could pass on what the round before it left behind, as miMWI could if the
        // window already showed MWI.
        lists->hide();
        lists->SelectPage(ListsPage::Outlook);
        // The name decides the kind: where button() finds no push button, the name is looked up as
        // an action of the telephone window. A misspelt name therefore ends in the ASSERT_NE of
        // the else branch.
        if (QPushButton* b = button(c.control)) {
            ASSERT_TRUE(b->isEnabled()) << c.control;
            QTest::mouseClick(b, Qt::LeftButton);
        } else {
            auto* item = window->findChild<QAction*>(c.control);
            ASSERT_NE(item, nullptr) << c.control;
            // Triggering a disabled action does nothing, so this check reports the real cause
            // instead of a wrong page further down.
            ASSERT_TRUE(item->isEnabled()) << c.control;
            item->trigger();
        }
        EXPECT_TRUE(lists->isVisible()) << c.control;
        EXPECT_EQ(lists->ActivePage(), c.page) << c.control;
    }
}

TEST_F(ListsWindowTest, TheKeysOfTheViewItemsSelectThePages) {
    startLists();
    showLists(ListsPage::Adr);
    // The window starts on Adr, so F5 has to come last: as the first key it would pass without
    // changing anything. In this order each key leaves the page the key before it chose, ending
    // with F10 to VoiceBox and F5 back to Adr.
    const std::pair<Qt::Key, ListsPage> keys[] = {
        {Qt::Key_F6, ListsPage::Journal},   {Qt::Key_F7, ListsPage::Aws},
        {Qt::Key_F8, ListsPage::CD},        {Qt::Key_F9, ListsPage::MWI},
        {Qt::Key_F10, ListsPage::VoiceBox}, {Qt::Key_F5, ListsPage::Adr}};
    for (const auto& [key, page] : keys) {
        QTest::keyClick(lists, key);
        EXPECT_EQ(lists->ActivePage(), page) << key;
    }
    // F4 brings the call planner to the front.
    TfrmCallPlanner* planner = hidden->CallPlannerForm();
    ASSERT_NE(planner, nullptr);
    // The planner has to be hidden before the key, or its being visible afterwards would say
    // nothing about F4.
    EXPECT_FALSE(planner->isVisible());
    ASSERT_TRUE(lists->miCallPlanner->isEnabled());
    QTest::keyClick(lists, Qt::Key_F4);
    EXPECT_TRUE(planner->isVisible());
}

TEST_F(ListsWindowTest, TheTraysItemsOpenTheirPages) {
    startLists();
    const std::pair<const char*, ListsPage> items[] = {{"miTBTelefonbuch", ListsPage::Adr},
                                                       {"miTBJournal", ListsPage::Journal},
                                                       {"miAnrufbeantworter", ListsPage::VoiceBox},
                                                       {"miTBAws", ListsPage::Aws},
                                                       {"miTBCD", ListsPage::CD},
                                                       {"miTBMWI", ListsPage::MWI}};
    for (const auto& [name, page] : items) {
        lists->hide();
        // The search starts at the tray's menu, which matters for miAnrufbeantworter: the
        // telephone window has an item of the same name, and a search from there would test that
        // one instead.
        auto* item = hidden->PopupMenuTaskbar()->findChild<QAction*>(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
        EXPECT_TRUE(lists->isVisible()) << name;
        EXPECT_EQ(lists->ActivePage(), page) << name;
    }
}

TEST_F(ListsWindowTest, ClosingAndMinimisingOnlyHideTheWindow) {
    startLists();
    showLists(ListsPage::Journal);
    lists->close();
    EXPECT_FALSE(lists->isVisible());
    showLists(ListsPage::Journal);
    lists->showMinimized();
    // The window hides while events are processed, not necessarily within showMinimized() itself,
    // so the test pumps events until it is gone.
    ASSERT_TRUE(pump([&] { return !lists->isVisible(); }));
    showLists(ListsPage::Journal);
    // The condition never holds, so pump runs to its limit and its result is of no interest.
    pump([] { return false; }, 100);  // nothing left of the minimising hides it again
    EXPECT_TRUE(lists->isVisible());
    EXPECT_FALSE(lists->isMinimized());
    EXPECT_EQ(lists->ActivePage(), ListsPage::Journal);
    // "&Schließen" closes it too.
    lists->miClose->trigger();
    EXPECT_FALSE(lists->isVisible());
    EXPECT_GE(lists->minimumWidth(), 580);
    EXPECT_GE(lists->minimumHeight(), 394);
    EXPECT_NE(lists->statusBar(), nullptr);
}

TEST_F(ListsWindowTest, KeepsItsPlaceAndWhetherItWasShown) {
    startLists();
    showLists(ListsPage::Adr);
    lists->resize(700, 450);
    lists->move(40, 30);
    // The position is read back from the window instead of being taken as 40, 30, so the
    // comparisons below hold even where the platform puts the window elsewhere.
    const QRect place(lists->pos(), lists->size());
    hidden.reset();  // the end of the program: the window's place and its being shown stay
    // The fallback is the opposite of the expected value, so a setting that was never written
    // fails here. The check at the end of this test passes true for the same reason.
    EXPECT_TRUE(ReadSettingBool(daemon->SettingsStore(), "Windows\\ListShow", false));
    std::array<std::uint8_t, 16> bytes{};
    // The place is stored as four 32-bit numbers, 16 bytes in all: left, top, right and bottom.
    // Each i32() below takes the next four bytes, so the checks must stay in this order.
    ASSERT_EQ(daemon->SettingsStore().ReadBinary("Windows\\ListWndBounds", bytes), 16u);
    ByteReader in{std::span<const std::uint8_t>(bytes)};
    EXPECT_EQ(in.i32(), place.left());
    EXPECT_EQ(in.i32(), place.top());
    // The stored right edge is left plus width, one more than QRect::right() gives: for a left of
    // 40 it is 740, not 739. The bottom edge is counted in the same way.
    EXPECT_EQ(in.i32(), place.left() + 700);
    EXPECT_EQ(in.i32(), place.top() + 450);
    // The daemon goes too, but the configuration folder stays, so the next start can know the
    // place only from what was saved.
    daemon.reset();
    startLists();  // the same settings
    EXPECT_EQ(lists->size(), QSize(700, 450));
    EXPECT_EQ(lists->pos(), place.topLeft());
    // Hidden at the end: hidden at the next start.
    hidden.reset();
    EXPECT_FALSE(ReadSettingBool(daemon->SettingsStore(), "Windows\\ListShow", true));
}

TEST_F(ListsWindowTest, AStoredPlaceThatCannotBeTheWindowsIsIgnored) {
    // The four numbers are left, top, right and bottom. The first row makes a window of 10 by 10,
    // far below the minimum of 580 by 394; in the last the right edge is 50 left of the left one.
    for (const std::array<std::int32_t, 4>& bounds :
         {std::array<std::int32_t, 4>{10, 10, 20, 20},              // smaller than allowed
          std::array<std::int32_t, 4>{0, 0, INT32_MIN, INT32_MAX},  // nothing a window has
          std::array<std::int32_t, 4>{100, 100, 50, 50}}) {         // inside out
        ByteWriter out;
        for (const std::int32_t v : bounds) {
            out.i32(v);
        }
        // The order matters: the window writes its place and its being shown when hidden is
        // destroyed, and that needs the daemon's settings. The folder is removed only after both
        // are gone, so nothing of the round before reaches the next start.
        hidden.reset();
        daemon.reset();
        std::filesystem::remove_all(home.configFolder());
        startLists(
            [&](TEZRegistry& store) { store.WriteBinary("Windows\\ListWndBounds", out.data()); });
        // This is the size the window has without a usable stored place. The third number of the
        // row tells the cases apart in a failure.
        EXPECT_EQ(lists->size(), QSize(761, 503)) << bounds[2];
    }
}

// The terminal restrictions: which pages and view items each switch takes away.
TEST_F(ListsWindowTest, TheTerminalRestrictionsHidePagesAndItems) {
    struct Case {
        const char* what;
        std::optional<ListsRestriction> restriction;
        // These are the pages expected to be missing. The plain name hidden in the loop below is
        // the fixture's member, not this one.
        std::vector<ListsPage> hidden;
    };
    // VoiceBox stands in every row because the lock takes it away by itself, as the first row
    // shows. Each other row adds the one page of its own switch.
    const Case cases[] = {
        {"lock alone", std::nullopt, {ListsPage::VoiceBox}},
        {"phone book", ListsRestriction::Phonebook, {ListsPage::Adr, ListsPage::VoiceBox}},
        {"contacts", ListsRestriction::Outlook, {ListsPage::Outlook, ListsPage::VoiceBox}},
        {"journal", ListsRestriction::Journal, {ListsPage::Journal, ListsPage::VoiceBox}},
        {"forwarding", ListsRestriction::Aws, {ListsPage::Aws, ListsPage::VoiceBox}},
        {"deflection", ListsRestriction::CD, {ListsPage::CD, ListsPage::VoiceBox}},
        {"mailboxes", ListsRestriction::MWI, {ListsPage::MWI, ListsPage::VoiceBox}},
    };
    for (const Case& c : cases) {
        hidden.reset();
        daemon.reset();
        std::filesystem::remove_all(home.configFolder());
        startLists([&](TEZRegistry& store) {
            store.WriteValue("Terminal\\Enabled", Variant(true));
            if (c.restriction) {
                // The table is indexed by the number of the ListsRestriction value, so the six
                // names at 4 to 9 must stay in step with that enum.
                const char* const names[] = {"",
                                             "",
                                             "",
                                             "",
                                             "Terminal\\DisablePhonebook",
                                             "Terminal\\DisableOutlook",
                                             "Terminal\\DisableJournal",
                                             "Terminal\\DisableAWS",
                                             "Terminal\\DisableCD",
                                             "Terminal\\DisableMWI"};
                store.WriteValue(names[static_cast<std::size_t>(*c.restriction)], Variant(true));
            }
        });
        for (ListsPage page : kListsPages) {
            const bool expectHidden =
                std::find(c.hidden.begin(), c.hidden.end(), page) != c.hidden.end();
            // A hidden tab keeps its place in the tab widget, so the page is still found by its
            // sheet and its index stays valid for isTabVisible.
            const int index = lists->PageControlLists->indexOf(sheet(page));
            EXPECT_EQ(lists->PageControlLists->isTabVisible(index), !expectHidden)
                << c.what << " page " << int(page);
            EXPECT_EQ(lists->miShowPage.at(std::size_t(page))->isVisible(), !expectHidden)
                << c.what << " item " << int(page);
        }
        // An empty optional equals no restriction, so the row with the lock alone expects the
        // export to stay enabled.
        const bool journalGone = c.restriction == ListsRestriction::Journal;
        EXPECT_EQ(lists->miExportJournal->isEnabled(), !journalGone) << c.what;
        // The tray offers only what the lock leaves.
        emit hidden->PopupMenuTaskbar()->aboutToShow();
        // The item is read after aboutToShow was emitted by hand, which gives the menu its chance
        // to update without being popped up on the screen.
        EXPECT_EQ(hidden->PopupMenuTaskbar()->findChild<QAction*>("miTBJournal")->isVisible(),
                  !journalGone)
            << c.what;
    }
}

TEST_F(ListsWindowTest, AllSixPagesRestrictedHideTheOuterPanel) {
    startLists([](TEZRegistry& store) {
        store.WriteValue("Terminal\\Enabled", Variant(true));
        // Six page switches are enough for seven pages, since the lock already removes VoiceBox.
        // The seventh name belongs to the call planner, which is a menu item and not a page.
        for (const char* name :
             {"Terminal\\DisablePhonebook", "Terminal\\DisableOutlook", "Terminal\\DisableJournal",
              "Terminal\\DisableAWS", "Terminal\\DisableCD", "Terminal\\DisableMWI",
              "Terminal\\DisableCallPlanner"}) {
            store.WriteValue(name, Variant(true));
        }
    });
    // isHidden() asks whether the panel itself was hidden. The test never calls showLists, and
    // isVisible() would also be false for a panel that merely sits in a window not yet shown.
    EXPECT_TRUE(lists->PanelOuter->isHidden());
    EXPECT_FALSE(lists->miCallPlanner->isVisible());
}

}  // namespace
}  // namespace korvane::test
