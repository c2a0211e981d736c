// What the telephone window dials, against the simulated network, driven as a user does:
// with the own-number popup set to no own number and CLIR, a call withholds the number; in
// an enquiry the typed second number is dialled as it stands; a dial that the network clears
// says why in the window.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <array>
#include <fstream>
#include <sstream>

#include "daemon/lookup/db_file_telephony.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

// The network of these tests, its line with `channels` B channels: an echo (100), a second
// echo (101) and a party that clears every call with cause 34, no channel (134).
const char* dialNetwork(int channels) {
    static const std::array<std::string, 2> text = [] {
        const std::string parties = R"(
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold ect 3pty

[party 100]
name = Echo
script = alert; wait 300; answer; echo

[party 101]
name = Second
script = alert; wait 300; answer; echo

[party 134]
name = Full
script = reject 34
)";
        return std::array<std::string, 2>{"[controller 1]\nchannels = 1" + parties,
                                          "[controller 1]\nchannels = 2" + parties};
    }();
    return text[channels == 1 ? 0 : 1].c_str();
}

class DialTest : public MainWindowTest {
  protected:
    explicit DialTest(int channels = 2) : MainWindowTest(dialNetwork(channels)) {}

    // The simulator's log: one line per event, each call's first line names its numbers.
    std::string simLog() const {
        std::ifstream in(sim.logPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Opens the own-number popup with a click on its button and clicks the item `name` in
    // it, as a user does.
    void chooseOwnNumber(const char* name) {
        bool chosen = false;
        QTimer::singleShot(0, window, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "the popup is not open";
            auto* item = menu->findChild<QAction*>(name);
            ASSERT_NE(item, nullptr) << name;
            ASSERT_TRUE(item->isVisible()) << name;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            chosen = true;
        });
        click("BtnMSNExtended");
        EXPECT_TRUE(chosen);
        if (QWidget* open = QApplication::activePopupWidget()) {
            open->close();
        }
    }
    // Types `keys` into the window, as on the keyboard.
    void type(const char* keys) { QTest::keyClicks(window, keys); }
};

TEST_F(DialTest, NoOwnNumberWithClirWithholdsTheNumber) {
    start();
    chooseOwnNumber("miNoMSNClir");
    EXPECT_EQ(daemon->Telephony().OwnMsn(), "");
    EXPECT_TRUE(daemon->Telephony().Clir());
    EXPECT_EQ(window->BtnMSNExtended->text(), "<Keine> (CLIR)");
    type("100");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; })) << int(state());
    // The exchange puts the line's number in but withholds it.
    EXPECT_NE(simLog().find("5551 calls 100 on controller 1, presentation restricted"),
              std::string::npos)
        << simLog();

    // The own number sent again: the next call presents it.
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
    chooseOwnNumber("miNoMSN");
    EXPECT_FALSE(daemon->Telephony().Clir());
    window->NumberBox()->setEditText(QString());
    type("100");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; })) << int(state());
    EXPECT_NE(simLog().find("5551 calls 100 on controller 1, presentation allowed"),
              std::string::npos)
        << simLog();
}

TEST_F(DialTest, AnEnquiryDialsExactlyTheTypedSecondNumber) {
    start();
    window->SetConnectionView(2);  // both panels in the list, F11 and F12 select one
    type("100");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return stateOf(1) == kLineConnected; })) << int(stateOf(1));
    EXPECT_EQ(window->NumberBox()->currentText(), "100");  // the call's number
    click("BtnKeyR");
    ASSERT_TRUE(pump([&] { return stateOf(1) == kLineHeld; })) << int(stateOf(1));
    EXPECT_EQ(window->SelectedSlot, 2);
    // The number box shows the selected panel's line, which has no call yet.
    EXPECT_EQ(window->NumberBox()->currentText(), "");
    type("101");
    EXPECT_EQ(window->NumberBox()->currentText(), "101");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return stateOf(2) == kLineConnected; })) << int(stateOf(2));
    EXPECT_TRUE(simSays("call 2", "remote=101 ")) << sim.command("status").front();
    // Back on the held call's panel (F11, a shortcut of the active window), which toggles the
    // calls, the box shows its number again.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F11);
    EXPECT_EQ(window->SelectedSlot, 1);
    EXPECT_EQ(window->NumberBox()->currentText(), "100");
}

