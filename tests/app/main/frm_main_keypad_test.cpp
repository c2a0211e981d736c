// The telephone window's keypad by line state, against the simulated network, pressed as a
// user does: while an incoming call rings the keys leave the call as it came (its own
// number, the caller shown, one journal entry however it ends); while an outgoing call is
// set up they dial further digits.
#include <QLabel>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

class KeypadTest : public MainWindowTest {
  protected:
    std::size_t journalCount() const { return daemon->CallLog().RecordCount(); }
    const TJISDNCallLogData& lastCall() const {
        const TJISDNCallLogTable& journal = daemon->CallLog();
        return static_cast<const TJISDNCallLogData&>(journal.GetRecord(journal.RecordCount() - 1));
    }
    const TCapiLine& activeLine() const {
        return daemon->Engine().GetLine(window->GetActiveLineEntry());
    }
};

TEST_F(KeypadTest, KeysPressedWhileACallRingsLeaveTheCallAndItsJournalEntryAlone) {
    struct Ending {
        const char* name;
        std::function<void()> end;
        std::int32_t connected;  // the entry's duration: 0 not connected, else at least 1
    };
    std::string call;  // the simulator's number of the ringing call
    const std::vector<Ending> endings{
        {"accepted, then hung up",
         [&] {
             click("BtnAccept");
             ASSERT_TRUE(pump([&] { return state() == kLineConnected; }, 30000)) << int(state());
             click("BtnHangUp");
         },
         1},
        {"rejected", [&] { click("BtnReject"); }, 0},
        {"the caller gives up", [&] { simOk("hangup " + call); }, 0},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        restart({});
        const std::size_t before = journalCount();
        const std::string reply = simOk("call anna");
        ASSERT_EQ(reply.rfind("ok call ", 0), 0u) << reply;
        call = reply.substr(8);
        ASSERT_TRUE(pump([&] { return button("BtnAccept")->isVisible(); }, 30000));
        ASSERT_TRUE(activeLine().IsIncomingCall());
        ASSERT_TRUE(pump([&] { return window->LabDispTln->text().contains("30123"); }, 30000))
            << fromQString(window->LabDispTln->text());
        const std::string own = activeLine().CalledNumber.Digits;
        const std::string caller = activeLine().CallingNumber.Digits;
        const QString shown = window->LabDispTln->text();
        ASSERT_EQ(own, "5551");

        // Two keypad buttons clicked and a digit typed on the keyboard.
        click("BtnKey9");
        click("BtnKey8");
        QTest::keyClick(window, Qt::Key_7);
        EXPECT_EQ(activeLine().CalledNumber.Digits, own);
        EXPECT_EQ(fromQString(window->LabDispTln->text()), fromQString(shown));
        EXPECT_EQ(daemon->Engine().PendingRequestCount(), 0u) << "nothing went to the network";
        EXPECT_TRUE(button("BtnAccept")->isVisible());

        ending.end();
        ASSERT_TRUE(pump([&] { return state() == kLineIdle && journalCount() > before; }, 30000))
            << int(state());
        ASSERT_EQ(journalCount(), before + 1) << "one journal entry";
        EXPECT_EQ(lastCall().Party1.Digits, own);
        EXPECT_EQ(lastCall().Party2.Digits, caller);
        if (ending.connected == 0) {
            EXPECT_EQ(lastCall().Duration, 0);
        } else {
            EXPECT_GE(lastCall().Duration, ending.connected);
        }
    }
}

// An outgoing call still in set-up takes the keypad's digits as further digits of its
// number: "10" waits for more, the clicked "0" completes the echo's "100".
TEST_F(KeypadTest, KeysPressedWhileAnOutgoingCallIsSetUpDialFurtherDigits) {
    start();
    window->NumberBox()->setEditText("10");
    click("BtnDial");
    ASSERT_TRUE(pump([&] { return simSays("call 1 out", ""); }, 30000));
    ASSERT_TRUE(pump([&] { return state() == kLineSetup && activeLine().PLCI != 0; }, 30000));
    click("BtnKey0");
    EXPECT_EQ(activeLine().CalledNumber.Digits, "100");
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; }, 30000)) << int(state());
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }, 30000));
}

}  // namespace
}  // namespace korvane::test
