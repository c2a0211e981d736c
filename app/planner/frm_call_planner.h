// TfrmCallPlanner: the call planner, a window beside the telephone. Its upper pane shows the
// callbacks (CCBS/CCNR) the network has been asked for, its lower pane the planned calls of
// the table "KVCallPlanner" with the details of the selected one: its comment, dialling it,
// re-planning it by 5, 15 or 60 minutes, marking it completed, opening its linked file. The
// completed calls are moved into the archive "callplan.html". Closing or minimising it only
// hides it; the hidden main form creates it at start and frees it at the end.
//
// One class, one subject per source file:
//   frm_call_planner.cpp           the frame: creation, settings, the two panes, closing
//   frm_call_planner_captions.cpp  the captions (48000-48030), the menu and its restrictions
//   frm_call_planner_list.cpp      the planned calls: cells, details, re-planning, dialling
//   frm_call_planner_ccbs.cpp      the callback requests of the CAPI engine
//   frm_call_planner_export.cpp    the completed calls into the archive
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/lists/lists_pages.h"
#include "app/planner/planner_due_text.h"
#include "controls/image_list.h"
#include "controls/listviews/ext_list_view.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "controls/window_target.h"
#include "daemon/isdn_daemon_ex.h"
#include "foundation/date_time.h"
#include "foundation/localize.h"
#include "foundation/records/jdb_listener.h"

class QAction;
class QMenu;
class QMessageBox;

namespace korvane {

class TJCallPlannerData;
class TThemeManager;

class TfrmCallPlanner : public QMainWindow {
  public:
    // What the window shows, applied as a whole (ApplyViewSettings).
    struct TViewSettings {
        bool ShowCCBS = true;      // the callback pane
        bool ShowCallPlan = true;  // the planned calls
        int CallPlanHeight = 0;    // the details pane's height in pixels (0: the design's)
    };

    TfrmCallPlanner(platform::MessageLoop& loop, TISDNDaemonEx& daemon, TLocalize& localize,
                    QWidget* parent = nullptr);
    ~TfrmCallPlanner() override;

    // --- the frame (frm_call_planner.cpp) ---
    void ApplyViewSettings(const TViewSettings& settings);
    const TViewSettings& ViewSettings() const { return view_; }
    // Shown, not minimised, in front.
    void ForceForeground();
    void SetThemeManager(TThemeManager* manager);
    platform::TargetHandle Handle() const { return target_.handle(); }

    // --- the planned calls (frm_call_planner_list.cpp) ---
    // The label of the counts and the selected call's details.
    void UpdateCallPlanDetails();
    // The selected call (the first of several); nullptr for none.
    TJCallPlannerData* SelectedCall() const;
    // The editor of one planned call on a record of the planner's table, run modally; true
    // on OK. `newRecord`: the record was appended for it.
    bool RunEditor(TJTable& table, std::int32_t recordId, bool newRecord);
    // A user's change of the planned calls is saved at once.
    void CallPlanChanged();
    // The due text of a call's first column ("Sofort", "12min", "3h", "2Tage", "Erledigt").
    QString DueText(const TJCallPlannerData& call) const;

    // --- the callbacks (frm_call_planner_ccbs.cpp) ---
    // The count of active requests; with one or more the window comes to the front with its
    // callback pane.
    void UpdateCallbackCount();

    // --- the archive (frm_call_planner_export.cpp) ---
    // Moves the completed calls into "callplan.html" of the data folder; they stay in the
    // list when the page cannot be written, and a message says why.
    void ExportCompletedCalls();

    // The time the due texts and the stamps are made with (tests set another).
    std::function<TDateTime()> Now = [] { return NowDateTime(); };
    // What switches the lists window to a page and brings it to the front; without it the
    // view menu's window items are disabled.
    void SetListsPageOpener(std::function<void(ListsPage)> open);
    // Entries of a phone-book list dropped on the planned calls: they are planned.
    std::function<void(TJDbDFSListView& source)> OnPlanEntries;
    // The line the telephone window shows (0: none; the engine takes a free one), which a
    // planned call is dialled on.
    std::function<std::uint32_t()> ActiveLineEntry;
    // The window runs a modal dialog or message, or has ended one.
    std::function<void(bool running)> OnModalLoop;

