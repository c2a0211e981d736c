// TfrmLists: the lists window. One page control, PageControlLists, with seven pages that show
// the record store's tables (phone book, contacts, journal, answering-machine profiles, call
// forwarding, call deflection, voice mailboxes), its menus with the keys F4-F10, its place,
// page and column settings, the terminal restrictions and the daemon's messages. Closing or
// minimising it only hides it; the hidden main form creates it at start and frees it at the
// end.
//
// One class, one subject per source file:
//   frm_lists.cpp            the frame: creation, destruction, settings, closing, pages
//   frm_lists_menus.cpp      the main menu, its keys and the view items
//   frm_lists_captions.cpp   the window's captions and message texts (46000-46176)
//   frm_lists_messages.cpp   the daemon's messages and the language switch
//   frm_lists_terminal.cpp   the terminal restrictions
//   frm_lists_type_ahead.cpp the typed keys that locate an entry (the window previews keys)
//   frm_lists_transfer.cpp   the phone book's import and export, the journal's export
//   frm_lists_planner.cpp    entries handed to the call planner
// The pages are page_*.cpp (lists_pages.h), each with the controls of its sheet.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/lists/lists_pages.h"
#include "controls/image_list.h"
#include "controls/image_page_control.h"
#include "controls/window_target.h"
#include "daemon/isdn_daemon.h"
#include "foundation/localize.h"
#include "platform/base/atomic_file.h"

class QAction;
class QMenu;

namespace korvane {

class TJDbDFSListView;
class TJTable;
class TThemeManager;

// The terminal restrictions the window applies, by their place in the options record.
enum class ListsRestriction : std::size_t {
    CallPlanner = 10,
    Phonebook = 4,
    Outlook = 5,
    Journal = 6,
    Aws = 7,
    CD = 8,
    MWI = 9,
};

class TfrmLists : public QMainWindow {
  public:
    TfrmLists(platform::MessageLoop& loop, TISDNDaemon& daemon, TLocalize& localize,
              QWidget* parent = nullptr);
    ~TfrmLists() override;

    // --- pages ---
    TListsPage& Page(ListsPage page) const;
    QWidget* TabSheet(ListsPage page) const;
    // The shown page (the phone book when none is).
    ListsPage ActivePage() const;
    // Selects a page (a hidden one is not selected).
    void SelectPage(ListsPage page);
    // Selects a page and brings the window to the front, shown and not minimised.
    void ShowPage(ListsPage page);
    // Brings the window to the front on the page it shows.
    void ForceForeground();
    // The phone book's list (JLVAdr), which the journal and the contacts hand entries to.
    TJDbDFSListView* PhoneBookList() const;

    // --- the terminal restrictions (frm_lists_terminal.cpp) ---
    // Whether the user-interface lock is on and takes this away.
    bool Restricted(ListsRestriction restriction) const;
    bool TerminalMode() const;
    bool AdrbookReadOnly() const;
    // The page visibility, applied at creation.
    void ApplyPageRestrictions();
    // The menu restrictions, applied at every language change.
    void ApplyMenuRestrictions();
    bool PageAllowed(ListsPage page) const;

    // --- what the pages use ---
    TISDNDaemon& Daemon() const { return daemon_; }
    TLocalize& Localize() const { return localize_; }
    // Localized text of the window's block (and of other blocks by their ids).
    QString Text(std::uint32_t id) const;
    QString Text1(std::uint32_t id, const QString& insert1) const;
    QString Text2(std::uint32_t id, const QString& insert1, const QString& insert2) const;
    bool English() const { return localize_.GetLanguage() == "English"; }
    // The status bar's two panels (widths 180 and 200).
    QLabel* StatusPanel(int index) const {
        return statusPanels_.at(static_cast<std::size_t>(index));
    }
    // The line the telephone window's selected panel names (0 without a telephone window).
    std::uint32_t ActiveLine() const { return ActiveLineEntry ? ActiveLineEntry() : 0; }
    // Runs a modal dialog or message; the hidden form learns when such a loop runs.
    template <typename Run>
    auto RunModal(Run run) {
        struct Scope {
            TfrmLists& form;
            explicit Scope(TfrmLists& f) : form(f) { form.modalLoop(true); }
            ~Scope() { form.modalLoop(false); }
        } scope(*this);
        return run();
    }
    // A user's change of the phone book or the journal is saved at once: a crash must not
    // lose it.
    void PhoneBookChanged();
    void JournalChanged();

