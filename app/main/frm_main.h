// TfrmMain: the visible telephone window. Its number display, the number box JCBNr, the
// keypad, the speed-dial keys, the own-number (MSN) and CLIR choice and the call-control
// buttons; every action runs through ExecuteCommand with its command number on the line of
// the selected line panel. UpdateDisplay enables each button exactly when the CAPI engine,
// asked in its query mode, says the operation is possible.
//
// One class, one subject per source file:
//   frm_main.cpp             the frame: creation, line panels, close handling
//   frm_main_controls.cpp    the designed form: controls and menus built in code
//   frm_main_captions.cpp    the caption block of the window's localizer
//   frm_main_background.cpp  the painted background and the colour schemes
//   frm_main_commands.cpp    the command dispatcher, keyboard and number entry
//   frm_main_number_box.cpp  the number box's list: the daemon's recent calls, newest first
//   frm_main_clear_key.cpp   the clear key, which empties the number while held
//   frm_main_speed_dial.cpp  the 30 speed-dial keys
//   frm_main_msn.cpp         the own-number and CLIR popup
//   frm_main_display.cpp     the display: the selected panel's call, kind by kind
//   frm_main_connection_list.cpp  the connection list of both panels (connection_list_box.h)
//   frm_main_messages.cpp    the daemon's messages, the handset keys, the language switch
//   frm_main_mwi.cpp         message waiting
//   frm_main_activation.cpp  the CAPI engine's activation: supplementary services, views
//   frm_main_zoom.cpp        the zoom after activation; layouts stay while zoomed
//   frm_main_terminal.cpp    the terminal restrictions (the user-interface lock)
//   frm_main_hook_state.cpp  the handset hook state for the daemon's hook log
//   frm_main_snap.cpp        snapping to the work area's edges (snap_to_work_area.h)
//   frm_main_session.cpp     the end of the desktop session
//   frm_main_take_over.cpp   taking a call over from the answering machine
//   frm_main_button_scheme.cpp  the panel scheme's look of every button
//   frm_main_audio_menu.cpp  the audio reset and the full-duplex test
//   frm_main_online.cpp      the trace file and the maker's web pages in the help menu
//   frm_main_help.cpp        the window's help context and the help contents item
//   frm_main_lists.cpp       the buttons and items that open the lists window's pages
//   frm_main_audio.cpp       the sound card's mute buttons and volume bars (the mixer)
//   frm_main_recording.cpp   recording calls: the record switch, tape buttons, folder
//   frm_main_send_file.cpp   sending a wave file into the call, its progress and cancel
//   frm_main_answering_machine.cpp  the answering machine's switch and its mark
//   frm_main_options.cpp     the options dialog and the update check
//   frm_main_planner.cpp     the view menu's item that opens the call planner (F4)
//   frm_main_layout.h        the layouts per display mode (a unit of its own)
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/lists/lists_pages.h"
#include "app/main/connection_list_box.h"
#include "app/main/frm_main_layout.h"
#include "controls/bkgnd_info.h"
#include "controls/listviews/jdb_combo_box.h"
#include "controls/window_target.h"
#include "controls/xp_push_button.h"
#include "daemon/isdn_daemon.h"
#include "foundation/localize.h"
#include "foundation/records/row_info.h"

class QAction;
class QComboBox;
class QFrame;
class QMenu;
class QTimer;

