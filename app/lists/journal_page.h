// The journal's page of the lists window (TabSheetJournal): the list JLVLog of the call
// journal KVDbCallLog, which the daemon adds to at the end of every call, inside four tabs
// (all calls, calls with a recording, with a new recording, and a jump to the voice
// mailboxes). From it the user calls back, takes a caller into the phone book, plays a
// recording, deletes entries or clears the journal; every change is saved at once.
#pragma once

#include <QMenu>
#include <array>
#include <functional>
#include <memory>

#include "app/lists/journal_cells.h"
#include "app/lists/list_search_panel.h"
#include "app/lists/list_tab_control.h"
#include "app/lists/lists_page.h"
#include "controls/image_list.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "foundation/records/jdb_listener.h"

namespace korvane {

// The journal's tabs.
enum TJournalTab : int {
    kJournalTabAll = 0,
    kJournalTabMessages = 1,
    kJournalTabNewMessages = 2,
    kJournalTabMailbox = 3,
};

class TJournalPage : public TListsPage {
  public:
    explicit TJournalPage(TfrmLists& form);
    ~TJournalPage() override;

    QString Caption() const override;
    int HelpContext() const override { return 40; }
    void ApplyCaptions() override;
    void LoadSettings(TEZRegistry& store) override;
    void SaveSettings(TEZRegistry& store) override;
    void Reload() override;
    void ApplyRestrictions() override { BuildJournalTabs(); }

    // The tabs in the user's language; the mailboxes' tab only while that page may be shown.
    void BuildJournalTabs();
    // Dials the first selected entry's party on the telephone window's line.
    bool CallBack();
    // Opens the phone-book editor with a new entry of the first selected entry's number.
    void TakeIntoPhoneBook();
    // Plays the first selected entry's recording; it is marked heard once it was played.
    void PlayMessage();
    // Clears the entry's new-message mark (it was played) and saves the journal.
    void MarkHeard(std::int32_t id);
    // Empties the journal at once, without asking.
    void ClearJournal();

    // What a cell shows (the list asks for each cell it paints).
    TJournalCellContext CellContext() const;
    // Whether an entry's recording may be played (it exists in the message folder).
    bool MessageExists(const TJISDNCallLogData& call) const;

    TJDbDFSListView* List() const { return JLVLog; }
    // A message to the user (tests answer it).
    std::function<void(const QString& text)> ShowWarning;

    TJDbDFSListView* JLVLog;
    TListTabControl* TCJLVJournalContainer;
    TListSearchPanel* Search;
    QPushButton* BtnJournalFilter;
    QPushButton* BtnLogDial;
    QPushButton* BtnLogMakePhonebookEntry;
    QPushButton* BtnLogClear;
    QPushButton* BtnJournalHelp;
    QMenu* PopupMenuJournal;
    QAction* miLogCallBack;
    QAction* miInTelefonbuch;
    QAction* miLogPlayMessage;
    QAction* miSelectAll;
    QAction* miLogDel;

  private:
    void buildControls();
    void buildPopup();
    void tabChanged();
    void filterByTab(std::vector<TJRecord*>& calls) const;
    void callEnded(TJDBListener& sender);
    // Each column as wide as its caption and its typical texts need in the current language
    // and locale, and no narrower than its design width; a column the user has sized keeps
    // its width.
    void fitColumns();

    std::unique_ptr<TImageList> images_;
    // The widths the columns were last given by fitColumns.
    std::array<int, kJournalColumnCount> fittedWidths_{};
    std::unique_ptr<TJDBListener> listener_;
    std::int32_t lastSeenId_ = 0;
};

}  // namespace korvane
