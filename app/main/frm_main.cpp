// The frame of the telephone window: creation and destruction, the saved place and display
// mode, the two line panels and the close handling.
#include "app/main/frm_main.h"

#include <QAction>
#include <QCloseEvent>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/web_links.h"
#include "controls/drop_target.h"
#include "controls/fit_menu_bar.h"
#include "controls/led.h"
#include "controls/mixer_track_bar.h"
#include "controls/qt_text.h"
#include "controls/theme_manager.h"
#include "daemon/links/tsp_client.h"
#include "daemon/settings_values.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/jdb_listener.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

constexpr std::uint32_t MSG_ACTIVE_CALLS = 44172;
constexpr std::uint32_t MSG_TAPI_CLIENTS = 44176;

}  // namespace

TfrmMain::TfrmMain(platform::MessageLoop& loop, TISDNDaemon& daemon, TLocalize& localize,
                   QWidget* parent)
    : QMainWindow(parent),
      loop_(loop),
      daemon_(daemon),
      localize_(localize),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmMain") {
    DebugWrite("Main:Beg");
    setObjectName("TfrmMain");
    buildControls();
    buildMenus();
    layout_.PixelsPerInch = logicalDpiX();
    layout_.SaveDesignLayout(*ClientArea);
    TEZRegistry& store = daemon_.SettingsStore();
    store.SetSubKey("");  // paths address the settings root
    LoadColorSchemes();
    DebugWrite("Main:Bmp");
    move(ReadSettingInt(store, "Windows\\MainWndLeft", 80),
         ReadSettingInt(store, "Windows\\MainWndTop", 80));
    // Without a stored display mode the older switch of the extended window decides.
    int mode = 0;
    if (store.ValueExists("Windows", "DisplayMode")) {
        mode = ReadSettingIntInRange(store, "Windows\\DisplayMode", 0, 6, 0);
    } else if (ReadSettingBool(store, "Windows\\EnhancedMainWnd", false)) {
        mode = 2;
    }
    SetDisplayMode(mode);
    SetConnectionView(ReadSettingIntInRange(store, "Windows\\ConnectionDisplay", 1, 2, 1));
    SetOnlineServer(toQString(ReadSettingText(store, "Online\\Server", "")));
    listenToTables();
    UpdateAnsweringMachineMenu();
    connect(&TimerHookStateSave, &QTimer::timeout, this, [this] { TimerHookStateSaveTimer(); });
    SnapTimer.setSingleShot(true);
    connect(&SnapTimer, &QTimer::timeout, this, [this] { SnapTimerTimer(); });
    UpdateMwi(false);
    displayModeActions[1]->setEnabled(!IsNonStandardDpi(layout_.PixelsPerInch));
    target_.registerWithLanguage(localize_);
    target_.registerWithDaemon(daemon_);
    DebugWrite("Main:End");
}

TfrmMain::~TfrmMain() {
    target_.unregister();
    DebugWrite("MainD:Beg");
    // The mixer outlives the window: it lets go of the volume bars first.
    if (TKVSoundHandler* sound = daemon_.SoundHandler()) {
        TAdvancedWaveMixer& mixer = sound->Mixer();
        if (mixer.WaveVolume == TBWaveVol) {
            mixer.WaveVolume = nullptr;
        }
        if (mixer.MicrophoneVolume == TBMicVol) {
            mixer.MicrophoneVolume = nullptr;
        }
    }
    if (themeManager_ != nullptr) {
        themeManager_->UpdateControl(this, false);
    }
    // A store that cannot take them is reported, never thrown out of the destructor.
    daemon_.WriteSettings(TSettingsWrite::WindowSettings, [this](TEZRegistry& store) {
        store.SetSubKey("");
        store.WriteAtOnce([&] {
            store.WriteValue("Windows\\MainWndLeft", Variant(static_cast<std::int32_t>(x())));
            store.WriteValue("Windows\\MainWndTop", Variant(static_cast<std::int32_t>(y())));
            store.WriteValue("Windows\\DisplayMode",
                             Variant(static_cast<std::int32_t>(DisplayMode)));
            store.WriteValue("Windows\\ConnectionDisplay",
                             Variant(static_cast<std::int32_t>(ConnectionView)));
        });
    });
    DebugWrite("MainD:Reg");
    DebugWrite("MainD:End");
}

QString TfrmMain::Text(std::uint32_t id) const {
    return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id));
}

void TfrmMain::modalLoop(bool running) {
    if (OnModalLoop) {
        OnModalLoop(running);
    }
}

// The phone book's changes rebuild the speed-dial keys; a recording in the call journal,
// new or heard, changes the waiting messages.
void TfrmMain::listenToTables() {
    phoneBookListener_ = std::make_unique<TJDBListener>();
    phoneBookListener_->OnDbChange = [this](TJDBListener&) { UpdateSpeedDialKeys(); };
    phoneBookListener_->SetJTableName("KVTelDbPhonebook");
    journalListener_ = std::make_unique<TJDBListener>();
    journalListener_->OnDbChange = [this](TJDBListener& sender) {
        // A new message, or one marked heard: any entry with a recording may change the count.
        const auto* call = dynamic_cast<const TJISDNCallLogData*>(sender.LastChangedRecord());
        if (sender.LastChangedRecord() == nullptr || (call != nullptr && !call->Message.empty())) {
            UpdateMwi(false);
        }
    };
    journalListener_->SetJTableName("KVDbCallLog");
}

// --- display modes -------------------------------------------------------------------------

void TfrmMain::SetDisplayMode(int mode) {
    DisplayMode = layout_.ApplyLayout(*ClientArea, mode);
    CheckDisplayModeItems();
    FitWindowToClient();
    rebuildCaption();
    UpdateDisplay(GetActiveLineEntry());
}