namespace korvane {

class TDropFileTarget;
class TJDBListener;
class TLed;
class TMixerTrackBarWidget;
class TThemeManager;

// Command numbers of TfrmMain::ExecuteCommand.
enum MainCommand : std::uint8_t {
    cmdNone = 0,
    cmdDigit0 = 1,  // 2..10 the digits 1..9
    cmdStar = 11,
    cmdHash = 12,
    cmdDial = 13,
    cmdHangUp = 14,
    cmdAccept = 15,
    cmdPickUpFromAB = 16,
    cmdEnquiry = 17,
    cmdReject = 18,
    cmdHold = 19,
    cmdRetrieve = 20,
    cmdSuspend = 21,
    cmdResume = 22,
    cmdBegin3Pty = 23,
    cmdEnd3Pty = 24,
    cmdECT = 25,
    cmdRedial = 26,
    cmdClear = 27,
};
inline constexpr int kCommandCount = 28;
inline constexpr int kSpeedDialKeys = 30;
// A speed-dial item or MSN item that stands for no record ("other number").
inline constexpr std::int32_t kNoEntryId = 0x0FFFFFFF;
// The message the window sends itself when the colour schemes changed.
inline constexpr std::uint32_t WM_MAIN_BACKGROUNDCHANGED = 0x385B;

// Handset flags of WM_DAEMON_HANDSETDIGITS (top byte of wParam).
inline constexpr int kHandsetOffHook = 0;  // accept a ringing call, or dial
inline constexpr int kHandsetOnHook = 1;   // reject a ringing call, or hang up

// The look of the window's buttons in a panel colour scheme.
XPButtonScheme ButtonSchemeOf(const TCustomBkgndInfoPanel& panel);

// The caption of an own number: "%s" / "%s (CLIR)" with the number, the name (asButton) or
// "number (name)"; an empty own number is "<Keine>" ("<Empty>" in English).
std::string FormatMsnCaption(const std::string& number, const std::string& name, bool clir,
                             bool asButton, bool english);

class TfrmMain : public QMainWindow {
  public:
    TfrmMain(platform::MessageLoop& loop, TISDNDaemon& daemon, TLocalize& localize,
             QWidget* parent = nullptr);
    ~TfrmMain() override;

    // --- line panels ---
    std::array<std::uint32_t, 2> SlotLines{0, 0};
    int SelectedSlot = 1;
    int SlotOfLine(std::uint32_t line) const;
    int GetSelectedSlot() const { return SelectedSlot; }
    std::uint32_t GetActiveLineEntry() const;
    int GetOtherSlot() const { return SelectedSlot == 1 ? 2 : 1; }
    std::uint32_t GetOtherLine() const;
    // Selects panel `slot` (1 or 2; anything else selects panel 1).
    void SelectLineSlot(int slot, bool toggleCalls);
    // The panels take the engine's first two call lines. The engine has its lines only while
    // registered: a start without CAPI takes them when the CAPI comes.
    void TakeCallLines();

    // --- commands and number entry ---
    void ExecuteCommand(int command);
    // The command of a key press (0 for none).
    int KeyToCommand(int key, Qt::KeyboardModifiers modifiers) const;
    QPushButton* CommandButton(int command) const { return commandButtons_.at(command); }
    QComboBox* NumberBox() const { return JCBNr; }
    // Holding the clear key empties the number: the timer that the key's press starts.
    QTimer* TimerBtnKeyClear = nullptr;
    void TimerBtnKeyClearTimer();
    // Shows the clipboard-number dialog; on OK its text becomes the number.
    void NumberFromClipboard();

    // --- speed dial ---
    // Every key and menu item takes the phone-book entry assigned to it, or none.
    void UpdateSpeedDialKeys();
    // Dials the entry of speed-dial item `index` (0..29); other indices do nothing.
    void miKurzwahlItemClick(int index);
    // The click of a speed-dial button: the item of the button's index is clicked.
    void miKurzwahlClick(int buttonTag);
    // The record id that speed-dial item `index` carries (kNoEntryId when none).
    std::int32_t SpeedDialEntryId(int index) const;
    QAction* SpeedDialItem(int index) const { return speedDialItems_.at(index); }
    QPushButton* SpeedDialButton(int index) const { return speedDialButtons_.at(index); }

    // --- own number and CLIR ---
    void BuildMsnMenu();
    void SelectMsn(std::int32_t id, bool noMsn, bool clir);
    void UpdateMsnButton();
    QMenu* MsnMenu() const { return PopupMenuMSNExtended; }