    // Controls by their design names (the Qt object names are the same).
    QMenu* miAnsicht = nullptr;
    QAction* miShowCCBS = nullptr;
    QAction* miShowAnrufliste = nullptr;
    QAction* miShowPhoneBook = nullptr;
    QAction* miShowJournal = nullptr;
    QAction* miShowAws = nullptr;
    QAction* miShowCD = nullptr;
    QAction* miShowMWI = nullptr;
    QAction* miClose = nullptr;
    QGroupBox* GBCCBSCCNR = nullptr;
    QWidget* PanelCCBSCCNR = nullptr;
    QLabel* LabCCBSCCNRCallbacks = nullptr;
    QPushButton* BtnDeactivateCCBSCCNR = nullptr;
    TdfsExtListView* LVCCBSCCNR = nullptr;
    QGroupBox* GBCallPlanner = nullptr;
    QWidget* PanelCallPlanner = nullptr;
    QLabel* LabCallPlannerInfo = nullptr;
    TJDbDFSListView* JLVCallPlanner = nullptr;
    QPushButton* BtnCallPlannerRecordNew = nullptr;
    QPushButton* BtnCallPlannerRecordEdit = nullptr;
    QPushButton* BtnCallPlannerRecordDelete = nullptr;
    QPushButton* BtnCallPlannerExportCompletedToHTML = nullptr;
    QSplitter* SplitterCallPlanner = nullptr;
    QWidget* PanelCallPlannerDetails = nullptr;
    QLabel* LabCallPlannerCurrentName = nullptr;
    QPlainTextEdit* MemoCallPlannerCurrentComment = nullptr;
    QLabel* LabCallPlannerChangeSchedule = nullptr;
    QPushButton* BtnCallPlannerDial = nullptr;
    QPushButton* BtnCallPlannePlan5Min = nullptr;
    QPushButton* BtnCallPlannePlan15Min = nullptr;
    QPushButton* BtnCallPlannePlan1Hr = nullptr;
    QCheckBox* CBCallPlannerCallCompleted = nullptr;
    QPushButton* CBCallPlannerOpenLinkedFile = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void buildMenus();
    void buildCallbackPane(QWidget* parent);
    void buildPlannerPane(QWidget* parent);
    void buildDetailsPane(QWidget* parent);
    void bindPlannedCalls();
    void loadSettings();
    void saveSettings();
    // --- frm_call_planner_captions.cpp ---
    void languageChanged();
    void applyCaptions();
    void applyRestrictions();
    QString text(std::uint32_t id) const;
    QString text1(std::uint32_t id, const QString& insert1) const;
    QString text2(std::uint32_t id, const QString& insert1, const QString& insert2) const;
    // --- frm_call_planner_list.cpp ---
    void recordButtonClicked(QPushButton* button);
    void planButtonClicked(QObject* sender);
    void dialSelected();
    void openLinkedFile();
    void showNewCallInfo();
    // "Name, 030-123456 (Berlin)": the person to call, as the list, the details and the
    // archive show it.
    std::string nameAndNumber(const TJCallPlannerData& call) const;
    // The due state's image and indent.
    int dueImage(const TJCallPlannerData& call) const;
    TDueTextWords dueWords() const;
    // The schedule column as wide as its caption and its texts need at their indents, unless
    // the user has sized it.
    void fitScheduleColumn();
    bool acceptsDrop(QEvent* event);
    // --- frm_call_planner_ccbs.cpp ---
    void ccbsChanged(int index);
    void rebuildCallbackList();
    void deactivateCallback();
    // Runs a modal dialog or message; the hidden form learns when such a loop runs.
    template <typename Run>
    auto runModal(Run run) {
        struct Scope {
            TfrmCallPlanner& form;
            explicit Scope(TfrmCallPlanner& f) : form(f) { form.modalLoop(true); }
            ~Scope() { form.modalLoop(false); }
        } scope(*this);
        return run();
    }
    void modalLoop(bool running);

    platform::MessageLoop& loop_;
    TISDNDaemonEx& daemon_;
    TLocalize& localize_;
    TViewSettings view_;
    std::function<void(ListsPage)> showListsPage_;
    bool applyingView_ = false;
    std::unique_ptr<TImageList> callImages_;
    int fittedScheduleWidth_ = 0;
    std::unique_ptr<TJDBListener> listener_;
    TThemeManager* themeManager_ = nullptr;
    // The archive's page and row, in the current language.
    std::string pageTemplate_;
    std::string rowTemplate_;
    WindowTarget target_;  // last: it goes first, before the controls it updates
};

}  // namespace korvane
