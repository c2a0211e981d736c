// The walk over the telephone window: in each layout of its View menu, idle, with a call
// connected and with a call ringing, every control is enabled or disabled by a rule, shows
// its text whole and in the window's language, and lies inside the window; a click on each
// does what it names. Pictures: build/walk/telephone-<state>-mode<n>-<lang>-<scale>.png.
#include <QComboBox>
#include <QMenu>
#include <QRegularExpression>
#include <set>

#include "app/main/frm_main.h"
#include "app/web_links.h"
#include "controls/fit_text.h"
#include "controls/xp_push_button.h"
#include "tests/app/walk/walk_fixture.h"

namespace korvane::test {

using walk::Aspect;
using walk::Control;
using walk::Outcome;
using walk::Rule;

// Drives the walk of the telephone window for one language (a friend of the fixture).
class TelephoneWalker {
  public:
    enum class Call { Idle, Connected, Ringing };

    TelephoneWalker(WindowWalk& fixture, walk::TextLanguage language)
        : f_(fixture), language_(language) {}

    void Run() {
        f_.startIn(language_);
        ASSERT_NE(f_.window, nullptr);
        // The maker's server is no one here: the update check fails at once.
        SetOnlineServer("http://127.0.0.1:9");
        f_.window->SetConnectionView(1);
        f_.pump([] { return false; }, 50);
        walk_ = std::make_unique<walk::Walk>(*f_.window, f_.scene("telephone", "idle"), rules(),
                                             [this] { return lineStates(); });
        walk_->SetOtherWindows({f_.hidden->ListsForm(), f_.hidden->CallPlannerForm()});
        recording_ = f_.daemon->Options().RecordingSwitch;
        machine_ = f_.daemon->Engine().GetScriptEnabled();
        walk_->Ignore({"PanelDauer"});  // a call's duration runs by itself
        for (const Call call : {Call::Idle, Call::Connected, Call::Ringing}) {
            call_ = call;
            establish();
            // Each layout is looked at; a control is clicked in the first layout that shows
            // it (its handler is the same in every layout; that another control covers it
            // in a layout, the look finds).
            std::set<QString> clicked;
            for (const int mode : kModes) {
                mode_ = mode;
                f_.window->SetDisplayMode(mode);
                walk_->WaitUntilStill();  // the window takes the layout's size
                walk_->Current().state = callName() + "-mode" + std::to_string(mode);
                for (const Control& control : walk_->Look()) {
                    // A button that opens a window opens it whatever the call: it is clicked
                    // while idle.
                    const bool opensWindow = control.widget != nullptr &&
                                             control.widget->property("OpensWindow").toBool();
                    if (control.kind != Control::Kind::Action &&
                        (call == Call::Idle || !opensWindow) &&
                        clicked.insert(control.name).second) {
                        activate(control);
                    }
                }
            }
            // The menus are the same in every layout: their items are clicked in the
            // standard one (with a call, the telephone menu's).
            mode_ = 0;
            f_.window->SetDisplayMode(0);
            walk_->Current().state = callName() + "-menus";
            for (const Control& control : walk::ControlsOf(*f_.window)) {
                if (control.kind == Control::Kind::Action &&
                    (call == Call::Idle || inTelephoneMenu(control))) {
                    activate(control);
                }
            }
        }
        hangUpAll();
        walk_->ExpectEveryKnownFaultSeen();
    }

  private:
    static constexpr int kModes[] = {0, 1, 2, 4, 5, 6};  // 3 is shown as 0

