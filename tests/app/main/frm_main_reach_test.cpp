// Every button and menu item of the telephone window and of the tray reaches what it
// stands for: at rest, with the sound card there, none is disabled except those that wait
// for a call or an entry.
#include <QAction>
#include <QMenu>
#include <set>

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

TEST_F(ReachTest, NoItemOrButtonStaysDisabledForWantOfAWindow) {
    start();
    ASSERT_NE(daemon->SoundHandler(), nullptr);
    pump([] { return false; }, 300);  // the daemon's first messages
    std::vector<std::string> disabled;
    auto check = [&](const QString& objectName, bool enabled) {
        const std::string name = objectName.toStdString();
        if (!name.empty() && !enabled && !waitsForACallOrAnEntry(name)) {
            disabled.push_back(name);
        }
    };
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            // An item the window hides (the trace file's while no trace is written) is left.
            if (!action->isSeparator() && action->menu() == nullptr && action->isVisible()) {
                // The language menu enables its items as it opens.
                emit menu->aboutToShow();
                check(action->objectName(), action->isEnabled());
            }
        }
    }
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        check(b->objectName(), b->isEnabled());
    }
    QMenu* tray = hidden->PopupMenuTaskbar();
    ASSERT_NE(tray, nullptr);
    emit tray->aboutToShow();
    for (QAction* action : tray->actions()) {
        check(action->objectName(), action->isEnabled());
    }
    EXPECT_TRUE(disabled.empty()) << ::testing::PrintToString(disabled);
}

}  // namespace
}  // namespace korvane::test
