// Every button and menu item of the telephone window and of the tray reaches what it
// stands for: at rest, with the sound card there, in every layout, none is disabled except
// those that wait for a call or an entry; and the buttons and keys of the lists window's
// pages open their pages in every layout that shows them.
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <set>

#include "app/lists/frm_lists.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/scoped_environment.h"

namespace korvane::test {
namespace {

class ReachTest : public MainWindowTest {
  protected:
    ReachTest() {
        environment.set("KORVANE_SOUND", "virtual");
        environment.set("KORVANE_MIXER", "virtual");
    }
    testing::ScopedEnvironment environment;
};

// The View menu's items of the layouts, standard first.
const char* const kLayouts[] = {"miDisplayStandard", "miExtendedKw10",  "miExtendedKw20",
                                "miExtendedKw30",    "miDisplaySimple", "miDisplayKompakt"};

// The items and buttons that stand for something only during a call (or a file's send), or
// once an entry gives them a number, and the own-number menu's two headings: their own tests
// enable them.
bool waitsForACallOrAnEntry(const std::string& name) {
    static const std::set<std::string> kDuringCall{
        "miSendMessage",  "miCancelSendFile", "BtnCancelSendFile", "BtnAccept",
        "BtnReject",      "BtnHangUp",        "BtnSuspend",        "BtnResume",
        "BtnHold",        "BtnRetrieve",      "BtnBegin3PTY",      "BtnEnd3Pty",
        "BtnECT",         "BtnKeyR",          "BtnPickUpFromAB",   "BtnTapeDisabled",
        "BtnTapeEnabled", "miInAccept",       "miInReject",        "miPickUpFromAB",
        "miHangUp",       "miSuspend",        "miResume",          "miHold",
        "miRetrieve",     "miBegin3Pty",      "miEnd3Pty",         "miECT",
        "miTape",         "miAudioReset",     "miRueckfrage"};
    static const std::set<std::string> kHeadings{"miMSNUebermitteln", "miMSNNichtUebermittelnCLIR"};
    return kDuringCall.count(name) != 0 || kHeadings.count(name) != 0 ||
           name.rfind("miKW", 0) == 0 || name.rfind("BtnKw", 0) == 0;
}

// Every kind of button (push, tool, check, radio) and every menu item, in each layout as the
// View menu chooses it.
TEST_F(ReachTest, NoItemOrButtonStaysDisabledForWantOfAWindow) {
    start();
    ASSERT_NE(daemon->SoundHandler(), nullptr);
    pump([] { return false; }, 300);  // the daemon's first messages
    std::set<std::string> disabled;
    auto check = [&](const char* layout, const QString& objectName, bool enabled) {
        const std::string name = objectName.toStdString();
        if (!name.empty() && !enabled && !waitsForACallOrAnEntry(name)) {
            disabled.insert(name + " in " + layout);
        }
    };
    for (const char* layout : kLayouts) {
        window->findChild<QAction*>(layout)->trigger();
        pump([] { return false; }, 20);
        for (QMenu* menu : window->findChildren<QMenu*>()) {
            emit menu->aboutToShow();  // the language menu enables its items as it opens
            for (QAction* action : menu->actions()) {
                // An item the window hides (the trace file's while no trace is written) is
                // left.
                if (!action->isSeparator() && action->menu() == nullptr && action->isVisible()) {
                    check(layout, action->objectName(), action->isEnabled());
                }
            }
        }
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (b->isVisibleTo(window)) {
                check(layout, b->objectName(), b->isEnabled());
            }
        }
    }
    QMenu* tray = hidden->PopupMenuTaskbar();
    ASSERT_NE(tray, nullptr);
    emit tray->aboutToShow();
    for (QAction* action : tray->actions()) {
        check("the tray", action->objectName(), action->isEnabled());
    }
    EXPECT_TRUE(disabled.empty()) << ::testing::PrintToString(disabled);
}

// A click on a button of the lists window's pages opens that page in every layout that
// shows the button, and so do the keys F5 to F10 of the View menu's items.
TEST_F(ReachTest, TheButtonsAndKeysOfTheListsPagesOpenThemInEveryLayout) {
    start();
    TfrmLists* lists = hidden->ListsForm();
    ASSERT_NE(lists, nullptr);
    const std::pair<const char*, ListsPage> buttons[] = {{"BtnPhoneBook", ListsPage::Adr},
                                                         {"BtnJournal", ListsPage::Journal},
                                                         {"BtnAB", ListsPage::VoiceBox},
                                                         {"BtnAws", ListsPage::Aws},
                                                         {"BtnCD", ListsPage::CD}};
    const std::pair<Qt::Key, ListsPage> keys[] = {
        {Qt::Key_F5, ListsPage::Adr}, {Qt::Key_F6, ListsPage::Journal},
        {Qt::Key_F7, ListsPage::Aws}, {Qt::Key_F8, ListsPage::CD},
        {Qt::Key_F9, ListsPage::MWI}, {Qt::Key_F10, ListsPage::VoiceBox}};
    for (const char* layout : kLayouts) {
        SCOPED_TRACE(layout);
        window->findChild<QAction*>(layout)->trigger();
        pump([] { return false; }, 20);
        const bool sideColumn =
            std::string(layout) != "miDisplayStandard" && std::string(layout) != "miDisplaySimple";
        for (const auto& [name, page] : buttons) {
            QAbstractButton* b = window->findChild<QAbstractButton*>(name);
            ASSERT_NE(b, nullptr) << name;
            EXPECT_EQ(b->isVisibleTo(window), sideColumn) << name;
            if (!sideColumn) {
                continue;
            }
            lists->hide();
            ASSERT_TRUE(b->isEnabled()) << name;
            QTest::mouseClick(b, Qt::LeftButton);
            EXPECT_TRUE(lists->isVisible()) << name;
            EXPECT_EQ(lists->ActivePage(), page) << name;
        }
        for (const auto& [key, page] : keys) {
            lists->hide();
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));  // the keys reach the active one
            QTest::keyClick(window, key);
            EXPECT_TRUE(lists->isVisible()) << key;
            EXPECT_EQ(lists->ActivePage(), page) << key;
        }
    }
}

}  // namespace
}  // namespace korvane::test