    // --- display ---
    void UpdateDisplay(std::uint32_t line);
    int ConnectionView = 1;
    void SetConnectionView(int view);
    // The click on a row of the connection list (row 0 panel 1, row 1 panel 2).
    void ListBoxConnectionsClick(int row);
    // What a row of the connection list shows of panel `slot`'s line, and how the rows look.
    TConnectionRow ConnectionRow(int slot) const;
    TConnectionRowLook ConnectionRowLook() const;
    // Set while the displayed line is invalid or idle, and while a timed text is shown.
    bool LineIdle() const { return lineIdle_; }
    bool TimedMessageShown() const { return timedMessageShown_; }

    // --- display modes (0..6; 3 is shown as 0) ---
    int DisplayMode = 0;
    void SetDisplayMode(int mode);
    // Sizes the window to its client area and the menu bar above it, at the bar's present
    // font and captions.
    void FitWindowToClient();
    // Checks the View menu's radio items of DisplayMode: its item, and Extended for the
    // extended layouts.
    void CheckDisplayModeItems();
    TMainWindowLayout& Layout() { return layout_; }

    // The click of a display-mode item: while the window is zoomed the layout stays and an
    // information says why; the terminal restrictions are applied again in any case.
    void mDisplayModeClick(int mode);

    // --- activation of the CAPI engine (WM_DAEMON_ACTIVESTATE) ---
    void CapiStateChanged(bool active, int state);
    // Marks the buttons of hold and retrieve, park and unpark, conference and transfer as
    // supported or not by the default controller.
    void ShowSupplementaryServices();
    // --- zoom, once after activation ("Windows\MainWndZoom" 1 by a factor, 2 to fit) ---
    bool Zoomed() const { return zoomed_; }
    // Scales the window and its controls by `percent`, kept within 100..500.
    void ZoomBy(int percent);
    // Scales the window to the largest size that fits into its screen's work area.
    void ZoomToWorkArea();
    // The largest factor at which the window still fits into its screen's work area.
    int WorkAreaZoomPercent() const;

    // --- the lists window (frm_main_lists.cpp) ---
    // The buttons and view items of the lists window's pages open them through `open`.
    void SetListsOpener(std::function<void(ListsPage)> open);
    // --- the call planner (frm_main_planner.cpp) ---
    // "Anruf-&Planer" (F4) brings the call planner to the front through `open`.
    void SetCallPlannerOpener(std::function<void()> open);

    // --- terminal restrictions (the user-interface lock of the daemon's options) ---
    void ApplyTerminalRestrictions();
    // False while the lock hides the mailbox button (with the journal).
    bool MwiButtonAllowed() const;

    // --- hook state for the daemon's hook log ---
    // 2 (off the hook) while a panel's line is busy with an outgoing call or with an
    // incoming call that no longer rings; otherwise 1 (on the hook).
    int CurrentHookState() const;
    // Tells the daemon a changed hook state.
    void ApplyHookStateRule();
    int LastHookState() const { return hookState_; }
    // 250 ms while the daemon's hook log is on and the engine is active.
    QTimer TimerHookStateSave;
    void TimerHookStateSaveTimer();

    // --- taking a call over from the answering machine ---
    // True while the machine's script runs on the line and the call is connected.
    bool CanTakeOverFromAB(std::uint32_t line) const;
    void TakeOverFromAB(std::uint32_t line);

    // --- audio items of the telephone menu (WM_DAEMON_SOUNDLINE) ---
    // Reset while the sound card is started (`deviceState` above 0); the full-duplex test
    // while no call holds the card.
    void SoundLineChanged(std::int64_t deviceState);
    // Resets the card's buffers and stops the active line's B-channel stream.
    void AudioReset();
    // Asks, then tests the card: the test's result (0 not ready, 1 half, 2 full duplex), or
    // -1 when nothing was tested.
    int TestFullDuplex();
    QAction* miAudioReset = nullptr;
    QAction* miTestFullDuplex = nullptr;

