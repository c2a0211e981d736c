// The frame of the call planner: creation and destruction, the saved place and view, the two
// panes with their switches, closing and minimising (both only hide the window).
#include "app/planner/frm_call_planner.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "app/help_wiring.h"
#include "app/lists/list_glyphs.h"
#include "app/lists/page_controls.h"
#include "app/window_bounds.h"
#include "controls/theme_manager.h"
#include "daemon/daemon_messages.h"
#include "daemon/settings_values.h"
#include "foundation/ez_registry.h"
#include "foundation/list_view_columns.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

constexpr QSize kDesignClient{560, 520};
constexpr QSize kMinimumSize{180, 200};
// The height of the details below the list in a new window, and also the fallback for a stored
// height that is not usable.
constexpr int kDesignDetailsHeight = 150;
constexpr int kHelpCallPlanner = 45;
// The section that holds the list's settings and the view's three values. The path is a full one,
// so the store's sub key has to be empty when it is used.
constexpr const char* kSettings = "Windows\\CallPlanner";

// A pane's switch sits in its head: a group box whose title carries a check box.
QGroupBox* paneBox(QWidget* parent, const char* name) {
    auto* box = new QGroupBox(parent);
    box->setObjectName(name);
    box->setCheckable(true);
    // Set before any handler is connected, so this first check does not reach ApplyViewSettings
    // while the window is only half built.
    box->setChecked(true);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 4, 6, 6);
    return box;
}

}  // namespace

TfrmCallPlanner::TfrmCallPlanner(platform::MessageLoop& loop, TISDNDaemonEx& daemon,
                                 TLocalize& localize, QWidget* parent)
    : QMainWindow(parent),
      loop_(loop),
      daemon_(daemon),
      localize_(localize),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmCallPlanner") {
    DebugWrite("CallPlan:Beg");
    setObjectName("TfrmCallPlanner");
    SetHelpContext(this, kHelpCallPlanner);
    resize(kDesignClient);
    setMinimumSize(kMinimumSize);
    // The two switches keep the defaults of TViewSettings until loadSettings replaces the whole
    // view.
    view_.CallPlanHeight = kDesignDetailsHeight;
    auto* central = new QWidget(this);
    central->setObjectName("PanelOuter");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    buildCallbackPane(central);
    buildPlannerPane(central);
    layout->addWidget(GBCCBSCCNR);
    layout->addWidget(GBCallPlanner, 1);
    // With the planned calls hidden the callback pane takes the room; with both hidden the
    // room stays empty below the two heads.
    layout->addStretch(0);
    setCentralWidget(central);
    buildMenus();
    bindPlannedCalls();
    // Needs everything above: it ends in ApplyViewSettings, which uses the central layout, both
    // panes, the splitter and the two menu marks without testing them for null.
    loadSettings();
    // Captions and the menu restrictions come with the language switch's first message.
    target_.registerWithLanguage(localize_);
    // Registered at the end, when the widgets that the message handler updates exist.
    target_.registerWithDaemon(daemon_);
    DebugWrite("CallPlan:End");
}

TfrmCallPlanner::~TfrmCallPlanner() {
    // Hidden while its members still live: hiding lays the list out, which asks for cells
    // and images; the widgets themselves go only after the members.
    hide();
    // The theme manager is optional. It is told while the window and its child widgets are still
    // whole.
    if (themeManager_ != nullptr) {
        themeManager_->UpdateControl(this, false);
    }
    // Messages from the daemon are ended before the settings are written and the message target
    // itself goes.
    daemon_.UnregisterClientWindow(Handle());
    // A store that cannot take them is reported with the window's other settings.
    daemon_.WriteSettings(TSettingsWrite::WindowSettings, [this](TEZRegistry&) { saveSettings(); });
    target_.unregister();
}