    // --- menu commands (frm_lists_transfer.cpp) ---
    void ExportPhoneBook();
    void ImportPhoneBook();
    void ExportJournal();
    // The file dialogs ask through these (tests answer them): the chosen path, or empty.
    std::function<QString(const QString& proposed)> AskExportFile;
    std::function<QString()> AskImportFile;
    // A message box of these commands (with a help button for the phone book's import).
    std::function<void(QMessageBox::Icon icon, const QString& text, bool withHelp)> ShowMessage;

    // --- the call planner (frm_lists_planner.cpp) ---
    // Hands the selected entries of a phone-book list to the call planner: one planned call
    // is edited, the other entries receive the same plan with their own person.
    void AddToCallPlanner(TJDbDFSListView& list);
    // Runs the call planner's editor on a record of its table; true on OK. Without it the
    // planner's items are disabled.
    std::function<bool(TJTable& planner, std::int32_t recordId)> RunCallPlannerEditor;
    // Brings the call planner to the front; without it "Anruf-Planer" is disabled.
    std::function<void()> OnShowCallPlanner;
    // Planned calls were added (the planner saves them).
    std::function<void()> OnCallPlannerChanged;

    // What the telephone window gives: the line of its selected panel.
    std::function<std::uint32_t()> ActiveLineEntry;
    // Stops the telephone window's message LED blinking ("Signalisierung im Hauptfenster
    // zurücksetzen" on the answering machine's page).
    std::function<void()> ResetMwiSignal;
    std::function<void(bool running)> OnModalLoop;
    void SetThemeManager(TThemeManager* manager);

    platform::TargetHandle Handle() const { return target_.handle(); }

    // Controls by their design names (the Qt object names are the same).
    TImagePageControl* PageControlLists = nullptr;
    QWidget* PanelOuter = nullptr;
    QMenu* miDatei = nullptr;
    QMenu* miAnsicht = nullptr;
    QAction* miImportTel = nullptr;
    QAction* miExportTel = nullptr;
    QAction* miExportJournal = nullptr;
    QAction* miClose = nullptr;
    QAction* miCallPlanner = nullptr;
    QAction* miShowOutlookSeparator = nullptr;
    QAction* miOutlookShow = nullptr;
    std::array<QAction*, kListsPageCount> miShowPage{};

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void modalLoop(bool running);
    void buildStatusBar();
    void buildPages();
    void buildMenus();
    void applyCaptions();
    void languageChanged();
    void activeState(std::int64_t phase);
    void loadSettings();
    void saveSettings();
    void restoreBounds();
    void saveBounds();
    bool typeAhead(QObject* watched, const QString& text);
    void showMessage(QMessageBox::Icon icon, const QString& text, bool withHelp);
    QString askExportFile(const QString& proposed);
    // Asks for the file, writes it, and says what went wrong.
    void exportFile(const QString& proposed,
                    const std::function<platform::IoResult(const std::filesystem::path&)>& write);
    QString askImportFile();

    platform::MessageLoop& loop_;
    TISDNDaemon& daemon_;
    TLocalize& localize_;
    std::array<std::unique_ptr<TListsPage>, kListsPageCount> pages_;
    std::array<QLabel*, 2> statusPanels_{};
    std::unique_ptr<TImageList> tabImages_;
    TThemeManager* themeManager_ = nullptr;
    // Lists are read afresh at the daemon's first start (and after every stop).
    bool refreshOnStart_ = true;
    WindowTarget target_;  // last: it goes first, before the controls it updates
};

}  // namespace korvane