    // --- the sound card's controls (frm_main_audio.cpp) ---
    // The mute buttons and volume bars for the sound card, the speech processor's button
    // for any other device (after the options dialog and on WM_DAEMON_AUDIODEVICES).
    void UpdateAudioControls();
    // Hands the volume bars to the sound handler's mixer, which shows its volumes on them.
    void ConnectMixer();
    // WM_DAEMON_AUDIODEVICES: the devices (wParam 0) or a mixer control (wParam 1, lParam
    // its index) changed. The daemon announces every mixer change as (0, 0), so the mute
    // buttons follow the mixer in both cases.
    void AudioDevicesChanged(std::int64_t wParam, std::int64_t lParam);
    // The four mute buttons: each sets the mixer's mute switches; the mixer's change notice
    // then swaps the buttons.
    void BtnMixerClick(QPushButton* sender);
    // The speech processor's button opens the options on its page (the window's own options
    // dialog unless a test sets another; without it the button stays disabled).
    std::function<void()> OnSpeechProcessorOptions;

    // --- recording calls (frm_main_recording.cpp) ---
    // The tape buttons and miTape: invert the record switch and apply it to the active line.
    void ToggleRecording();
    // Starts recording the active line's connected call while the switch is on, stops it
    // while it is off (also on WM_DAEMON_ONESHOTRESET and after the options dialog).
    void ApplyRecordingSwitch();
    // Opens the recordings folder ("MessageDir") in the desktop's file manager.
    void BtnTapeExplorerClick();

    // --- sending a wave file into the call (frm_main_send_file.cpp) ---
    // Sends `file` into the active line's call; a file that is not a playable wave file is
    // refused with a message and nothing is sent. True when the sending started.
    bool SendWaveFile(const std::string& file);
    // miSendMessage: asks for the file in the open dialog, then sends it.
    void miSendMessageClick();
    // Cancels the file being sent by the call whose progress is shown.
    void CancelSendFile();
    // WM_DAEMON_FILESENT: the progress (1..99 while running; 0 or 100 ended) of a line.
    void FileSendProgress(std::uint32_t line, int percent);
    // Whether a file can be sent on the active line now (set by UpdateDisplay).
    bool CanSendFile = false;
    // The file dialog and the messages of sending ask through these (tests answer them).
    std::function<QString()> AskFileToSend;
    std::function<void(const QString& text)> ShowSendError;

    // --- the answering machine (frm_main_answering_machine.cpp) ---
    // miABOnOff: switches the answering machine; its state message refreshes the menu.
    void miABOnOffClick();
    // miABOnOff's tick and caption, and the "AB aktiv" mark, by the machine's state.
    void UpdateAnsweringMachineMenu();

    // --- button scheme ---
    // Restyles every button of the window from the panel scheme.
    void ApplyButtonScheme();

    // --- messages ---
    void LineDataChanged(std::uint32_t line, std::uint32_t kind);
    // New charging information: only the charges of the selected panel's call change; the
    // rest of the display, and a number being typed, stay as they are.
    void ShowCharges(std::uint32_t line);
    void HandsetKey(std::uint64_t wParam);
    void LanguageChanged();

    // --- message waiting ---
    // Counts the set mailbox entries and the new recordings that still exist; shows them
    // and blinks the LED while there are any, unless told to stop blinking.
    void UpdateMwi(bool stopBlinking);
    int MailboxMessages() const { return mailboxMessages_; }
    int NewRecordings() const { return newRecordings_; }

