// The telephone window and the daemon's messages: an incoming call rings and comes to the
// front, the handset's hook keys act on the selected line, message waiting counts the
// mailbox and the new recordings, and every control takes the other language.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "controls/led.h"
#include "daemon/daemon_messages.h"
#include "daemon/line_data.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/sound_handler.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/phone_book_records.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

TEST_F(MainWindowTest, AnIncomingCallBringsTheWindowToTheFrontOnlyWhenAskedTo) {
    start();
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option);
        daemon->Options().WindowToForegroundOnCall = option;
        window->hide();
        simOk("call anna");
        ASSERT_TRUE(pump([&] { return state() == kLineSetup; }));
        pump([] { return false; }, 200);  // the display follows the last notices
        EXPECT_EQ(window->isVisible(), option);
        window->ExecuteCommand(cmdReject);
        ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
    }
}

// The handset's hook keys as the engine reports them, from the ISDN handset's facility
// ("+" off the hook, "-" on the hook) and from the NJoyKey handset's keys (17 and 16): off
// the hook accepts a ringing call or dials, on the hook rejects a ringing call or hangs up,
// and does nothing when idle.
TEST_F(MainWindowTest, TheHandsetsHookKeysActOnTheSelectedLine) {
    start();
    bool keyHandset = false;  // the cases take turns between the two handsets
    auto hook = [&](int flag) {
        TDaemonEngine& engine = daemon->Engine();
        if (keyHandset) {
            engine.DoHandsetKey(flag == kHandsetOffHook ? 17 : 16);
        } else {
            engine.DoHandsetDigits(engine.GetLine(window->GetActiveLineEntry()), flag,
                                   flag == kHandsetOffHook ? "+" : "-");
        }
        keyHandset = !keyHandset;
    };
    struct Case {
        const char* name;
        const char* number;  // typed before the key
        bool ringing;        // a call comes in before the key
        int flag;
        std::function<bool()> after;
    };
    const Case cases[] = {
        {"on the hook while idle does nothing", "", false, kHandsetOnHook,
         [&] { return state() == kLineIdle; }},
        {"off the hook while idle dials the number", "100", false, kHandsetOffHook,
         [&] { return simSays("call 1 out", "state=active") && state() == kLineConnected; }},
        {"on the hook while connected hangs up", "", false, kHandsetOnHook,
         [&] { return simSays("call 1 out", "state=cleared") && state() == kLineIdle; }},
        {"off the hook while a call rings accepts it", "", true, kHandsetOffHook,
         [&] { return simSays("call 2 in", "state=active") && state() == kLineConnected; }},
        {"on the hook ends it", "", false, kHandsetOnHook,
         [&] { return simSays("call 2 in", "state=cleared") && state() == kLineIdle; }},
        {"on the hook while a call rings rejects it", "", true, kHandsetOnHook,
         [&] { return simSays("call 3 in", "state=cleared") && state() == kLineIdle; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->NumberBox()->setEditText(c.number);
        if (c.ringing) {
            simOk("call anna");
            ASSERT_TRUE(pump([&] { return button("BtnAccept")->isVisible(); }));
        }
        hook(c.flag);
        EXPECT_TRUE(pump(c.after));
    }
    EXPECT_FALSE(simSays("call 4", "state"));  // the idle on-hook key placed no call
}

class MessageWaitingTest : public MainWindowTest {
  protected:
    // A recording in the journal, marked new: a message the answering machine took, or
    // (`message` false) a call the user recorded.
    void addRecording(const std::string& file, bool exists, bool message = true) {
        if (exists) {
            std::filesystem::create_directories(daemon->MessageDir);
            writeWave(std::filesystem::path(daemon->MessageDir) / file);
        }
        TJISDNCallLogTable& log = daemon->CallLog();
        auto& call = static_cast<TJISDNCallLogData&>(*log.Append());
        call.Message = file;
        call.MessageNew = true;
        call.VoiceBoxMessage = message;
        log.PostCurrent();
    }
    QString count() const { return window->LabMessageIndication->text(); }
};

TEST_F(MessageWaitingTest, CountsTheMailboxAndTheRecordingsThatStillExist) {
    start();
    EXPECT_EQ(count(), "0/0");
    EXPECT_EQ(window->LedMWI->Interval(), 0);
    EXPECT_TRUE(window->BtnMWI->toolTip().isEmpty());

    simOk("mwi 1 count=3 status=0 user=5551 controlling=5550100 to=5551");
    ASSERT_TRUE(pump([&] { return window->MailboxMessages() == 3; }));
    EXPECT_EQ(count(), "0/3");
    EXPECT_EQ(window->LedMWI->Interval(), 1000);  // blinks while messages wait
    EXPECT_EQ(window->BtnMWI->toolTip(), "Neue Nachrichten vorhanden!");

    addRecording("kept.wav", true);
    addRecording("deleted.wav", false);  // its file is gone: not counted
    addRecording("also-kept.wav", true);
    addRecording("REC - own call.wav", true, false);  // the user's own recording: no message
    EXPECT_EQ(count(), "2/3");

    // The mailbox button stops the blinking; the counts stay.
    window->BtnMWI->click();
    EXPECT_EQ(window->LedMWI->Interval(), 0);
    EXPECT_EQ(count(), "2/3");
    EXPECT_TRUE(window->BtnMWI->isVisibleTo(window));
}

TEST_F(MainWindowTest, TheLanguageSwitchRecaptionsEveryWordedControl) {
    start();
    // Captions the same in both languages, or no words at all.
    const std::set<QString> neutral{
        "Journal", "CD",      "Standard",       "Korvane",          "R", "C", "<>",
        "?",       "Support", "Korvane Online", "Eicon DIVA Server"};
    // The buttons of the sound and recording row and the cancel of a file's send show a
    // glyph only: their words are their hints.
    const std::set<std::string> glyphOnly{
        "BtnWaveIsOn",     "BtnWaveIsOff",      "BtnMicIsOn",
        "BtnMicIsOff",     "BtnTapeEnabled",    "BtnTapeDisabled",
        "BtnTapeExplorer", "BtnCancelSendFile", "BtnMinimizeWindow"};
    auto texts = [&] {
        std::map<std::string, QString> all;
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            const std::string name = b->objectName().toStdString();
            all["button " + name] = glyphOnly.count(name) != 0 ? b->toolTip() : b->text();
        }
        for (QLabel* l : window->findChildren<QLabel*>()) {
            all["label " + l->objectName().toStdString()] = l->text();
        }
        for (QMenu* m : window->findChildren<QMenu*>()) {
            all["menu " + m->objectName().toStdString()] = m->title();
        }
        for (QAction* a : window->findChildren<QAction*>()) {
            if (!a->isSeparator() && a->menu() == nullptr) {
                all["item " + a->objectName().toStdString()] = a->text();
            }
        }
        return all;
    };
    const auto german = texts();
    // Every control with a caption of the block has one; the speed-dial keys and the
    // own-number items take theirs from the lists.
    for (const auto& [name, text] : german) {
        // The speech processor's button takes the name of a device other than the sound
        // card.
        const bool fromLists = name.find("BtnKw") != std::string::npos ||
                               name.find("miKW") != std::string::npos ||
                               name.find("MSN") != std::string::npos || name == "button BtnMWI" ||
                               name == "button BtnProfessionalSpeechProcessorOptions";
        const bool named = name.back() != ' ';  // Qt's own unnamed helpers aside
        if (name.rfind("label", 0) != 0 && !fromLists && named) {
            EXPECT_FALSE(text.isEmpty()) << name << " has no caption";
        }
    }
    localize.SetLanguage("English");
    const auto english = texts();
    int worded = 0;
    for (const auto& [name, text] : german) {
        const QString plain = QString(text).remove('&');
        const bool hasWords = plain.contains(QRegularExpression("[A-Za-zÄÖÜäöüß]{2,}"));
        if (!hasWords || neutral.count(plain) != 0) {
            continue;
        }
        ++worded;
        EXPECT_NE(english.at(name), text) << name << " keeps \"" << text.toStdString() << "\"";
    }
    EXPECT_GE(worded, 50);  // the test found the window's worded controls
    localize.SetLanguage("Default");
    EXPECT_EQ(texts(), german);
}

}  // namespace
}  // namespace korvane::test