void TfrmCallPlanner::buildMenus() {
    miAnsicht = menuBar()->addMenu(QString());
    miAnsicht->setObjectName("miAnsicht");
    miShowCCBS = NamedItem(miAnsicht, "miShowCCBS");
    miShowCCBS->setCheckable(true);
    miShowAnrufliste = NamedItem(miAnsicht, "miShowAnrufliste");
    miShowAnrufliste->setCheckable(true);
    // From a menu item the inverse of its mark counts (Qt has turned the mark already).
    connect(miShowCCBS, &QAction::triggered, this, [this](bool checked) {
        // The view is copied, one switch is changed, and the whole goes through ApplyViewSettings,
        // which brings menu mark, check box and pane into line. Changing view_ directly would
        // leave the three different.
        TViewSettings view = view_;
        view.ShowCCBS = checked;
        ApplyViewSettings(view);
    });
    connect(miShowAnrufliste, &QAction::triggered, this, [this](bool checked) {
        TViewSettings view = view_;
        view.ShowCallPlan = checked;
        ApplyViewSettings(view);
    });
    miAnsicht->addSeparator();
    // Each row joins the member that receives the menu item, its object name and the page it
    // opens. The shortcuts in kKeys follow the same order, F5 for the first row to F9 for the
    // last, so a new row needs a key at the same place.
    const std::pair<QAction**, std::pair<const char*, ListsPage>> pages[] = {
        {&miShowPhoneBook, {"miShowPhoneBook", ListsPage::Adr}},
        {&miShowJournal, {"miShowJournal", ListsPage::Journal}},
        {&miShowAws, {"miShowAws", ListsPage::Aws}},
        {&miShowCD, {"miShowCD", ListsPage::CD}},
        {&miShowMWI, {"miShowMWI", ListsPage::MWI}}};
    constexpr Qt::Key kKeys[] = {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8, Qt::Key_F9};
    int index = 0;
    for (const auto& [item, what] : pages) {
        *item = NamedItem(miAnsicht, what.first);
        (*item)->setShortcut(QKeySequence(kKeys[index++]));
        // The page is captured by value because the table ends with this method. The opener is
        // looked up at the click, so it may be set after the menu is built; until then the item
        // does nothing.
        connect(*item, &QAction::triggered, this, [this, page = what.second] {
            if (showListsPage_) {
                showListsPage_(page);
            }
        });
    }
    miAnsicht->addSeparator();
    miClose = NamedItem(miAnsicht, "miClose");
    // This ends in closeEvent, which hides the window and keeps the object.
    connect(miClose, &QAction::triggered, this, &QWidget::close);
}

void TfrmCallPlanner::buildCallbackPane(QWidget* parent) {
    GBCCBSCCNR = paneBox(parent, "GBCCBSCCNR");
    // The content sits in a panel of its own inside the group box. Hiding that panel leaves the
    // head with its check box visible, so the pane can be switched on again.
    PanelCCBSCCNR = new QWidget(GBCCBSCCNR);
    PanelCCBSCCNR->setObjectName("PanelCCBSCCNR");
    auto* layout = new QVBoxLayout(PanelCCBSCCNR);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout();
    LabCCBSCCNRCallbacks = new QLabel(PanelCCBSCCNR);
    LabCCBSCCNRCallbacks->setObjectName("LabCCBSCCNRCallbacks");
    BtnDeactivateCCBSCCNR = GlyphButton(PanelCCBSCCNR, "BtnDeactivateCCBSCCNR", "BTN_DEL");
    head->addWidget(LabCCBSCCNRCallbacks, 1);
    head->addWidget(BtnDeactivateCCBSCCNR);
    layout->addLayout(head);
    LVCCBSCCNR = new TdfsExtListView(PanelCCBSCCNR);
    LVCCBSCCNR->setObjectName("LVCCBSCCNR");
    LVCCBSCCNR->SetRowSelect(true);
    LVCCBSCCNR->AddColumn(QString(), 260);
    LVCCBSCCNR->AddColumn(QString(), 160);
    LVCCBSCCNR->header()->setSectionsClickable(false);
    LVCCBSCCNR->header()->setStretchLastSection(true);
    LVCCBSCCNR->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sets the minimum and the maximum height to 96. ApplyViewSettings lifts the maximum when the
    // planned calls are hidden, so that the list can grow.
    LVCCBSCCNR->setFixedHeight(96);
    layout->addWidget(LVCCBSCCNR);
    GBCCBSCCNR->layout()->addWidget(PanelCCBSCCNR);
    // From the check box its checked state counts.
    connect(GBCCBSCCNR, &QGroupBox::toggled, this, [this](bool checked) {
        TViewSettings view = view_;
        view.ShowCCBS = checked;
        ApplyViewSettings(view);
    });
    connect(BtnDeactivateCCBSCCNR, &QPushButton::clicked, this, [this] { deactivateCallback(); });
}