void TfrmMain::FitWindowToClient() {
    // The window takes the client's width first, and the menu bar the font of that width:
    // the bar's height, which follows its font and its captions, is part of the window's, so
    // that no row of the layout is cut at the bottom.
    setFixedWidth(ClientArea->width());
    if (auto* bar = dynamic_cast<TFitMenuBar*>(menuBar())) {
        bar->resize(ClientArea->width(), bar->height());
        bar->Fit();
    }
    layout()->invalidate();  // the window's layout asks the bar for its height again
    setFixedSize(sizeHint());
}

void TfrmMain::CheckDisplayModeItems() {
    const bool extended = DisplayMode == 2 || DisplayMode == 5 || DisplayMode == 6;
    // The checked item is unchecked first: a group of radio items may then have none
    // checked, as the submenu has outside the extended layouts.
    for (QAction* item : displayModeActions) {
        if (item != nullptr && item->isChecked()) {
            item->setChecked(false);
        }
    }
    miDisplayErweitert->setChecked(extended);
    if (QAction* item = displayModeActions.at(static_cast<std::size_t>(DisplayMode))) {
        item->setChecked(true);
    }
}

// --- line panels ---------------------------------------------------------------------------

int TfrmMain::SlotOfLine(std::uint32_t line) const {
    if (line != 0 && line == SlotLines[0]) {
        return 1;
    }
    if (line != 0 && line == SlotLines[1]) {
        return 2;
    }
    return 0;
}

std::uint32_t TfrmMain::GetActiveLineEntry() const {
    return SlotLines.at(SelectedSlot == 2 ? 1 : 0);
}

std::uint32_t TfrmMain::GetOtherLine() const {
    return SlotLines.at(GetOtherSlot() - 1);
}

void TfrmMain::TakeCallLines() {
    TDaemonEngine& engine = daemon_.Engine();
    SlotLines = {engine.GetCallLine(1), engine.GetCallLine(2)};
}

void TfrmMain::SelectLineSlot(int slot, bool toggleCalls) {
    // A panel number from outside is kept within the two panels.
    slot = slot == 2 ? 2 : 1;
    if (slot == SelectedSlot && miShowLine1->isChecked() != miShowLine2->isChecked()) {
        return;
    }
    SelectedSlot = slot;
    miShowLine1->setChecked(slot == 1);
    miShowLine2->setChecked(slot == 2);
    if (TKVSoundHandler* sound = daemon_.SoundHandler()) {
        sound->SetActiveLine(static_cast<std::uint32_t>(slot));  // the sound card follows
    }
    if (ConnectionView == 2 && ListBoxConnections->currentRow() != slot - 1) {
        ListBoxConnections->setCurrentRow(slot - 1);
    }
    TDaemonEngine& engine = daemon_.Engine();
    const std::uint32_t line = GetActiveLineEntry();
    const std::uint32_t other = GetOtherLine();
    if (toggleCalls && line != 0 && other != 0 && daemon_.Options().AutoHold) {
        if (possible([&] { return engine.Makeln(line, other); })) {
            engine.Makeln(line, other);
        } else {
            if (possible([&] { return engine.Hold(other); })) {
                engine.Hold(other);
            }
            if (possible([&] { return engine.Retrieve(line); })) {
                engine.Retrieve(line);
            }
        }
    }
    // Selecting a waiting call's panel holds the call under way and answers it, when asked to.
    if (line != 0 && other != 0 && daemon_.Options().AutoHoldAndAnswer &&
        possible([&] { return engine.AutoHoldAndAnswerCall(line, other); })) {
        engine.AutoHoldAndAnswerCall(line, other);
    }
    UpdateDisplay(line);
}

// --- closing -------------------------------------------------------------------------------

bool TfrmMain::anyCallBusy() const {
    // Every call line counts, not only the two the panels show: the answering machine's or
    // a third call may be on another.
    TDaemonEngine& engine = daemon_.Engine();
    for (std::uint32_t line = 1; line <= engine.LineCount(); ++line) {
        if (engine.IsValidLine(line) && engine.GetLineState(line) != kLineIdle) {
            return true;
        }
    }
    return false;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    const bool xMinimize =
        ReadSettingBool(daemon_.SettingsStore(), "Windows\\XButtonMinimize", false);
    if (xMinimize && !QuitRequested) {
        hide();
        event->ignore();
        return;
    }
    DebugWrite("Main:FCQQuery");
    if (!QuitWithoutConfirm && anyCallBusy() &&
        RunModal([&] {
            return QMessageBox::warning(this, windowTitle(), Text(MSG_ACTIVE_CALLS),
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        }) != QMessageBox::Yes) {
        QuitRequested = false;
        event->ignore();
        return;
    }
    DebugWrite("Main:FCQQueryMid");
    // Programs that dial through the telephony provider would fail while the program is
    // gone.
    if (!QuitWithoutConfirm && daemon_.TspOption && daemon_.TspClient().IsConnected() &&
        RunModal([&] {
            return QMessageBox::warning(this, windowTitle(), Text(MSG_TAPI_CLIENTS),
                                        QMessageBox::Yes | QMessageBox::No);
        }) != QMessageBox::Yes) {
        QuitRequested = false;
        event->ignore();
        return;
    }
    DebugWrite("Main:FCQQueryEnd");
    DebugWrite("Main:ClIP");
    event->accept();
    if (OnQuit) {
        OnQuit();
    }
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        // After the state change has ended: the tray icon's restore shows it again.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) {
                hide();
            }
        });
    }
}

}  // namespace korvane