    std::string callName() const {
        return call_ == Call::Idle ? "idle" : call_ == Call::Connected ? "call" : "ringing";
    }
    std::uint8_t stateOf(int slot) const { return f_.stateOf(slot); }
    std::string lineStates() const {
        return f_.linesText() + " slot " + std::to_string(f_.window->GetSelectedSlot()) +
               " machine " + std::to_string(f_.daemon->Engine().GetScriptEnabled()) +
               " recording " + std::to_string(f_.daemon->Options().RecordingSwitch) + " " +
               f_.listCounts() + (f_.window->isMinimized() ? " minimised" : "");
    }
    bool anyCall() const { return f_.anyCall(); }
    // The walk's state has come about: the engine waits for no answer of the network, the
    // panels' lines are as the state needs them (a call being dialled is no idle line), and
    // the window shows the selected line so.
    bool inState() const {
        if (!f_.settled()) {
            return false;
        }
        switch (call_) {
            case Call::Idle:
                return !anyCall() && f_.window->LineIdle();
            case Call::Connected:
                return stateOf(1) == kLineConnected && !f_.busy(2) && !f_.window->LineIdle();
            case Call::Ringing:
                return f_.button("BtnAccept")->isVisible() && !f_.busy(2);
        }
        return false;
    }
    void hangUpAll() { f_.hangUpAll(); }
    // Brings the line to the walk's state: idle, a call to the echo party connected, or the
    // caller "anna" ringing.
    void establish() {
        if (inState()) {
            // A call a step dialled may have ended by itself (a busy party), leaving an offer.
            f_.settleCallbackOffers();
            return;
        }
        hangUpAll();
        f_.window->SelectLineSlot(1, false);
        if (call_ == Call::Connected) {
            f_.window->NumberBox()->setEditText("100");
            std::uint32_t line = f_.window->GetActiveLineEntry();
            f_.daemon->Engine().Dial(line, "100");
            ASSERT_TRUE(f_.pump([&] { return stateOf(1) == kLineConnected; }, 15000))
                << lineStates();
        } else if (call_ == Call::Ringing) {
            f_.simOk("call anna");
            ASSERT_TRUE(f_.pump([&] { return f_.button("BtnAccept")->isVisible(); }, 15000))
                << lineStates();
        }
        f_.window->NumberBox()->setEditText(QString());
        // A loaded machine may keep the network's last answers a while.
        ASSERT_TRUE(walk::Walk::Pump([&] { return inState(); }, 15000))
            << "the " << callName() << " state does not come about: " << lineStates();
        if (walk_ != nullptr) {
            walk_->WaitUntilStill();  // the display follows the last notices
        }
    }
    // What an activation changed goes back: windows it showed, the language, the layout,
    // the view, the chosen line, the switches, the number, and the call.
    void restore() {
        // What the click asked of the network (a call, a digit, a hold) is answered first: a
        // call dialled is still idle by its state until the network confirms it, and what
        // the window shows next follows the answer.
        walk::Walk::Pump([&] { return f_.settled(); }, 15000);
        f_.hideOtherWindows(f_.window);
        // Each step only where the click changed something: every change costs the window a
        // new display.
        bool changed = false;
        const char* language = language_ == walk::TextLanguage::English ? "English" : "Default";
        if (f_.localize.GetLanguage() != language) {
            f_.localize.SetLanguage(language);
            changed = true;
        }
        if (f_.window->DisplayMode != mode_) {
            f_.window->SetDisplayMode(mode_);
            changed = true;
        }
        if (f_.window->ConnectionView != 1) {
            f_.window->SetConnectionView(1);
            changed = true;
        }
        if (f_.daemon->Options().RecordingSwitch != recording_) {
            f_.daemon->Options().RecordingSwitch = recording_;
            f_.window->ApplyRecordingSwitch();
            changed = true;
        }
        if (f_.daemon->Engine().GetScriptEnabled() != machine_) {
            f_.daemon->Engine().SetScriptEnabled(machine_);
            f_.window->UpdateAnsweringMachineMenu();
            changed = true;
        }
        if (!inState()) {
            establish();
            changed = true;
        }
        if (f_.window->GetSelectedSlot() != 1) {
            f_.window->SelectLineSlot(1, false);
            changed = true;
        }
        if (f_.window->isMinimized() || !f_.window->isVisible()) {  // the minimise button
            f_.window->showNormal();
            changed = true;
        }
        if (!f_.window->NumberBox()->currentText().isEmpty()) {
            f_.window->NumberBox()->setEditText(QString());
        }
        if (changed) {
            f_.window->UpdateDisplay(f_.window->GetActiveLineEntry());
        }
        walk::Walk::Settle();
    }

    // Whether the whole name (the key's hint) does not fit its key even at the smallest size.
    bool nameTooLongForKey(const QString& key) const {
        const auto* button = f_.window->findChild<TXPPushButton*>(key);
        if (button == nullptr || button->toolTip().isEmpty()) {
            return false;
        }
        QFont smallest = button->Look().font;
        smallest.setPointSizeF(kSmallestFittedPointSize);
        return !TextFits(smallest, button->toolTip(), button->CaptionRoom(),
                         Qt::AlignCenter | Qt::TextSingleLine);
    }

    // The speed-dial index of a key or item: BtnKw1..30, miKW0..9, miKWShift0..9, miKWAlt0..9.
    static int speedDialIndex(const QString& name) {
        const QString digits =
            name.right(name.size() - (name.lastIndexOf(QRegularExpression("[^0-9]")) + 1));
        if (digits.isEmpty()) {
            return -1;
        }
        const int number = digits.toInt();
        if (name.startsWith("BtnKw")) {
            return number - 1;
        }
        return number + (name.startsWith("miKWShift") ? 10 : name.startsWith("miKWAlt") ? 20 : 0);
    }

    static bool inTelephoneMenu(const Control& control) {
        for (QObject* object : control.action->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(object);
                menu && menu->objectName() == "miTelefon" &&
                menu->actions().contains(control.action)) {
                return true;
            }
        }
        return false;
    }