    // --- background ---
    // The theme manager the window is handed to; its theme changes repaint the window.
    void SetThemeManager(TThemeManager* manager);
    // Re-reads both colour schemes and applies them (after the options dialog).
    void LoadColorSchemes();
    // Applies the panel scheme's background (the background message's work).
    void ApplyBackground();
    const TCustomBkgndInfoDisplay& DisplayScheme() const { return displayScheme_; }
    const TCustomBkgndInfoPanel& PanelScheme() const { return panelScheme_; }
    const QPixmap& BackgroundBitmap() const { return backgroundBitmap_; }

    // Close flags: QuitRequested makes a close end the program; QuitWithoutConfirm skips
    // the question about active calls.
    bool QuitRequested = false;
    bool QuitWithoutConfirm = false;
    // --- the end of the desktop session (frm_main_session.cpp) ---
    // The session asks whether it may end: the window agrees and will ask nothing.
    bool QueryEndSession();
    // The session ends: the window closes for good without asking.
    void EndSession();

    // --- snapping to the work area's edges (frm_main_snap.cpp) ---
    // Runs once the moved window has come to rest.
    QTimer SnapTimer;
    void SnapTimerTimer();
    // Asks the hidden form to end the program once the window has closed for good.
    std::function<void()> OnQuit;
    // Runs a modal dialog or popup; the hidden form learns when such a loop runs, so that
    // an end request waits for it.
    std::function<void(bool running)> OnModalLoop;
    template <typename Run>
    auto RunModal(Run run) {
        struct Scope {
            TfrmMain& form;
            explicit Scope(TfrmMain& f) : form(f) { form.modalLoop(true); }
            ~Scope() { form.modalLoop(false); }
        } scope(*this);
        return run();
    }

    // --- the options dialog and the update check (frm_main_options.cpp) ---
    // Opens the options (mode 0 every page, 1 the speech processor's page) after the master
    // user's password where the lock asks for it; true when it closed with OK.
    bool ShowOptions(int mode);
    // What the window takes over after the options were applied.
    void TakeOverOptions();
    // Repaints the lists window's phone book (its numbers follow the location and the
    // dialling options); set by the hidden form.
    std::function<void()> RepaintPhoneBook;
    // True without a lock's password, else when the user typed it (letter case aside).
    bool MasterUserConfirmed();
    void CheckForUpdate();
    // Switches the hidden form's sending of line states (the options' monitor switch).
    std::function<void(bool)> OnMonitorActive;

