// The number box of the telephone window lists the daemon's recent calls: every number
// dialled, newest first, at most eight, each once; they survive a restart of the daemon;
// redial dials the newest; the CAPI engine's start reloads the list.
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

#include "daemon/daemon_messages.h"
#include "daemon/lookup/db_file_telephony.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

class NumberBoxTest : public MainWindowTest {
  protected:
    QStringList entries() const {
        QStringList list;
        for (int i = 0; i < window->NumberBox()->count(); ++i) {
            list << window->NumberBox()->itemText(i);
        }
        return list;
    }
    // Dials `number` from the box; the simulator knows no such party and clears the call.
    void dialUnknown(const QString& number) {
        window->NumberBox()->setEditText(number);
        click("BtnDial");
        ASSERT_TRUE(pump([&] { return state() == kLineIdle && button("BtnDial")->isEnabled(); }))
            << number.toStdString() << " state " << int(state());
    }
};

TEST_F(NumberBoxTest, DialledNumbersAreListedNewestFirstEachOnceAtMostEight) {
    start();
    EXPECT_TRUE(entries().isEmpty());
    struct Step {
        const char* dialled;
        QStringList listed;
    };
    const Step steps[] = {
        {"0301", {"0301"}},
        {"0302", {"0302", "0301"}},
        {"0303", {"0303", "0302", "0301"}},
        {"0304", {"0304", "0303", "0302", "0301"}},
        {"0305", {"0305", "0304", "0303", "0302", "0301"}},
        {"0306", {"0306", "0305", "0304", "0303", "0302", "0301"}},
        {"0307", {"0307", "0306", "0305", "0304", "0303", "0302", "0301"}},
        {"0308", {"0308", "0307", "0306", "0305", "0304", "0303", "0302", "0301"}},
        // A ninth number: the oldest goes.
        {"0309", {"0309", "0308", "0307", "0306", "0305", "0304", "0303", "0302"}},
        // A number dialled again moves to the top, once.
        {"0304", {"0304", "0309", "0308", "0307", "0306", "0305", "0303", "0302"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dialled);
        dialUnknown(s.dialled);
        EXPECT_EQ(entries(), s.listed);
    }
}

TEST_F(NumberBoxTest, TheListSurvivesARestartAndRedialDialsTheNewest) {
    start();
    for (const char* number : {"0401", "0402", "0403"}) {
        dialUnknown(number);
    }
    const QStringList before = entries();
    ASSERT_EQ(before, (QStringList{"0403", "0402", "0401"}));
    // The daemon keeps the table with its settings; a new daemon on the same store reads it.
    hidden.reset();
    daemon.reset();
    start();
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(daemon->Telephony().RecentCalls().RecordCount(), 3u);

    // A typed number is not what redial dials.
    window->NumberBox()->setEditText("100");
    window->miRedial->trigger();
    simOk("wait 4 state=cleared 5000");
    std::string calls;
    for (const std::string& line : sim.command("status")) {
        calls += line + "\n";
    }
    EXPECT_TRUE(simSays("call 4 out", "0403")) << "redial dials the newest number:\n" << calls;
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
    EXPECT_EQ(entries(), before);  // the newest stays the newest
}

TEST_F(NumberBoxTest, RedialWithAnEmptyListDialsNothing) {
    start();
    ASSERT_TRUE(entries().isEmpty());
    EXPECT_TRUE(window->miRedial->isEnabled());
    window->ExecuteCommand(cmdRedial);
    pump([] { return false; }, 200);
    EXPECT_EQ(state(), kLineIdle);
    EXPECT_FALSE(simSays("call 1", "out"));
}

TEST_F(NumberBoxTest, TheEnginesStartReloadsTheListAndKeepsTheTypedNumber) {
    start();
    dialUnknown("0501");
    window->NumberBox()->clear();  // the list as it may stand before the engine starts
    window->NumberBox()->setEditText("0302");
    window->CapiStateChanged(true, static_cast<int>(DaemonPhase::StartEnded));
    EXPECT_EQ(entries(), QStringList{"0501"});
    EXPECT_EQ(window->NumberBox()->currentText(), "0302");
}

// After a call the box shows its number, for a redial with the dial button. Typing after the
// call starts a new number: a click into the box selects the number whole, so that the keys
// typed replace it, and the keypad's digits replace it too. A second click places the cursor,
// for the user who wants to edit the number.
TEST_F(NumberBoxTest, TypingAfterACallStartsANewNumber) {
    start();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QComboBox* box = window->NumberBox();
    QLineEdit* edit = box->lineEdit();
    const QPoint end(edit->width() - 4, edit->height() / 2);

    simOk("call anna");  // 030123 calls 5551
    ASSERT_TRUE(pump([&] { return button("BtnAccept")->isVisible(); }));
    click("BtnAccept");
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; })) << int(state());
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle && box->isEnabled(); }));
    EXPECT_EQ(box->currentText(), "030123");  // the caller's number, for a call back
    QTest::mouseClick(edit, Qt::LeftButton, {}, end);
    QTest::keyClicks(edit, "102");
    EXPECT_EQ(box->currentText(), "102");
    click("BtnDial");
    simOk("wait 2 state=cleared 5000");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle && box->isEnabled(); }));
    EXPECT_TRUE(simSays("call 2 out", "remote=102 ")) << "the number typed was not dialled";

    // The dialled call's number stays for a redial; the keypad starts a new number.
    EXPECT_EQ(box->currentText(), "102");
    for (const char* key : {"BtnKey1", "BtnKey0", "BtnKey0"}) {
        click(key);
    }
    EXPECT_EQ(box->currentText(), "100");
    click("BtnDial");
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; })) << int(state());
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle && box->isEnabled(); }));
    EXPECT_EQ(box->currentText(), "100");

    // The first click selects, the second places the cursor: the number is edited.
    QTest::mouseClick(edit, Qt::LeftButton, {}, end);
    EXPECT_EQ(edit->selectedText(), "100");
    SaveScreenshot(*window, "main-number-after-call-selected");
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(2, edit->height() / 2));
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_EQ(edit->cursorPosition(), 0);
    QTest::keyClicks(edit, "0");
    EXPECT_EQ(box->currentText(), "0100");
}

}  // namespace
}  // namespace korvane::test
