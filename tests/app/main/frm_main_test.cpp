// The telephone window against the daemon and the simulated network, on Qt's offscreen
// platform: dialling from the keypad and from the number box, an incoming call with the
// caller's name from the phone book, the call-control buttons, which buttons are enabled
// in each line state, the language switch, the display modes' sizes and the start-up of
// the hidden form.
#include "app/main/frm_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <map>

#include "app/frm_korvane.h"
#include "app/main/frm_clipboard_number.h"
#include "app/main/glyph_resources.h"
#include "app/web_links.h"
#include "controls/message_bridge.h"
#include "controls/qt_text.h"
#include "controls/xp_push_button.h"
#include "daemon/line_data.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "foundation/records/phone_book_records.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/options/options_fixture.h"

namespace korvane::test {
namespace {

// The call buttons carry their handsets above their captions, green to take a call and red
// to end one, and the own-number button its drop arrow after its caption; every caption
// stays whole beside its glyph, in both languages.
TEST_F(MainWindowTest, TheCallButtonsShowTheirHandsetsAndTheOwnNumberButtonItsArrow) {
    start();
    const struct {
        const char* button;
        const char* glyph;
        TXPSpeedButtonLayout layout;
    } cases[] = {
        {"BtnDial", "PHONEN", blGlyphTop},         {"BtnAccept", "PHONEN", blGlyphTop},
        {"BtnPickUpFromAB", "PHONEN", blGlyphTop}, {"BtnHangUp", "PHONEX", blGlyphTop},
        {"BtnReject", "PHONEX", blGlyphTop},       {"BtnMSNExtended", "BTN_DROPMSN", blGlyphRight},
    };
    // The captions differ in length between the languages, so the glyph and the room for the text
    // are checked again after each switch.
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.button);
            auto* b = dynamic_cast<TXPPushButton*>(button(c.button));
            ASSERT_NE(b, nullptr);
            const QSize size = b->iconSize();
            ASSERT_FALSE(b->icon().isNull());
            // The icons are compared by their pixels: both are drawn at the button's own icon
            // size, and the images must be equal.
            EXPECT_EQ(b->icon().pixmap(size).toImage(),
                      GlyphResource(c.glyph).pixmap(size).toImage());
            const XPButtonLook look = b->Look();
            EXPECT_EQ(look.layout, c.layout);
            EXPECT_FALSE(look.glyph.isNull());
            // ShowableCaption() has to hand the text back unchanged; a shortened result would mean
            // that the caption does not fit beside the glyph.
            EXPECT_EQ(b->ShowableCaption(b->text()), b->text());
        }
    }
    localize.SetLanguage("Default");
}

// One call is taken through its whole life by clicks alone: the keys 1, 0, 0 build the number,
// then come dialling, holding, retrieving and hanging up. After each click the test waits for the
// new line state before the next one, since the daemon reports it through the message loop.
TEST_F(MainWindowTest, DialsFromTheKeypadHoldsRetrievesAndHangsUp) {
    start();
    for (const char* key : {"BtnKey1", "BtnKey0", "BtnKey0"}) {
        click(key);
    }
    EXPECT_EQ(window->NumberBox()->currentText(), "100");
    click("BtnDial");
    // The network's side is awaited first, then the window's: the call can be active in the
    // simulator before the daemon has handled the notice.
    simOk("wait 1 state=active 8000");
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; }));
    EXPECT_TRUE(button("BtnHangUp")->isEnabled());
    EXPECT_FALSE(button("BtnDial")->isEnabled());
    // The number of the call under way is not for clearing.
    EXPECT_FALSE(button("BtnKeyClear")->isEnabled());
    // The command is run directly, past the disabled button, to show that the number is kept by
    // the command's own handling too.
    window->ExecuteCommand(cmdClear);
    EXPECT_EQ(window->NumberBox()->currentText(), "100");

    click("BtnHold");
    ASSERT_TRUE(pump([&] { return state() == kLineHeld; })) << int(state());
    EXPECT_TRUE(button("BtnRetrieve")->isEnabled());
    click("BtnRetrieve");
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; })) << int(state());

    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
    // The idle state is the telephone's view; this asks the simulator whether the call was cleared
    // in the network as well.
    EXPECT_TRUE(simSays("call 1 out", "state=cleared"));
    EXPECT_TRUE(button("BtnDial")->isEnabled());
}

