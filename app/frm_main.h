// TfrmMain: the visible telephone window. Its number display, the number box JCBNr, the
// keypad and the call-control buttons; every action runs through ExecuteCommand with its
// command number on the line of the selected line panel. UpdateDisplay enables each button
// exactly when the CAPI engine, asked in its query mode, says the operation is possible.
//
// The window's layout is built in code on the 96-dpi design positions; the display modes
// move, show and hide controls from there (frm_main_layout.h).
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "controls/window_target.h"
#include "daemon/isdn_daemon.h"
#include "foundation/localize.h"

class QAction;
class QComboBox;
class QFrame;
class QMenu;

namespace korvane {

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

    // --- commands and display ---
    void ExecuteCommand(int command);
    void UpdateDisplay(std::uint32_t line);
    QPushButton* CommandButton(int command) const { return commandButtons_.at(command); }
    QComboBox* NumberBox() const { return JCBNr; }

    // --- display modes (0..6; 3 is shown as 0) ---
    int DisplayMode = 0;
    void SetDisplayMode(int mode);
    int ConnectionView = 1;
    void SetConnectionView(int view);

    // Close flags: QuitRequested makes a close end the program; QuitWithoutConfirm skips
    // the question about active calls.
    bool QuitRequested = false;
    bool QuitWithoutConfirm = false;
    // Asks the hidden form to end the program once the window has closed for good.
    std::function<void()> OnQuit;
    // Shows the clipboard-number dialog; on OK its text becomes the number.
    void NumberFromClipboard();

    // Localized text of this window's block.
    QString Text(std::uint32_t id) const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void buildControls();
    void buildMenus();
    QPushButton* addButton(const char* name, QWidget* parent, QRect place, int command);
    QAction* addAction(QMenu* menu, const char* name, int command, QKeySequence key = {});
    void applyCaptions();
    void refreshTexts(std::uint32_t line);
    void refreshConnectionList();
    bool anyCallBusy() const;
    void dial();
    void dialDigit(std::uint32_t line, const std::string& digit);
    void switchLanguage(const std::string& name);
    void rebuildCaption();
    // Runs `ask` with the engine's query mode on; the mode is cleared whatever happens.
    bool possible(const std::function<bool()>& ask) const;

    platform::MessageLoop& loop_;
    TISDNDaemon& daemon_;
    TLocalize& localize_;
    std::array<QPushButton*, kCommandCount> commandButtons_{};
    std::array<QAction*, kCommandCount> commandActions_{};
    std::array<QPushButton*, kSpeedDialKeys> speedDialButtons_{};
    std::string timedTextLine_;

  public:
    // Controls by their design names (the Qt object names are the same).
    QFrame* ImgDisplay = nullptr;
    QLabel* LabStatus = nullptr;
    QLabel* PanelState = nullptr;
    QLabel* LabDuration = nullptr;
    QLabel* PanelDauer = nullptr;
    QLabel* PanelCharges = nullptr;
    QLabel* LabDispTln = nullptr;
    QLabel* LabCalledId = nullptr;
    QLabel* LabLine = nullptr;
    QListWidget* ListBoxConnections = nullptr;
    QComboBox* JCBNr = nullptr;
    QPushButton* BtnKeyClear = nullptr;
    QPushButton* BtnKeyR = nullptr;
    QPushButton* BtnMSNExtended = nullptr;
    QAction* miShowLine1 = nullptr;
    QAction* miShowLine2 = nullptr;
    QAction* miRedial = nullptr;
    QAction* miLangGerman = nullptr;
    QAction* miLangEnglish = nullptr;
    std::array<QAction*, 7> displayModeActions{};
    QAction* miDisplaySingleCon = nullptr;
    QAction* miDisplayListCon = nullptr;

  private:
    WindowTarget target_;  // last: it goes first, before the controls it updates
};

}  // namespace korvane