void TfrmCallPlanner::buildPlannerPane(QWidget* parent) {
    GBCallPlanner = paneBox(parent, "GBCallPlanner");
    PanelCallPlanner = new QWidget(GBCallPlanner);
    PanelCallPlanner->setObjectName("PanelCallPlanner");
    auto* layout = new QVBoxLayout(PanelCallPlanner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QHBoxLayout();
    BtnCallPlannerRecordNew = GlyphButton(PanelCallPlanner, "BtnCallPlannerRecordNew", "BTN_NEW");
    BtnCallPlannerRecordEdit =
        GlyphButton(PanelCallPlanner, "BtnCallPlannerRecordEdit", "BTN_EDIT");
    BtnCallPlannerRecordDelete =
        GlyphButton(PanelCallPlanner, "BtnCallPlannerRecordDelete", "BTN_DEL");
    BtnCallPlannerExportCompletedToHTML =
        GlyphButton(PanelCallPlanner, "BtnCallPlannerExportCompletedToHTML", "BTN_SAVEHTML");
    for (QPushButton* button : {BtnCallPlannerRecordNew, BtnCallPlannerRecordEdit,
                                BtnCallPlannerRecordDelete, BtnCallPlannerExportCompletedToHTML}) {
        toolbar->addWidget(button);
    }
    LabCallPlannerInfo = new QLabel(PanelCallPlanner);
    LabCallPlannerInfo->setObjectName("LabCallPlannerInfo");
    LabCallPlannerInfo->setWordWrap(true);
    toolbar->addWidget(LabCallPlannerInfo, 1);
    layout->addLayout(toolbar);

    SplitterCallPlanner = new QSplitter(Qt::Vertical, PanelCallPlanner);
    SplitterCallPlanner->setObjectName("SplitterCallPlanner");
    // Neither part can be dragged shut, so the height noted from the splitter does not fall to 0
    // by dragging.
    SplitterCallPlanner->setChildrenCollapsible(false);
    JLVCallPlanner = new TJDbDFSListView(SplitterCallPlanner);
    JLVCallPlanner->setObjectName("JLVCallPlanner");
    // The list is added first and the details second. ApplyViewSettings relies on this order when
    // it takes sizes().at(1) as the height of the details.
    SplitterCallPlanner->addWidget(JLVCallPlanner);
    buildDetailsPane(SplitterCallPlanner);
    SplitterCallPlanner->addWidget(PanelCallPlannerDetails);
    // When the window grows, the list takes the added height and the details keep theirs.
    SplitterCallPlanner->setStretchFactor(0, 1);
    SplitterCallPlanner->setStretchFactor(1, 0);
    layout->addWidget(SplitterCallPlanner, 1);
    GBCallPlanner->layout()->addWidget(PanelCallPlanner);
    // A dragged height goes straight into view_, since the splitter already shows it. saveSettings
    // then writes it, and the next ApplyViewSettings starts from it.
    connect(SplitterCallPlanner, &QSplitter::splitterMoved, this,
            [this] { view_.CallPlanHeight = PanelCallPlannerDetails->height(); });
    connect(GBCallPlanner, &QGroupBox::toggled, this, [this](bool checked) {
        TViewSettings view = view_;
        view.ShowCallPlan = checked;
        ApplyViewSettings(view);
    });
}

void TfrmCallPlanner::buildDetailsPane(QWidget* parent) {
    PanelCallPlannerDetails = new QWidget(parent);
    PanelCallPlannerDetails->setObjectName("PanelCallPlannerDetails");
    auto* layout = new QVBoxLayout(PanelCallPlannerDetails);
    layout->setContentsMargins(0, 4, 0, 0);
    auto* head = new QHBoxLayout();
    LabCallPlannerCurrentName = new QLabel(PanelCallPlannerDetails);
    LabCallPlannerCurrentName->setObjectName("LabCallPlannerCurrentName");
    QFont bold = LabCallPlannerCurrentName->font();
    bold.setBold(true);
    LabCallPlannerCurrentName->setFont(bold);
    // A name that happens to contain markup is shown letter for letter and not formatted.
    LabCallPlannerCurrentName->setTextFormat(Qt::PlainText);
    CBCallPlannerOpenLinkedFile =
        GlyphButton(PanelCallPlannerDetails, "CBCallPlannerOpenLinkedFile", "FOLDER");
    head->addWidget(LabCallPlannerCurrentName, 1);
    head->addWidget(CBCallPlannerOpenLinkedFile);
    layout->addLayout(head);
    MemoCallPlannerCurrentComment = new QPlainTextEdit(PanelCallPlannerDetails);
    MemoCallPlannerCurrentComment->setObjectName("MemoCallPlannerCurrentComment");
    MemoCallPlannerCurrentComment->setReadOnly(true);
    // With the bar always present, the lines wrap at the same width for short and long comments.
    MemoCallPlannerCurrentComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(MemoCallPlannerCurrentComment, 1);
    auto* actions = new QHBoxLayout();
    LabCallPlannerChangeSchedule = new QLabel(PanelCallPlannerDetails);
    LabCallPlannerChangeSchedule->setObjectName("LabCallPlannerChangeSchedule");
    BtnCallPlannePlan5Min = GlyphButton(PanelCallPlannerDetails, "BtnCallPlannePlan5Min", nullptr);
    BtnCallPlannePlan15Min =
        GlyphButton(PanelCallPlannerDetails, "BtnCallPlannePlan15Min", nullptr);
    BtnCallPlannePlan1Hr = GlyphButton(PanelCallPlannerDetails, "BtnCallPlannePlan1Hr", nullptr);
    CBCallPlannerCallCompleted = new QCheckBox(PanelCallPlannerDetails);
    CBCallPlannerCallCompleted->setObjectName("CBCallPlannerCallCompleted");
    // Its caption is never cut: the row's buttons give way first.
    CBCallPlannerCallCompleted->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    BtnCallPlannerDial = GlyphButton(PanelCallPlannerDetails, "BtnCallPlannerDial", "BTN_DIAL1");
    actions->addWidget(LabCallPlannerChangeSchedule);
    for (QPushButton* button :
         {BtnCallPlannePlan5Min, BtnCallPlannePlan15Min, BtnCallPlannePlan1Hr}) {
        button->setMinimumWidth(48);
        // The buttons may shrink from their natural width down to the 48 pixels set above, but do
        // not grow.
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        actions->addWidget(button);
    }
    actions->addSpacing(8);
    actions->addWidget(CBCallPlannerCallCompleted);
    actions->addStretch(1);
    actions->addWidget(BtnCallPlannerDial);
    layout->addLayout(actions);
}

// --- the view --------------------------------------------------------------------------------

void TfrmCallPlanner::ApplyViewSettings(const TViewSettings& settings) {
    // The setChecked calls on the group boxes below send toggled, whose handlers call this method
    // again with a copy of the old view_. When both panes are to be hidden, the first box's signal
    // would otherwise bring a view that still shows the planned calls and undo half of the change.
    if (applyingView_) {
        return;
    }
    applyingView_ = true;
    PanelCCBSCCNR->setVisible(settings.ShowCCBS);
    PanelCallPlanner->setVisible(settings.ShowCallPlan);
    // The pane of the planned calls takes the room while it is shown, else the callback pane.
    if (auto* layout = qobject_cast<QVBoxLayout*>(centralWidget()->layout())) {
        layout->setStretchFactor(GBCallPlanner, settings.ShowCallPlan ? 1 : 0);
        layout->setStretchFactor(GBCCBSCCNR, settings.ShowCallPlan ? 0 : 1);
        LVCCBSCCNR->setMaximumHeight(settings.ShowCallPlan ? 96 : QWIDGETSIZE_MAX);
        LVCCBSCCNR->setMinimumHeight(96);
        // The last item of the layout is the stretch that the constructor adds after the two
        // panes. A widget added behind it would receive this factor instead.
        layout->setStretch(layout->count() - 1,
                           !settings.ShowCallPlan && !settings.ShowCCBS ? 1 : 0);
    }
    const int height = settings.CallPlanHeight > 0 ? settings.CallPlanHeight : kDesignDetailsHeight;
    const QList<int> sizes = SplitterCallPlanner->sizes();
    if (sizes.size() == 2 && sizes.at(1) != height) {
        // The list part gets at least 60 pixels. Sizes of 300 and 150 with a wanted height of 200
        // keep the total of 450 and become 250 and 200; sizes of 0 and 0, before any layout,
        // become 60 and 150 for a height of 150.
        const int total = std::max(sizes.at(0) + sizes.at(1), height + 60);
        SplitterCallPlanner->setSizes({total - height, height});
    }
    // setChecked on an action does not send triggered, so the menu handlers are not run by these
    // two lines.
    miShowCCBS->setChecked(settings.ShowCCBS);
    miShowAnrufliste->setChecked(settings.ShowCallPlan);
    if (GBCCBSCCNR->isChecked() != settings.ShowCCBS) {
        GBCCBSCCNR->setChecked(settings.ShowCCBS);
    }
    if (GBCallPlanner->isChecked() != settings.ShowCallPlan) {
        GBCallPlanner->setChecked(settings.ShowCallPlan);
    }
    // A group box that is switched off disables what it holds; the pane is hidden instead.
    PanelCCBSCCNR->setEnabled(true);
    PanelCallPlanner->setEnabled(true);
    // Stored only after the widgets are set, and with the corrected height, so a height of 0 or
    // less is never kept or saved.
    view_ = settings;
    view_.CallPlanHeight = height;
    applyingView_ = false;
}

void TfrmCallPlanner::ForceForeground() {
    BringWindowToFront(*this);
}

void TfrmCallPlanner::SetListsPageOpener(std::function<void(ListsPage)> open) {
    showListsPage_ = std::move(open);
    applyRestrictions();
}

void TfrmCallPlanner::SetThemeManager(TThemeManager* manager) {
    // A null manager is allowed: it is stored, no forms are collected, and the destructor then
    // skips its call.
    themeManager_ = manager;
    if (manager != nullptr) {
        manager->CollectForms(this);
    }
}

void TfrmCallPlanner::modalLoop(bool running) {
    if (OnModalLoop) {
        OnModalLoop(running);
    }
}

// --- the daemon's messages ------------------------------------------------------------------

platform::LResult TfrmCallPlanner::handle(const platform::Message& message) {
    switch (message.Msg) {
        case WM_LANGUAGECHANGED:
            languageChanged();
            return 0;
        case WM_DAEMON_TICK:
            // Every 20 seconds the due texts and counts follow the clock.
            if (isVisible() && message.wParam % 20 == 0) {
                // Only a repaint: the rows stay as they are and are not read anew. A hidden window
                // skips this work, and showEvent makes up for it.
                JLVCallPlanner->viewport()->update();
                UpdateCallPlanDetails();
            }
            return 0;
        case WM_DAEMON_CCBSCCNR:
            // The cast by way of intptr_t keeps the sign: a parameter with all bits set arrives as
            // -1.
            ccbsChanged(static_cast<int>(static_cast<std::intptr_t>(message.wParam)));
            return 0;
        case WM_DAEMON_ACTIVESTATE:
            // The list is read anew before the details are updated, so that they do not follow
            // rows that are out of date.
            JLVCallPlanner->Reload();
            UpdateCallPlanDetails();
            return 0;
        default:
            return 0;
    }
}

// --- settings --------------------------------------------------------------------------------

void TfrmCallPlanner::loadSettings() {
    TEZRegistry& store = daemon_.SettingsStore();
    // The paths below start at the root of the store, so the sub key is emptied first. It is
    // emptied again at the end for the next user of the shared store.
    store.SetSubKey("");
    TViewSettings view;
    // The values are read in order, and an exception skips all that follow. If ShowCallPlan cannot
    // be read, ShowCCBS stays as read, while the other two keep the defaults of TViewSettings.
    try {
        RestoreWindowBounds(*this, store, "Windows", "CallPlanWndBounds", kMinimumSize);
        LoadListSettings(store, kSettings, *JLVCallPlanner, "0");
        view.ShowCCBS = ReadSettingBool(store, std::string(kSettings) + "\\ShowCCBS", true);
        view.ShowCallPlan = ReadSettingBool(store, std::string(kSettings) + "\\ShowCallPlan", true);
        view.CallPlanHeight = ReadSettingInt(store, std::string(kSettings) + "\\CallPlanHeight",
                                             kDesignDetailsHeight);
    } catch (const std::exception& error) {
        // A damaged value leaves the defaults; the window still opens.
        DebugWrite(std::string("CallPlan: settings not read: ") + error.what());
    }
    // A height that leaves no room for the list (or none for the details) is not taken.
    if (view.CallPlanHeight < 40 || view.CallPlanHeight > 4000) {
        view.CallPlanHeight = kDesignDetailsHeight;
    }
    store.SetSubKey("");
    // Stands outside the try block, so that the widgets and view_ are brought into line even when
    // reading failed.
    ApplyViewSettings(view);
}

// Runs from the destructor, inside the daemon's WriteSettings. The switches and the height come
// from view_ and not from the widgets, because the window is already hidden by then and a child of
// a hidden window reports itself as not visible.
void TfrmCallPlanner::saveSettings() {
    TEZRegistry& store = daemon_.SettingsStore();
    store.SetSubKey("");
    SaveWindowBounds(*this, store, "Windows", "CallPlanWndBounds");
    SaveListSettings(store, kSettings, *JLVCallPlanner);
    const std::string section(kSettings);
    store.WriteValue(section + "\\ShowCCBS", Variant(view_.ShowCCBS));
    store.WriteValue(section + "\\ShowCallPlan", Variant(view_.ShowCallPlan));
    store.WriteValue(section + "\\CallPlanHeight",
                     Variant(static_cast<std::int32_t>(view_.CallPlanHeight)));
    store.SetSubKey("");
}

// --- showing, closing and minimising --------------------------------------------------------

void TfrmCallPlanner::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // While the window was hidden the ticks refreshed nothing, so the times shown may be old and
    // are brought up to date at once.
    JLVCallPlanner->viewport()->update();
    UpdateCallPlanDetails();
}

void TfrmCallPlanner::closeEvent(QCloseEvent* event) {
    hide();
    // The event is refused because the window is already hidden; accepting it would let Qt carry
    // out the close itself.
    event->ignore();
}

void TfrmCallPlanner::changeEvent(QEvent* event) {
    // The base class handles the change first; only then is the window hidden if the event
    // minimised it.
    QMainWindow::changeEvent(event);
    HideWhenMinimised(*this, *event);  // it lives behind the tray icon
}

}  // namespace korvane