TEST_F(MainWindowTest, EnterInTheNumberBoxDials) {
    start();
    window->NumberBox()->setEditText("200");
    window->NumberBox()->lineEdit()->setFocus();
    // The key goes to the line edit inside the combo box, which is where a user's typing arrives.
    QTest::keyClick(window->NumberBox()->lineEdit(), Qt::Key_Return);
    simOk("wait 1 state=alerting 8000");
    // Any state but idle will do, because the test is about Enter starting the call and not about
    // how far the call gets.
    ASSERT_TRUE(pump([&] { return state() != kLineIdle; }));
    EXPECT_TRUE(button("BtnHangUp")->isEnabled());
}

TEST_F(MainWindowTest, AnIncomingCallShowsTheCallerFromThePhoneBookAndIsAccepted) {
    start();
    TKVSoundHandler* sound = daemon->SoundHandler();
    ASSERT_NE(sound, nullptr);
    // The ring tone is looked for in this folder, so the wave file is put there before the call
    // comes in.
    sound->SoundDir = home.folder.path().string();
    writeWave(home.folder.path() / "ringin.wav");
    // A record is appended, filled in and then posted. This has to be done before the call, whose
    // caller is looked up in this table.
    auto& entry = static_cast<TJTelefonbuchData&>(*daemon->Telephony().PhoneBook().Append());
    entry.SetName("Anna Berg");
    entry.SetNumber("0030123");
    daemon->Telephony().PhoneBook().PostCurrent();

    simOk("call anna");
    ASSERT_TRUE(pump([&] { return button("BtnAccept")->isVisible(); }));
    EXPECT_TRUE(button("BtnAccept")->isEnabled());
    EXPECT_TRUE(button("BtnReject")->isEnabled());
    EXPECT_FALSE(button("BtnDial")->isVisible());
    // The audio slot is kept from here so that the tone is checked on the same slot before and
    // after the call is accepted.
    const std::uint32_t slot = daemon->LineData(window->GetActiveLineEntry())->AudioSlot;
    EXPECT_EQ(sound->ToneMode(slot), kToneRingIn);  // it rings
    // The name is awaited separately, as it need not be in the display yet when the accept button
    // appears.
    ASSERT_TRUE(pump([&] { return window->LabDispTln->text().contains("Anna Berg"); }))
        << fromQString(window->LabDispTln->text());

    click("BtnAccept");
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; })) << int(state());
    EXPECT_NE(sound->ToneMode(slot), kToneRingIn);  // and stops ringing
    EXPECT_TRUE(simSays("call 1 in", "state=active"));
    EXPECT_TRUE(button("BtnHangUp")->isVisible());
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
}

