// TfrmKorvane: the hidden main form. It runs the program's start-up (splash, daemon start,
// the telephone window, the tray icon), relays the daemon's errors and traces, keeps the
// monitor's line-status record, and ends the program when asked. It is never shown.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "app/frm_splash.h"
#include "app/help_wiring.h"
#include "app/lists/frm_lists.h"
#include "app/main/frm_main.h"
#include "app/planner/frm_call_planner.h"
#include "controls/image_list.h"
#include "controls/qt_translation.h"
#include "controls/taskbar_icon.h"
#include "controls/theme_manager.h"
#include "controls/window_target.h"
#include "daemon/isdn_daemon.h"
#include "daemon/links/line_status_record.h"
#include "daemon/links/mailslot.h"
#include "foundation/ez_registry.h"
#include "foundation/records/jdb_listener.h"

namespace korvane {

// What the hidden form writes when it goes: whether the lists window and the call planner
// were shown ("Windows\ListShow", "Windows\CallPlanShow"; each only for a window that exists,
// null for one that does not), for the next start to show them again, and false to
// "ShowStartupScreen" at the settings' root, which nothing reads.
void SaveShownWindows(TEZRegistry& store, const QWidget* lists, const QWidget* planner);

class TfrmKorvane : public QObject {
  public:
    struct Options {
        std::vector<std::string> switches;  // the program's switches, each as it came
        bool showWindows = true;            // false in tests that drive the forms themselves
    };
    TfrmKorvane(platform::MessageLoop& loop, TISDNDaemon& daemon, TLocalize& localize,
                Options options);
    ~TfrmKorvane() override;

    // Runs the start-up; the daemon's start result (0 started, 1 failed, 2 handed over).
    int FormCreate();

    TfrmMain* MainForm() const { return main_.get(); }
    TfrmLists* ListsForm() const { return lists_.get(); }
    TfrmCallPlanner* CallPlannerForm() const { return planner_.get(); }
    TTaskbarIcon* TaskbarIcon() const { return taskbarIcon_.get(); }
    QMenu* PopupMenuTaskbar() const { return popupMenu_.get(); }
    TThemeManager* ThemeManager() const { return themeManager_.get(); }
    bool StartupDone() const { return startupDone_; }
    // Whether an end of the program was asked for and waits for a modal loop or the
    // start-up to end.
    bool EndPending() const { return endRequested_ && !ended_; }
    // The stage the start-up reached (reported by a start-up exception).
    int Progress() const { return progress_; }
    // The text of the daemon's last error message ("[service] text", Windows-1252), which a
    // failed start leaves for the program's own last words on the terminal.
    const std::string& LastError() const { return lastError_; }
    // Whether the tray shows the new-message icon (icon 1) rather than the normal one.
    bool NewMessagesShown() const { return newMessagesShown_; }
    // Shows the tray's new-message icon while a new recording waits, else the normal one.
    void UpdateTrayIcon();
    // Called once the program is to end (the application's loop quits).
    std::function<void()> OnEnd;
    // Shows a daemon's error to the user (caption: the service); by default a warning box
    // over the telephone window while the windows are shown.
    std::function<void(const QString& caption, const QString& text)> ShowError;
    // --- the end of the desktop session (frm_korvane_session.cpp) ---
    // The session manager asks first: the telephone window will then close without asking.
    void QueryEndSession();
    // The session ends (or the program is told to end by a signal): open dialogs are
    // dismissed and the program ends without asking, saving what a normal end saves.
    void EndSession();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void buildTrayMenu();
    void applyCaptions();
    // The daemon and its engine speak the program's language (state texts, messages, the
    // journal's texts, errors).
    void applyDaemonLanguage();
    void restore();
    // Ends the program once no modal loop runs; a request during one, or during the
    // start-up, is recorded and carried out when it ends (never from a nested loop).
    void endProgram();
    // Closes the open popups and modal windows, the topmost first (a dialog as cancelled,
    // also a message box without a cancel button): their loops return, and a recorded end
    // follows from the loop that called them. With `messagesOnly` it stops at the first that
    // is no message box: a message or a question nobody may be there to answer goes, a dialog
    // the user works in stays.
    void closeOpenWindows(bool messagesOnly);
    // The main window runs a modal loop (a dialog or a popup) or has ended one.
    void modalLoop(bool running);
    // Carries out a recorded end once the modal window closes.
    void watchModal(QWidget* modal);
    void step();
    void lineData(std::uint32_t line, std::uint32_t kind);
    void showTrayIcon(int index, const QString& tip);
    // The lists window, made before the telephone window; the tray's items open its pages.
    void createListsForm();
    void connectListsForm();
    // The call planner, made after the lists window; the telephone window's F4, the lists
    // window's "Anruf-&Planer" and the tray's item bring it to the front.
    void createCallPlanner();
    void connectCallPlanner();
    void showCallPlanner();

    platform::MessageLoop& loop_;
    TISDNDaemon& daemon_;
    TLocalize& localize_;
    Options options_;
    std::unique_ptr<TThemeManager> themeManager_;
    std::unique_ptr<TImageList> icons_;
    std::unique_ptr<QMenu> popupMenu_;
    std::unique_ptr<TTaskbarIcon> taskbarIcon_;
    std::unique_ptr<TfrmSplash> splash_;
    std::unique_ptr<TfrmLists> lists_;
    std::unique_ptr<TfrmCallPlanner> planner_;
    std::unique_ptr<TfrmMain> main_;
    std::unique_ptr<TProgramHelp> help_;
    TLineStatusRecord record_{};
    std::unique_ptr<TMailSlotWriter> monitorSlot_;
    std::unique_ptr<TJDBListener> journalListener_;
    bool newMessagesShown_ = false;
    bool monitorActive_ = false;
    bool statusChanged_ = false;
    bool startupDone_ = false;
    bool endRequested_ = false;
    // The session ends: nobody answers a message any more, errors are only traced.
    bool sessionEnding_ = false;
    // The form is being destroyed (the program's end, whatever brought it): errors are only
    // traced; the program says at its very end what it could not save.
    bool destroying_ = false;
    bool ended_ = false;
    int modalLoops_ = 0;
    QPointer<QWidget> watchedModal_;
    int progress_ = 0;
    std::string lastError_;
    // Qt's own texts (standard buttons, file dialogs) follow the program's language.
    QtTranslation qtTexts_;
    WindowTarget target_;
};

}  // namespace korvane