    void activate(const Control& control) {
        if (!control.Enabled() || notActivated(control.name)) {
            return;
        }
        const QString name = control.name;
        // The dial button and its items dial what the user typed; the clear key clears it.
        if (call_ == Call::Idle && (name == "BtnDial" || name == "miDial")) {
            f_.window->NumberBox()->setEditText("200");
        }
        if (call_ == Call::Idle && name == "BtnKeyClear") {
            f_.window->NumberBox()->setEditText("12");
        }
        walk_->ActivateAndCheck(control,
                                [&](const Outcome& outcome) { return expected(control, outcome); });
        restore();
    }

    // Controls the walk leaves alone, each with its reason.
    static bool notActivated(const QString& name) {
        static const char* const kLeft[] = {
            // Ends the program; the hidden form's tests quit through it.
            "miBeenden",
        };
        for (const char* left : kLeft) {
            if (name == left) {
                return true;
            }
        }
        return false;
    }

    // What a control must do, beyond doing something.
    std::string expected(const Control& control, const Outcome& outcome) const {
        const QString name = control.name;
        struct Page {
            const char* control;
            ListsPage page;
        };
        static const Page kPages[] = {
            {"BtnPhoneBook", ListsPage::Adr},
            {"miPhoneBook", ListsPage::Adr},
            {"BtnJournal", ListsPage::Journal},
            {"miJournal", ListsPage::Journal},
            {"BtnMWI", ListsPage::Journal},
            {"BtnAB", ListsPage::VoiceBox},
            {"miAnrufbeantworter", ListsPage::VoiceBox},
            {"BtnAws", ListsPage::Aws},
            {"miAws", ListsPage::Aws},
            {"BtnCD", ListsPage::CD},
            {"miCD", ListsPage::CD},
            {"miMWI", ListsPage::MWI},
        };
        for (const Page& page : kPages) {
            if (name == page.control) {
                TfrmLists* lists = f_.hidden->ListsForm();
                if (!outcome.Opens("TfrmLists")) {
                    return "the lists window does not open";
                }
                if (lists->ActivePage() != page.page) {
                    return "the lists window opens on page " +
                           std::to_string(static_cast<int>(lists->ActivePage())) + ", not " +
                           std::to_string(static_cast<int>(page.page));
                }
                return {};
            }
        }
        struct Opens {
            const char* control;
            const char* opens;
        };
        static const Opens kOpens[] = {
            {"BtnPreferences", "TfrmOptionen"},
            {"miEinstellungen", "TfrmOptionen"},
            {"BtnMSNExtended", "PopupMenuMSNExtended"},
            {"miCallPlanner", "TfrmCallPlanner"},
            {"miAbout", "TfrmSplash"},
            {"miCheckForUpdate", "TfrmCheckUpdate"},
        };
        for (const Opens& opens : kOpens) {
            if (name == opens.control && !outcome.Opens(opens.opens)) {
                return std::string("it does not open ") + opens.opens;
            }
        }
        if (name.startsWith("miOnline") && outcome.viewers.empty()) {
            return "no page opens in the browser";
        }
        // The keypad: a digit into the number while idle.
        if (name.startsWith("BtnKey") && name.size() == 7 && name[6].isDigit() &&
            call_ == Call::Idle && !f_.window->NumberBox()->currentText().endsWith(name[6])) {
            return "the number does not end with the digit";
        }
        // The line follows the network: its answer may take a moment.
        if ((name == "BtnDial" || name == "miDial") && call_ == Call::Idle &&
            !walk::Walk::Pump([&] { return anyCall(); }, 10000)) {
            return "no call starts";
        }
        if ((name == "BtnHangUp" || name == "miHangUp") &&
            !walk::Walk::Pump([&] { return !anyCall(); }, 10000)) {
            return "the call is not ended";
        }
        for (int mode : kModes) {
            QAction* item = f_.window->displayModeActions.at(static_cast<std::size_t>(mode));
            if (item != nullptr && control.action == item && f_.window->DisplayMode != mode) {
                return "the layout " + std::to_string(mode) + " is not shown";
            }
        }
        return {};
    }