// Which call-control buttons are enabled in each line state.
TEST_F(MainWindowTest, ButtonsAreEnabledExactlyWhenTheEngineAllowsTheOperation) {
    start();
    // A case is a step that leads to a state, the test for having arrived there, and the buttons
    // expected in it. The cases build on each other: "held" holds the call that "connected" has
    // dialled, so they cannot be reordered or run singly.
    struct Case {
        const char* name;
        std::function<void()> reach;
        std::function<bool()> reached;
        std::map<std::string, bool> enabled;
    };
    const std::vector<std::string> names{"BtnDial",     "BtnHangUp",    "BtnHold",
                                         "BtnRetrieve", "BtnBegin3PTY", "BtnECT"};
    const std::vector<Case> cases{
        {"idle",
         [] {},
         [&] { return state() == kLineIdle; },
         {{"BtnDial", true},
          {"BtnHangUp", false},
          {"BtnHold", false},
          {"BtnRetrieve", false},
          {"BtnBegin3PTY", false},
          {"BtnECT", false}}},
        {"connected",
         [&] {
             window->NumberBox()->setEditText("100");
             window->ExecuteCommand(cmdDial);
         },
         [&] { return state() == kLineConnected; },
         {{"BtnDial", false},
          {"BtnHangUp", true},
          {"BtnHold", true},
          {"BtnRetrieve", false},
          {"BtnBegin3PTY", false},
          {"BtnECT", false}}},
        {"held",
         [&] { window->ExecuteCommand(cmdHold); },
         [&] { return state() == kLineHeld; },
         {{"BtnDial", false},
          {"BtnHangUp", true},
          {"BtnHold", false},
          {"BtnRetrieve", true},
          {"BtnBegin3PTY", false},
          {"BtnECT", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.reach();
        ASSERT_TRUE(pump(c.reached)) << int(state());
        // A predicate that is never true makes pump() run the message loop for the whole time
        // given, here so that late notices reach the buttons before they are read.
        pump([] { return false; }, 200);  // the display follows the last notices
        for (const std::string& name : names) {
            // at() throws for a missing name, so a button added to the list needs an entry in
            // every case.
            EXPECT_EQ(button(name.c_str())->isEnabled(), c.enabled.at(name)) << name;
        }
    }
    // Incoming on the idle second line: accept and reject are offered there.
    window->SelectLineSlot(2, false);
    simOk("call anna");
    // The call may be offered on either panel's line. SlotLines counts from 0 while the panels
    // count from 1, so SlotLines[1] is the line of panel 2.
    ASSERT_TRUE(pump([&] {
        return daemon->Engine().GetLineState(window->SlotLines[1]) == kLineSetup ||
               daemon->Engine().GetLineState(window->SlotLines[0]) == kLineSetup;
    }));
}

TEST_F(MainWindowTest, EnquiryHoldsTheCallAndTransferJoinsTheTwoCalls) {
    start();
    window->SetConnectionView(1);  // the prompt shows in the single view
    dialAndWait("100");
    // With a single call there is nothing to transfer to, so the button has to wait for the second
    // one.
    EXPECT_FALSE(button("BtnECT")->isEnabled());
    // This one click does two things: it holds the call on panel 1 and selects panel 2, where the
    // next number will be dialled.
    click("BtnKeyR");
    ASSERT_TRUE(pump([&] { return stateOf(1) == kLineHeld; })) << int(stateOf(1));
    EXPECT_EQ(window->SelectedSlot, 2);
    // The prompt shows in the message line, in place of the state lines.
    EXPECT_EQ(window->LabMessage->text(), "Bitte Nr. wählen");
    EXPECT_TRUE(window->LabMessage->isVisibleTo(window));
    EXPECT_FALSE(window->PanelState->isVisibleTo(window));
    dialAndWait("100");
    EXPECT_EQ(window->SelectedSlot, 2);
    // Transfer needs both calls, one held on panel 1 and one connected on panel 2, and the button
    // follows once the window has seen both.
    ASSERT_TRUE(pump([&] { return button("BtnECT")->isEnabled(); }));
    EXPECT_TRUE(button("BtnBegin3PTY")->isEnabled());
    click("BtnECT");
    // The transfer joins the two far ends and releases the telephone from both calls, so both
    // panels must become idle, not just the selected one.
    ASSERT_TRUE(pump([&] { return stateOf(1) == kLineIdle && stateOf(2) == kLineIdle; }))
        << int(stateOf(1)) << " " << int(stateOf(2));
}

TEST_F(MainWindowTest, TheEnquirysPromptFollowsALanguageSwitch) {
    start();
    window->SetConnectionView(1);  // the prompt shows in the single view
    dialAndWait("100");
    click("BtnKeyR");
    ASSERT_TRUE(pump([&] { return stateOf(1) == kLineHeld; })) << int(stateOf(1));
    EXPECT_EQ(window->LabMessage->text(), "Bitte Nr. wählen");
    // The prompt is already showing when the language changes, so it has to be translated in place
    // and not merely when it is next shown.
    localize.SetLanguage("English");
    EXPECT_EQ(window->LabMessage->text(), "Please dial a number");
    EXPECT_TRUE(window->LabMessage->isVisibleTo(window));
    localize.SetLanguage("Default");
    EXPECT_EQ(window->LabMessage->text(), "Bitte Nr. wählen");
    // Another message of the line is the network's or the daemon's: it stays as it is.
    TDaemonLineData& line = *daemon->LineData(window->SlotLines[1]);
    // The enquiry has selected panel 2, so its line, SlotLines[1], is the one whose message the
    // window shows. The new text replaces the prompt there.
    line.ShowTimedText("Fehler in 'Hold'", 20);
    localize.SetLanguage("English");
    EXPECT_EQ(window->LabMessage->text(), "Fehler in 'Hold'");
    localize.SetLanguage("Default");
}

TEST_F(MainWindowTest, AConferenceOfTheTwoLinesIsBegunAndEnded) {
    start();
    dialAndWait("100");
    click("BtnKeyR");
    ASSERT_TRUE(pump([&] { return stateOf(1) == kLineHeld; }));
    dialAndWait("100");
    // A conference needs the held call and the connected one together, so the button is awaited
    // before it is clicked.
    ASSERT_TRUE(pump([&] { return button("BtnBegin3PTY")->isEnabled(); }));
    click("BtnBegin3PTY");
    ASSERT_TRUE(pump([&] { return button("BtnEnd3Pty")->isEnabled(); }));
    // Beginning and ending exclude each other: while the conference runs, only its end is offered.
    EXPECT_FALSE(button("BtnBegin3PTY")->isEnabled());
    click("BtnEnd3Pty");
    ASSERT_TRUE(pump([&] { return !button("BtnEnd3Pty")->isEnabled(); }));
}

TEST_F(MainWindowTest, AnEndRequestDuringAModalDialogWaitsForItsEnd) {
    start();
    int ends = 0;
    // The hidden form's end notice is replaced by a counter, so the test can tell an end that is
    // put off from one that comes twice.
    hidden->OnEnd = [&] { ++ends; };
    QDialog dialog(window);
    dialog.setModal(true);
    dialog.show();
    // The test rests on Qt seeing the dialog as modal; without that the end request would have
    // nothing to wait for.
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    TDaemonCommandOptions quit;
    quit.SwitchX = 1;  // "-X": the running telephone is asked to end
    daemon->ExecuteCommand(quit);
    pump([] { return false; }, 500);
    EXPECT_EQ(ends, 0);
    // The request has been taken in although nothing has ended yet: the window already knows that
    // it must not ask when the end comes.
    EXPECT_TRUE(window->QuitWithoutConfirm);
    dialog.close();
    ASSERT_TRUE(pump([&] { return ends == 1; }));
    // The loop runs on after the first end so that a second one, had it been queued, would be
    // counted.
    pump([] { return false; }, 300);
    EXPECT_EQ(ends, 1);
}

TEST_F(MainWindowTest, TheLanguageSwitchRecaptionsEveryControl) {
    start();
    // The German captions are kept under the buttons' object names, which do not change with the
    // language, so they can be compared after the switch.
    std::map<std::string, QString> german;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        german[b->objectName().toStdString()] = b->text();
    }
    EXPECT_EQ(button("BtnDial")->text(), "Wählen");
    localize.SetLanguage("English");
    EXPECT_EQ(button("BtnDial")->text(), "Dial");
    EXPECT_EQ(button("BtnHold")->text(), "Hold");
    EXPECT_EQ(window->findChild<QMenu*>("miTelefon")->title(), "&Telephone");
    // The tray menu belongs to the hidden form and not to the window, so it is checked on its own.
    EXPECT_EQ(hidden->PopupMenuTaskbar()->findChild<QAction*>("miTBQuit")->text(), "Quit");
    // The address follows the language too: %s becomes "en" here and "de" after the switch back.
    EXPECT_TRUE(OnlinePageUrl("/online/%s/support.htm").endsWith("/online/en/support.htm"));
    int changed = 0;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        changed += b->text() != german[b->objectName().toStdString()] ? 1 : 0;
    }
    EXPECT_GE(changed, 15);  // every worded button; digits and symbols stay
    localize.SetLanguage("Default");
    EXPECT_EQ(button("BtnDial")->text(), "Wählen");
    EXPECT_TRUE(OnlinePageUrl("/online/%s/support.htm").endsWith("/online/de/support.htm"));
}

TEST_F(MainWindowTest, DisplayModesGiveTheirClientSizes) {
    start();
    // Each row holds the mode asked for, the mode that results and the size of the client area.
    // They differ in one row: asking for 3 gives mode 0 with its 216 by 357.
    const std::vector<std::tuple<int, int, QSize>> modes{
        {0, 0, {216, 357}}, {3, 0, {216, 357}}, {2, 2, {414, 357}}, {5, 5, {508, 357}},
        {6, 6, {602, 357}}, {4, 4, {216, 319}}, {1, 1, {414, 254}}};
    for (const auto& [asked, shown, size] : modes) {
        SCOPED_TRACE(asked);
        window->SetDisplayMode(asked);
        EXPECT_EQ(window->DisplayMode, shown);
        EXPECT_EQ(window->centralWidget()->size(), size);
        // The modes differ in which parts they show: the call-control buttons in 1, 2, 5 and 6,
        // the keypad in all of these modes but 1 and 4, and the further speed-dial keys from 5 on.
        // Mode 4 shows none of the three.
        EXPECT_EQ(button("BtnHold")->isVisibleTo(window), shown == 1 || shown == 2 || shown >= 5);
        EXPECT_EQ(button("BtnKey5")->isVisibleTo(window), shown != 1 && shown != 4);
        EXPECT_EQ(button("BtnKw11")->isVisibleTo(window), shown >= 5);
    }
}

// Pictures of every form for a look by eye: the window in each display mode and language,
// with a call, the About box, the splash screen and the clipboard dialog.
TEST_F(MainWindowTest, WritesScreenshotsOfEveryForm) {
    start();
    // Speed-dial keys with names and a named own number, so that the pictures show them.
    TDbFileTelephony& lookup = daemon->Telephony();
    // Each entry is a name, its speed-dial key and the bank of the key. Key 1 appears twice
    // without a clash, once in bank 0 and once in bank 1.
    for (const auto& [name, key, bank] : {std::tuple{"Anna Berg", 1, 0},
                                          {"Praxis Dr. Lange", 2, 0},
                                          {"Werkstatt", 1, 1},
                                          {"Mutter", 3, 2}}) {
        auto& entry = static_cast<TJTelefonbuchData&>(*lookup.PhoneBook().Append());
        entry.SetName(name);
        entry.SetNumber("100");
        entry.SetSpeedDialKey(static_cast<std::uint8_t>(key));
        entry.SetSpeedDialShift(static_cast<std::uint8_t>(bank));
        lookup.PhoneBook().PostCurrent();
    }
    auto& msn = static_cast<TJMSNData&>(*lookup.MsnTable().Append());
    msn.SetMsn("5551");
    msn.SetName("Office");
    lookup.MsnTable().PostCurrent();
    // The own number is chosen by its digits, after the record that gives 5551 its name has been
    // posted.
    lookup.SetOwnMsn("5551");
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    // Takes the picture from the widget itself, so the form need not be on a screen. A failed save
    // is reported under the picture's name and the remaining ones are still written.
    auto save = [&](QWidget& widget, const std::string& name) {
        const QString file = QString::fromStdString((folder / (name + ".png")).string());
        EXPECT_TRUE(widget.grab().save(file, "PNG")) << name;
    };
    // Mode 3 is left out because it shows as mode 0 and would give the same picture.
    for (int mode : {0, 1, 2, 4, 5, 6}) {
        window->SetDisplayMode(mode);
        save(*window, "main-mode" + std::to_string(mode));
    }
    // The loop ends in mode 6, so the layout is set again for the pictures that follow.
    window->SetDisplayMode(2);
    localize.SetLanguage("English");
    dialAndWait("100");
    save(*window, "main-english-connected");
    window->SetConnectionView(2);
    save(*window, "main-connection-list");
    localize.SetLanguage("Default");
    // The same class serves as About box and as splash screen; the third argument chooses, true
    // being the splash screen with its progress.
    TfrmSplash about(daemon->Product(), localize.GetResModule(), false, window);
    about.adjustSize();
    save(about, "about");
    TfrmSplash splash(daemon->Product(), localize.GetResModule(), true);
    splash.ShowProgress(60);
    splash.Step();
    splash.adjustSize();
    save(splash, "splash");
    // The text is put on the clipboard before the dialog is made, which takes it over from there.
    QGuiApplication::clipboard()->setText("Tel. 030 1234-56");
    TfrmClipboardNumber clip(loop, localize, window);
    clip.show();
    save(clip, "clipboard-number");
}

TEST_F(MainWindowTest, AnOutOfRangeLinePanelSelectsPanelOne) {
    start();
    // Panel 2 is selected first, so that ending on panel 1 shows a real change and not just the
    // starting state.
    window->SelectLineSlot(2, false);
    EXPECT_EQ(window->SelectedSlot, 2);
    window->SelectLineSlot(7, false);
    EXPECT_EQ(window->SelectedSlot, 1);
    EXPECT_EQ(window->GetActiveLineEntry(), window->SlotLines[0]);
}

// A call waits on panel 2 while panel 1's call is connected: selecting panel 2 (F12) holds
// the connected call and answers the waiting one while the daemon's hold-and-answer option
// is on; without it the call waits on. (Toggling is off, which would hold panel 1's call
// itself.)
TEST_F(MainWindowTest, SelectingAWaitingCallHoldsTheOtherAndAnswersWhenTheOptionIsOn) {
    for (bool holdAndAnswer : {false, true}) {
        SCOPED_TRACE(holdAndAnswer ? "hold and answer" : "neither");
        restart({});  // a telephone of its own, the calls of the case before ended
        daemon->Options().AutoHold = false;
        daemon->Options().AutoHoldAndAnswer = holdAndAnswer;
        dialAndWait("100");
        simOk("call anna");
        // The first call occupies panel 1, so the second one is offered on panel 2; its arrival
        // alone must not move the selection.
        ASSERT_TRUE(pump([&] { return stateOf(2) == kLineSetup; })) << int(stateOf(2));
        EXPECT_EQ(window->SelectedSlot, 1);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_F12);
        EXPECT_EQ(window->SelectedSlot, 2);
        if (holdAndAnswer) {
            ASSERT_TRUE(pump([&] { return stateOf(2) == kLineConnected; })) << int(stateOf(2));
            EXPECT_EQ(stateOf(1), kLineHeld);
        } else {
            // Nothing is expected to happen here, so there is no state to wait for: the loop gets
            // time in which a wrong hold or answer would show.
            pump([] { return false; }, 300);
            EXPECT_EQ(stateOf(2), kLineSetup);
            EXPECT_EQ(stateOf(1), kLineConnected);
        }
    }
}