    // Localized text of this window's block.
    QString Text(std::uint32_t id) const;
    platform::TargetHandle Handle() const { return target_.handle(); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    // A minimised window goes to the tray (no taskbar button) while the desktop has a
    // tray that brings it back.
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void modalLoop(bool running);
    // The designed form.
    void buildControls();
    void buildNumberBox(QWidget* client);
    void buildKeypad(QWidget* client);
    void buildDisplay(QWidget* client);
    void buildSideButtons(QWidget* client);
    void buildMwiGroup(QWidget* client);
    void setupClearKey();
    void buildMenus();
    void buildPhoneMenu();
    void buildViewMenu();
    void buildSpeedDialMenu();
    void buildMsnMenu();
    void buildHelpMenus();
    void buildOnlineMenu(QMenu* help);
    // The bug report and the speech-quality information: documents of the program folder.
    void buildDocumentItems(QMenu* help);
    void openProgramDocument(const char* name);
    // Opens a document with the desktop's program for it; when there is none, says which
    // document and which kind of program is missing.
    void openDocument(const std::string& fileSystemName);
    void wireHelp(QMenu* help);
    QPushButton* addButton(const char* name, QWidget* parent, QRect place, int command);
    // A button of the sound and recording row: a glyph of the sound set, no caption.
    QPushButton* addGlyphButton(const char* name, QWidget* parent, QRect place, const char* glyph);
    QAction* addAction(QMenu* menu, const char* name, int command, QKeySequence key = {});
    // Captions.
    void applyCaptions();
    void rebuildCaption();
    // Display.
    void refreshTexts(std::uint32_t line);
    // On a panel switch the number box takes `remote`, the new panel's number; false when
    // the panel is the one the box shows already.
    bool showNumberOfPanel(const QString& remote);
    // Puts a call's number into the number box (see numberFromCall_).
    void showCallNumber(const QString& remote);
    // The number box's mouse and focus events: see numberFromCall_.
    void numberBoxEvent(QEvent* event);
    void showTimedMessage(const QString& text);
    void hideTimedMessage();
    // ImgIP shows while the line is idle and no timed text is shown.
    void applyLogoRule();
    void buildConnectionList();
    void bringToFrontOnCall(std::uint32_t line);
    // Commands.
    bool anyCallBusy() const;
    void dial();
    void dialDigit(std::uint32_t line, const std::string& digit);
    void switchLanguage(const std::string& name);
    // The enquiry's "please dial" prompt on a line, and after a language switch in the new
    // language on every line that still shows it.
    void showPleaseDial(std::uint32_t line);
    void translatePleaseDial();
    // Runs `ask` with the engine's query mode on; the mode is cleared whatever happens.
    bool possible(const std::function<bool()>& ask) const;
    // Background painting on the client area.
    bool paintBackground(QWidget* client);
    void applyDisplayScheme();
    void listenToTables();

    platform::MessageLoop& loop_;
    TISDNDaemon& daemon_;
    TLocalize& localize_;
    // The prompt as last put up, in the stored encoding.
    std::string pleaseDialText_;
    TMainWindowLayout layout_;
    TCustomBkgndInfoDisplay displayScheme_;
    TCustomBkgndInfoPanel panelScheme_;
    QPixmap backgroundBitmap_;
    TThemeManager* themeManager_ = nullptr;
    std::array<QPushButton*, kCommandCount> commandButtons_{};
    std::array<QAction*, kCommandCount> commandActions_{};
    std::array<QPushButton*, kSpeedDialKeys> speedDialButtons_{};
    std::array<QAction*, kSpeedDialKeys> speedDialItems_{};
    std::array<TDBRowInfoClass, kSpeedDialKeys> speedDialRows_{};
    std::array<QAction*, 28> msnItems_{};
    // The phone book rebuilds the speed-dial keys; the call journal's new recordings count
    // as waiting messages.
    std::unique_ptr<TJDBListener> phoneBookListener_;
    std::unique_ptr<TJDBListener> journalListener_;
    int mailboxMessages_ = 0;
    int newRecordings_ = 0;
    bool handlingListClick_ = false;
    int numberBoxSlot_ = 0;  // the panel whose number the number box shows
    // The number box shows a call's number that the user has not touched since: the first
    // click selects it whole and a digit of the keypad replaces it, so that typing after a
    // call starts a new number.
    bool numberFromCall_ = false;
    bool selectNumberOnRelease_ = false;
    bool lineIdle_ = true;
    bool timedMessageShown_ = false;
    bool zoomed_ = false;
    int zoomPercent_ = 100;
    int hookState_ = 0;  // unknown until the rule first runs
    // Menus of the window disabled by the terminal restrictions, each with the enabled state
    // its items had, which they get back when the menu is unlocked.
    struct LockedMenu {
        QMenu* menu;
        std::vector<std::pair<QAction*, bool>> items;
    };
    std::vector<LockedMenu> lockedMenus_;
    void keepLockedMenusDisabled();
    void zoomWindow(int percent);
    void buildListMenuItems(QMenu* view);
    std::function<void(ListsPage)> openLists_;
    void buildOptionsItems(QMenu* language, QMenu* help);
    std::function<void()> openCallPlanner_;
    void buildAudioMenuItems(QMenu* phone);
    // The row below the keypad: mute buttons, volume bars, the speech processor's button,
    // the tape buttons and the recordings folder.
    void buildAudioRow(QWidget* client);
    void buildRecordingItems(QMenu* phone);
    void buildSendFileControls(QWidget* client, QMenu* phone);
    void buildAnsweringMachineItem(QMenu* view);
    void applyAudioCaptions();
    void applyRecordingCaptions();
    void applySendFileCaptions();
    // UpdateDisplay's part for recording and sending a file on the shown line.
    void updateRecordingCommands(std::uint32_t line);
    void updateSendFileCommands(std::uint32_t line);
    // Shows the progress of the line's send, or the state panels again.
    void showSendProgress(std::uint32_t line);
    // Puts the progress, its label and its cancel button where the view shows them.
    void placeSendProgress();
    bool dropIsWave_ = false;
    // Each line's send progress while a file is sent (1..99; 0: none).
    std::array<int, TISDNDaemon::kLineCount + 1> sendProgress_{};
    // The line whose progress is shown (0: none).
    std::uint32_t progressLine_ = 0;
    std::unique_ptr<TDropFileTarget> dropFileTarget_;

  public:
    // Controls by their design names (the Qt object names are the same).
    QWidget* ClientArea = nullptr;
    QFrame* ImgDisplay = nullptr;
    QLabel* LabStatus = nullptr;
    QLabel* PanelState = nullptr;
    QLabel* LabDuration = nullptr;
    QLabel* PanelDauer = nullptr;
    QLabel* PanelCharges = nullptr;
    QLabel* LabDispTln = nullptr;
    QLabel* LabCalledId = nullptr;
    QLabel* LabMessage = nullptr;
    QLabel* ImgIP = nullptr;
    QLabel* LabLine = nullptr;
    QLabel* LabABAktiv = nullptr;
    QLabel* LabDebugInfo = nullptr;
    QWidget* PanelDisplayList = nullptr;
    TConnectionListBox* ListBoxConnections = nullptr;
    TJDBComboBox* JCBNr = nullptr;
    QPushButton* BtnKeyClear = nullptr;
    QPushButton* BtnMinimizeWindow = nullptr;
    QPushButton* BtnKeyR = nullptr;
    QPushButton* BtnMSNExtended = nullptr;
    QPushButton* BtnMWI = nullptr;
    QLabel* LabMessageIndication = nullptr;
    TLed* LedMWI = nullptr;
    QMenu* PopupMenuMSNExtended = nullptr;
    QMenu* miKurzwahl = nullptr;
    QAction* miShowLine1 = nullptr;
    QAction* miShowLine2 = nullptr;
    QAction* miRedial = nullptr;
    QAction* miLangGerman = nullptr;
    QAction* miLangEnglish = nullptr;
    std::array<QAction*, 7> displayModeActions{};
    QAction* miDisplayErweitert = nullptr;
    QAction* miDisplaySingleCon = nullptr;
    QAction* miDisplayListCon = nullptr;
    QPushButton* BtnWaveIsOn = nullptr;
    QPushButton* BtnWaveIsOff = nullptr;
    QPushButton* BtnMicIsOn = nullptr;
    QPushButton* BtnMicIsOff = nullptr;
    TMixerTrackBarWidget* TBWaveVol = nullptr;
    TMixerTrackBarWidget* TBMicVol = nullptr;
    QPushButton* BtnProfessionalSpeechProcessorOptions = nullptr;
    QPushButton* BtnTapeEnabled = nullptr;
    QPushButton* BtnTapeDisabled = nullptr;
    QPushButton* BtnTapeExplorer = nullptr;
    QAction* miTape = nullptr;
    QAction* miSendMessage = nullptr;
    QAction* miCancelSendFile = nullptr;
    QPushButton* BtnCancelSendFile = nullptr;
    QProgressBar* ProgressGaugeCon1 = nullptr;
    QLabel* LabelProgressCon1 = nullptr;
    QAction* miABOnOff = nullptr;

  private:
    WindowTarget target_;  // last: it goes first, before the controls it updates
};

}  // namespace korvane