    // Why a control may be disabled, placed or shown as it is at this moment.
    std::vector<Rule> rules() {
        const auto idle = [this] { return call_ == Call::Idle; };
        const auto connected = [this] { return call_ == Call::Connected; };
        const auto ringing = [this] { return call_ == Call::Ringing; };
        const auto notConnected = [this] { return call_ != Call::Connected; };
        return {
            {Aspect::Enabled,
             "no call",
             "nothing to hang up, hold or join while no call is up",
             {"BtnHangUp",     "miHangUp",         "BtnHold",   "miHold",         "BtnRetrieve",
              "miRetrieve",    "BtnSuspend",       "miSuspend", "BtnEnd3Pty",     "miEnd3Pty",
              "BtnBegin3PTY",  "miBegin3Pty",      "BtnECT",    "miECT",          "miRueckfrage",
              "miSendMessage", "miCancelSendFile", "miTape",    "BtnTapeEnabled", "BtnTapeDisabled",
              "miAudioReset"},
             idle},
            {Aspect::Enabled,
             "not connected",
             "hold, a file into the call, recording and the sound card's reset need a connected "
             "call",
             {"BtnHold", "miHold", "BtnRetrieve", "miRetrieve", "BtnSuspend", "miSuspend",
              "miSendMessage", "miCancelSendFile", "miTape", "BtnTapeEnabled", "BtnTapeDisabled",
              "miAudioReset"},
             notConnected},
            {Aspect::Enabled,
             "one call only",
             "a conference, a transfer and the enquiry's toggle need a second call",
             {"BtnBegin3PTY", "miBegin3Pty", "BtnECT", "miECT", "BtnEnd3Pty", "miEnd3Pty",
              "BtnRetrieve", "miRetrieve"},
             connected},
            {Aspect::Enabled,
             "no file sent",
             "nothing to cancel while no file is sent",
             {"miCancelSendFile", "BtnCancelSendFile"}},
            {Aspect::Enabled,
             "line busy",
             "a line with a call dials no new call: the number box and its keys rest",
             {"BtnDial", "miDial", "miRedial", "JCBNr", "BtnKeyClear", "BtnSuspend", "miSuspend",
              "BtnResume", "miResume"},
             [this] { return call_ != Call::Idle; }},
            {Aspect::Enabled,
             "ringing",
             "a ringing call is answered or rejected first",
             {"BtnHangUp", "miHangUp", "BtnBegin3PTY", "miBegin3Pty", "BtnECT", "miECT",
              "BtnEnd3Pty", "miEnd3Pty"},
             ringing},
            {Aspect::Effect,
             "no call to enquire from",
             "R stays enabled as the enquiry key; while no call is connected it has nothing to "
             "hold",
             {"BtnKeyR", "miRueckfrage"},
             notConnected},
            {Aspect::Effect,
             "a ringing call takes no digits",
             "while a call rings, the keypad's digits and the speed-dial keys' numbers go "
             "nowhere: neither into the number box of the busy line nor to the network as the "
             "caller's or the own number; the call is answered or rejected first",
             {"BtnKey0", "BtnKey1", "BtnKey2", "BtnKey3", "BtnKey4", "BtnKey5", "BtnKey6",
              "BtnKey7", "BtnKey8", "BtnKey9", "BtnKeyStar", "BtnKeyHash", "BtnKw*", "miKW*"},
             ringing},
            {Aspect::Effect,
             "the sound card's reset",
             "resets the sound card's buffers: nothing a user sees",
             {"miAudioReset"}},
            {Aspect::Whole,
             "a name too long for its key",
             "a speed-dial name too long for its key even at the smallest size ends in an "
             "ellipsis, and the whole name is the key's hint",
             {"BtnKw*"},
             {},
             false,
             [this](const QString& key) { return nameTooLongForKey(key); }},
            {Aspect::Enabled,
             "no entry on the key",
             "a speed-dial key without a phone-book entry has nothing to dial",
             {"BtnKw*", "miKW*"},
             {},
             false,
             [this](const QString& key) {
                 const int index = speedDialIndex(key);
                 return index >= 0 && f_.window->SpeedDialEntryId(index) == kNoEntryId;
             }},
            {Aspect::Enabled,
             "no mixer",
             "the sound card's mute buttons and volume bars follow a mixer, and this machine "
             "has none",
             {"BtnWaveIsOn", "BtnWaveIsOff", "BtnMicIsOn", "BtnMicIsOff", "TBWaveVol", "TBMicVol"}},
            {Aspect::Enabled,
             "no sound card in use",
             "the full-duplex test needs a sound card",
             {"miTestFullDuplex"}},
            {Aspect::Enabled,
             "no answering machine call",
             "only a call the answering machine has is taken over",
             {"miPickUpFromAB"}},
            {Aspect::Enabled,
             "own numbers' heading",
             "a heading of the own-number menu",
             {"miMSNUebermitteln", "miMSNNichtUebermittelnCLIR"}},
        };
    }

    WindowWalk& f_;
    walk::TextLanguage language_;
    std::unique_ptr<walk::Walk> walk_;
    Call call_ = Call::Idle;
    int mode_ = 0;
    bool recording_ = false;
    bool machine_ = false;
};

TEST_F(WindowWalk, TelephoneGerman) {
    TelephoneWalker(*this, walk::TextLanguage::German).Run();
}

TEST_F(WindowWalk, TelephoneEnglish) {
    TelephoneWalker(*this, walk::TextLanguage::English).Run();
}

}  // namespace korvane::test