TEST_F(DialTest, ADialTheNetworkClearsSaysWhyInTheWindow) {
    start();
    for (int view : {1, 2}) {
        SCOPED_TRACE(view == 1 ? "single connection" : "connection list");
        const std::string call = "call " + std::to_string(view);
        window->SetConnectionView(view);
        window->NumberBox()->setEditText(QString());
        type("134");
        QTest::keyClick(window, Qt::Key_Return);
        simOk("wait " + std::to_string(view) + " state=cleared 8000");
        EXPECT_TRUE(simSays(call, "cause=34"));
        ASSERT_TRUE(pump([&] { return state() == kLineIdle; })) << int(state());
        // The display follows the last notices.
        pump([&] {
            return view == 1 ? window->LabMessage->text() == "Kein Kanal verfügbar"
                             : window->ConnectionRow(1).timedActive &&
                                   window->ConnectionRow(1).timedText == "Kein Kanal verfügbar";
        });
        if (view == 1) {
            EXPECT_TRUE(window->LabMessage->isVisibleTo(window));
            EXPECT_EQ(window->LabMessage->text(), "Kein Kanal verfügbar");
        } else {
            EXPECT_EQ(window->ConnectionRow(1).timedText, "Kein Kanal verfügbar");
            EXPECT_TRUE(window->ConnectionRow(1).timedActive);
        }
        // Any key ends the message.
        QTest::keyClick(window, Qt::Key_Backspace);
        EXPECT_FALSE(window->ConnectionRow(1).timedActive);
    }
}

// A number longer than the network takes, typed into the number box, is not cut and
// dialled (another party would be called): the window says which number and why, and the
// box keeps it for the user to mend.
TEST_F(DialTest, ANumberLongerThanTheNetworkTakesIsRefusedWithAMessage) {
    start();
    std::vector<std::pair<QString, QString>> shown;
    hidden->ShowError = [&](const QString& caption, const QString& text) {
        shown.emplace_back(caption, text);
    };
    const char* number = "01234567890123456789012345678901234567890123456789";
    type(number);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return !shown.empty(); })) << "nothing is said";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second.toStdString(),
              std::string("Die Nummer ") + number +
                  " ist zu lang: das Netz nimmt höchstens 25 Stellen. Sie wurde nicht gewählt: "
                  "bitte prüfen Sie die Nummer.");
    EXPECT_EQ(state(), kLineIdle);
    EXPECT_EQ(simLog().find(" calls "), std::string::npos) << simLog();
    EXPECT_EQ(window->NumberBox()->currentText().toStdString(), number);
}

// One B channel: a held call keeps it, so the network clears an enquiry's second call.
class OneChannelTest : public DialTest {
  protected:
    OneChannelTest() : DialTest(1) {}
};

TEST_F(OneChannelTest, AnEnquiryWithoutAFreeChannelSaysWhyInTheWindow) {
    start();
    window->SetConnectionView(1);
    type("100");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return stateOf(1) == kLineConnected; })) << int(stateOf(1));
    click("BtnKeyR");
    ASSERT_TRUE(pump([&] { return stateOf(1) == kLineHeld; })) << int(stateOf(1));
    type("100");
    QTest::keyClick(window, Qt::Key_Return);
    simOk("wait 2 state=cleared 8000");
    EXPECT_TRUE(simSays("call 2", "cause=34"));
    ASSERT_TRUE(pump([&] { return stateOf(2) == kLineIdle; })) << int(stateOf(2));
    // The display follows the last notices.
    pump([&] { return window->LabMessage->text() == "Kein Kanal verfügbar"; });
    EXPECT_TRUE(window->LabMessage->isVisibleTo(window));
    EXPECT_EQ(window->LabMessage->text(), "Kein Kanal verfügbar");
}

}  // namespace
}  // namespace korvane::test