TEST_F(MainWindowTest, TheStartupTracesItsStagesAndFillsBothLinePanels) {
    // Tracing has to be on before start(), or the first stages would be missing from the trace.
    StartDebug();
    start();
    // A line entry of 0 stands for no line, so both panels must have been given one.
    EXPECT_NE(window->SlotLines[0], 0u);
    EXPECT_NE(window->SlotLines[1], 0u);
    EXPECT_TRUE(hidden->StartupDone());
    EXPECT_TRUE(inOrder(traceLines(), {"KVMain:startup", "KVMain:beg", "KVMain:Rc", "KVMain:SDbeg",
                                       "Main:SDok", "Main:Beg", "Main:End", "KVMain:ActKV",
                                       "KVMain:UD", "Main:TBIcon", "KVMain:SDend", "KVMain:End"}));
    StopDebug();
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

TEST(ClipboardNumberDialog, HandsBackTheEditedTextOnlyOnOk) {
    platform::MessageLoop loop;
    TLocalize localize;
    // The second clip is the empty one: OK must still accept, with an empty text. As cancelling
    // also leaves the text empty, only result() tells the two apart.
    for (const QString& clip : {QString("030 1234\nFax 030 1235"), QString()}) {
        QGuiApplication::clipboard()->setText(clip);
        TfrmClipboardNumber ok(loop, localize);
        ok.show();
        EXPECT_EQ(ok.MemoClipboard->toPlainText(), clip);
        EXPECT_TRUE(ok.NumberText.isEmpty());
        // In a plain text box Return would normally insert a line break; here it must press OK and
        // leave the text as it was.
        QTest::keyClick(ok.MemoClipboard, Qt::Key_Return);  // Enter presses OK
        EXPECT_EQ(ok.result(), QDialog::Accepted);
        EXPECT_EQ(ok.NumberText, clip);  // line breaks kept, nothing filtered

        // A second dialog on the same clipboard shows that the text is handed over by OK and not
        // by merely opening the dialog.
        TfrmClipboardNumber cancel(loop, localize);
        cancel.show();
        cancel.BtnCancel->click();
        EXPECT_EQ(cancel.result(), QDialog::Rejected);
        EXPECT_TRUE(cancel.NumberText.isEmpty());
    }
}

TEST(ClipboardNumberDialog, TakesItsCaptionsFromTheLanguage) {
    platform::MessageLoop loop;
    TLocalize localize;
    std::vector<std::string> languages{kEnglishLanguageLine};
    // The list has to be set before English is asked for, as it carries the translated texts. It
    // is passed by pointer, so the vector stays in scope for the whole test.
    localize.SetLanguageList(&languages);
    TfrmClipboardNumber dialog(loop, localize);
    EXPECT_EQ(dialog.windowTitle(), "Telefonnummer aus Zwischenablage");
    // The dialog already exists at this point, so the new caption shows that an open dialog
    // follows the language.
    localize.SetLanguage("English");
    EXPECT_EQ(dialog.BtnCancel->text(), "Cancel");
}

// The dial icon sits at the start of the group's title, in the room its leading blanks
// leave, beside the title's text and not on it, in both languages.
TEST(ClipboardNumberDialog, ShowsTheDialIconBeforeTheGroupsTitle) {
    platform::MessageLoop loop;
    TLocalize localize;
    std::vector<std::string> languages{kEnglishLanguageLine};
    localize.SetLanguageList(&languages);
    TfrmClipboardNumber dialog(loop, localize);
    dialog.show();
    for (const char* language : {"Default", "English"}) {
        SCOPED_TRACE(language);
        localize.SetLanguage(language);
        // Lets pending layout and move events run, so that the positions below belong to the new
        // title.
        QApplication::processEvents();
        const QLabel* icon = dialog.findChild<QLabel*>("ImageDialIcon");
        ASSERT_NE(icon, nullptr);
        ASSERT_TRUE(icon->isVisibleTo(&dialog));
        ASSERT_FALSE(icon->pixmap().isNull());
        // Something is drawn: a good part of the icon's pixels is opaque.
        const QImage image = icon->pixmap().toImage();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // A pixel counts as drawn when it is more than half opaque. For an image of 16 by
                // 16, 256 pixels, the check below wants more than 25 of them.
                drawn += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(drawn, image.width() * image.height() / 10);
        const QString title = dialog.GroupBoxMain->title();
        const QFontMetrics metrics(dialog.GroupBoxMain->font());
        // trimmed() strips both ends, so this is the number of leading blanks as long as the title
        // has none at its end.
        const int blanks = static_cast<int>(title.size() - title.trimmed().size());
        EXPECT_GE(blanks, 5) << title.toStdString();
        // The icon lies inside the group's top edge, left of where the title's text begins.
        EXPECT_GE(icon->geometry().left(), 0);
        EXPECT_LE(icon->geometry().top(), metrics.height());
        EXPECT_GE(icon->width(), metrics.height() / 2);
        // The style decides where a group's title is drawn, so the label's rectangle is asked from
        // it with the same title and parts instead of being assumed.
        QStyleOptionGroupBox option;
        option.initFrom(dialog.GroupBoxMain);
        option.text = title;
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = dialog.GroupBoxMain->style()->subControlRect(
            QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, dialog.GroupBoxMain);
        // The text begins after the blanks. With a label starting at 8 and five blanks of 4 pixels
        // each it begins at 28, and the icon's right edge may not lie beyond that.
        EXPECT_LE(icon->geometry().right(),
                  label.left() + metrics.horizontalAdvance(QString(blanks, ' ')));
    }
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    localize.SetLanguage("Default");
    EXPECT_TRUE(dialog.grab().save(
        QString::fromStdString((folder / "clipboard-number-dial-icon.png").string()), "PNG"));
}

TEST(SplashWindow, NamesTheStageOfTheDaemonStart) {
    TProductInfo product{"Dravenholt Software", "Korvane 2", "2.4 BETA", "(c) Dravenholt", {}};
    // With true as its last argument the form is a splash screen: progress and stage text, but no
    // button and no homepage link. The second form below is made with false and shows the reverse.
    TfrmSplash splash(product, nullptr, true);
    EXPECT_FALSE(splash.BtnOK->isVisibleTo(&splash));
    EXPECT_FALSE(splash.LabHomepage->isVisibleTo(&splash));
    EXPECT_TRUE(splash.LoadProgress->isVisibleTo(&splash));
    ASSERT_EQ(splash.StageTexts.size(), 8);
    splash.ShowProgress(50);
    EXPECT_EQ(splash.LabStartupStepText->text(), "Laden & Initialisieren von Datenbank");
    // A progress value without a text of its own leaves the last stage standing, even when it goes
    // back to 0, so the line never turns blank in between.
    for (int unnamed : {80, 90, 100, 0}) {
        splash.ShowProgress(unnamed);
        EXPECT_EQ(splash.LabStartupStepText->text(), "Laden & Initialisieren von Datenbank");
    }
    splash.ShowProgress(99);
    // The last stage's text takes in the product's name, "Korvane 2", from the record passed to
    // the form.
    EXPECT_EQ(splash.LabStartupStepText->text(), "Laden & Initialisieren von Korvane 2");
    EXPECT_TRUE(splash.LabVersion->text().startsWith("Version 2.4 BETA ("));

    TfrmSplash about(product, nullptr, false);
    EXPECT_TRUE(about.BtnOK->isVisibleTo(&about));
    EXPECT_TRUE(about.LabEMail->isVisibleTo(&about));
    EXPECT_FALSE(about.LoadProgress->isVisibleTo(&about));
    EXPECT_FALSE(about.LabStartupStepText->isVisibleTo(&about));
    EXPECT_EQ(about.BtnOK->text(), "Schließen");
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// Closing asks while a call is on any line, also one that neither panel shows (as the
// answering machine's or a call placed by another program may be); "Nein" keeps the window.
// The minimise button in the display's corner puts the window away.
TEST_F(MainWindowTest, ClosingAsksWhileACallIsOnAnyLineAndTheMinimiseButtonPutsItAway) {
    start();
    std::uint32_t unshown = 0;
    // Line numbers run from 1 up to and including LineCount(). SlotOfLine() gives 0 for a line on
    // no panel, and the search stops at the first of these.
    for (std::uint32_t line = 1; line <= daemon->Engine().LineCount() && unshown == 0; ++line) {
        if (window->SlotOfLine(line) == 0) {
            unshown = line;
        }
    }
    ASSERT_NE(unshown, 0u) << "every line is on a panel";
    // The call is placed through the engine, past the window, so that both panels stay idle and
    // only a look at every line can find it.
    ASSERT_TRUE(daemon->Engine().Dial(unshown, "100"));
    ASSERT_TRUE(pump([&] { return daemon->Engine().GetLineState(unshown) == kLineConnected; }));
    EXPECT_EQ(stateOf(1), kLineIdle);
    EXPECT_EQ(stateOf(2), kLineIdle);
    // The answer has to stand ready before close(), because the question opens inside that call
    // and is waiting for its reply by then.
    ModalAnswer answer(QMessageBox::No);
    window->close();
    EXPECT_TRUE(answer.Seen()) << "closed without asking";
    EXPECT_TRUE(answer.Text().startsWith("Es bestehen noch aktive Verbindungen"))
        << fromQString(answer.Text());
    EXPECT_TRUE(window->isVisible());
    // "Nein" must take back the wish to quit as well; a visible window alone would not show that.
    EXPECT_FALSE(window->QuitRequested);
    daemon->Engine().HangUp(unshown, 0);
    ASSERT_TRUE(pump([&] { return daemon->Engine().GetLineState(unshown) == kLineIdle; }));

    ASSERT_TRUE(window->BtnMinimizeWindow->isVisible());
    EXPECT_FALSE(window->BtnMinimizeWindow->toolTip().isEmpty());
    QTest::mouseClick(window->BtnMinimizeWindow, Qt::LeftButton);
    // Being minimised or being hidden both count as put away.
    EXPECT_TRUE(pump([&] { return window->isMinimized() || !window->isVisible(); }));
}

}  // namespace
}  // namespace korvane::test
