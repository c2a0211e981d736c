// The lists window's page of call forwarding in the network (TabSheetAws): the entries with
// their requests and answers, and the query of the network (aws_page.h).
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/count_texts.h"
#include "app/help_wiring.h"
#include "app/lists/aws_page.h"
#include "app/lists/frm_aws_activation.h"
#include "app/lists/frm_lists.h"
#include "app/lists/list_glyphs.h"
#include "app/lists/lists_pages.h"
#include "app/lists/page_controls.h"
#include "controls/qt_text.h"
#include "daemon/daemon_engine.h"
#include "daemon/daemon_messages.h"
#include "daemon/isdn_daemon_ex.h"
#include "daemon/settings_values.h"
#include "foundation/ez_registry.h"
#include "foundation/list_view_columns.h"
#include "foundation/records/call_forwarding_records.h"
#include "foundation/records/record_stream.h"

namespace korvane {
namespace {

constexpr int kHelpForwarding = 50;
constexpr const char* kAwsColumnsSection = "Windows\\AwsProfile";
constexpr const char* kQueryMsnSetting = "Windows\\Aws\\QueryMSN";
constexpr const char* kMaxQueriesSetting = "MaxConcurrentQueries";
// The three error texts go through Text1 and take the error's wording as their argument; the two
// success texts stand alone.
constexpr std::uint32_t MSG_QUERY_ERROR = 46153;
constexpr std::uint32_t MSG_ACTIVATED = 46154;
constexpr std::uint32_t MSG_ACTIVATE_ERROR = 46155;
constexpr std::uint32_t MSG_DEACTIVATED = 46156;
constexpr std::uint32_t MSG_DEACTIVATE_ERROR = 46157;
constexpr int kAnimationInterval = 120;  // ms per frame

// The list image of each request state.
constexpr int kStateImages[] = {6, 7, 1, 4, 2, 5, 2, 5, 0, 3};

// Builds what both lists share. The name also picks the table: "JLVAwsQuery" shows KVAwsQuery,
// while another name shows KVAws. The images are passed as a plain pointer and stay with the page.
TJDBListView* forwardingList(QWidget* parent, const char* name, TImageList* images) {
    auto* list = new TJDBListView(parent);
    list->setObjectName(name);
    list->SetRowSelect(true);
    // The std::string makes this a comparison of the characters; two const char* would be compared
    // by address.
    list->SetJTableName(name == std::string("JLVAwsQuery") ? "KVAwsQuery" : "KVAws");
    list->SetSmallImages(images);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // These captions stand only until ApplyCaptions sets the texts of the current language. The
    // order is fixed: showEntry fills the columns by position.
    const std::pair<const char*, int> columns[] = {
        {"MSN", 110}, {"Umgeleitet auf", 120}, {"Umleitungsart", 90}, {"Dienst", 90}};
    for (const auto& [caption, width] : columns) {
        list->AddColumn(QString::fromUtf8(caption), width);
    }
    // No sort by a header click: the entries keep the order they are sent in.
    list->OnDBColumnClick = [](QWidget&, TJSortOrder&, std::string&, bool& doSort) {
        doSort = false;
    };
    return list;
}

}  // namespace

std::unique_ptr<TListsPage> MakeAwsPage(TfrmLists& form) {
    return std::make_unique<TAwsPage>(form);
}

TAwsPage::TAwsPage(TfrmLists& form)
    : TListsPage(form, "TabSheetAws"),
      images_(MakeAwsImages()),
      query_([this](const std::string& msn, std::uint16_t service, std::uint16_t procedure) {
          // Runs when the query sends a request, not here. The handle is not kept, because
          // HandleMessage tells the query only that an answer came, not which request it belongs
          // to.
          TDaemonEngine& engine = form_.Daemon().Engine();
          TCapiPartyNumber served;
          served.Digits = msn;
          std::uint32_t handle = 0;
          return engine.CFInterrogateParams(engine.GetControllerLine(1), handle, 0, served, service,
                                            procedure);
      }) {
    auto* layout = new QVBoxLayout(Sheet());
    layout->setContentsMargins(6, 6, 6, 6);
    PCAws = new QTabWidget(Sheet());
    PCAws->setObjectName("PCAws");
    layout->addWidget(PCAws);
    // The sheets come before the callbacks and column fits below, which use their lists and the
    // animation label. The order of the two calls also fixes the tab indexes: 0 the entries, 1 the
    // query, as ApplyCaptions expects.
    buildActivationSheet();
    buildQuerySheet();
    // Status panel 1 may still show the error of a query answer; changing the inner tab takes it
    // away.
    QObject::connect(PCAws, &QTabWidget::currentChanged, PCAws,
                     [this] { form_.StatusPanel(1)->clear(); });

    query_.OnPendingChanged = [this](int count) { setPendingQueryCount(count); };
    animation_.setInterval(kAnimationInterval);
    QObject::connect(&animation_, &QTimer::timeout, PCAws, [this] { nextAnimationFrame(); });

    // The entries and the network's answers to them are on the disk at once.
    listener_ = std::make_unique<TJDBListener>();
    // The handler is in place before the listener gets its table, so it is there for the first
    // change. The code that posts a changed entry therefore needs no save of its own.
    listener_->OnDbChange = [this](TJDBListener&) {
        if (TISDNDaemonEx* daemon = daemonEx()) {
            daemon->SaveForwardings();
        }
    };
    listener_->SetJTableName("KVAws");
    activationColumns_ = std::make_unique<TColumnFit>(*JLVAwsActivation);
    queryColumns_ = std::make_unique<TColumnFit>(*JLVAwsQuery);
}

TAwsPage::~TAwsPage() = default;

// Builds the sheet of the entries that can be edited and sent: the buttons, the list and its
// pop-up. It runs once, from the constructor, and leaves the texts empty for ApplyCaptions.
void TAwsPage::buildActivationSheet() {
    TabSheetAwsActivation = new QWidget();
    TabSheetAwsActivation->setObjectName("TabSheetAwsActivation");
    PCAws->addTab(TabSheetAwsActivation, QString());
    auto* layout = new QVBoxLayout(TabSheetAwsActivation);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* bar = new QHBoxLayout();
    QWidget* sheet = TabSheetAwsActivation;
    BtnAwsNew = GlyphButton(sheet, "BtnAwsNew", "BTN_NEW");
    BtnAwsEdit = GlyphButton(sheet, "BtnAwsEdit", "BTN_EDIT");
    BtnAwsDel = GlyphButton(sheet, "BtnAwsDel", "BTN_DEL");
    BtnAwsActivate = GlyphButton(sheet, "BtnAwsActivate", "BTN_YES1");
    BtnAwsDeactivate = GlyphButton(sheet, "BtnAwsDeactivate", "BTN_NO1");
    BtnAwsExecuteAll = GlyphButton(sheet, "BtnAwsExecuteAll", "BTN_WORK");
    BtnAwsHelp = GlyphButton(sheet, "BtnAwsHelp", nullptr);
    for (QPushButton* button : {BtnAwsNew, BtnAwsEdit, BtnAwsDel}) {
        bar->addWidget(button);
    }
    bar->addSpacing(12);
    for (QPushButton* button : {BtnAwsActivate, BtnAwsDeactivate, BtnAwsExecuteAll}) {
        bar->addWidget(button);
    }
    bar->addStretch(1);
    bar->addWidget(BtnAwsHelp);
    layout->addLayout(bar);

    JLVAwsActivation = forwardingList(sheet, "JLVAwsActivation", images_.get());
    // The fifth column, index 4, exists in this list only. It belongs to the `true` passed to
    // showEntry below, which appends the message as the fourth sub-item.
    JLVAwsActivation->AddColumn(QStringLiteral("Meldung"), 300);
    JLVAwsActivation->SortByColumns("0", kSortAscending);
    JLVAwsActivation->OnShowEntry = [this](TJDBListView&, TListItem& item, TJRecord& record) {
        // The cast is not checked at run time: the table behind this list must hold TJAwsData
        // records and no others.
        showEntry(item, static_cast<const TJAwsData&>(record), true);
    };
    // A factory rather than a form: the list calls it with the owner when it needs an editor, and
    // the unique_ptr hands the new form over to the list.
    JLVAwsActivation->EditFormClass = [this](QWidget* owner) -> std::unique_ptr<TJDbFrmEditRecord> {
        return std::make_unique<TfrmAWSActivation>(owner, form_.Daemon().Loop(), form_.Daemon(),
                                                   form_.Localize());
    };
    layout->addWidget(JLVAwsActivation, 1);

    // The list is also the context object of the connections below. Qt drops them when the list is
    // destroyed, so the captured pointer is not used after that.
    TJDBListView* list = JLVAwsActivation;
    QObject::connect(BtnAwsNew, &QPushButton::clicked, list, [this, list] {
        // The result of the editor is not looked at: the sending step runs after a cancelled
        // dialog too, and then takes up whatever entries are still waiting in the two states.
        list->AddRecord();
        ExecuteAwsEntries({jasDoActivate, jasDoDeactivate});
    });
    QObject::connect(BtnAwsEdit, &QPushButton::clicked, list, [this, list] {
        list->EditSelected();
        ExecuteAwsEntries({jasDoActivate, jasDoDeactivate});
    });
    QObject::connect(BtnAwsDel, &QPushButton::clicked, list, [this, list] {
        // After the deletion the step still runs over the table, for entries waiting in one of the
        // two states.
        list->DeleteSelected();
        ExecuteAwsEntries({jasDoActivate, jasDoDeactivate});
    });
    QObject::connect(BtnAwsActivate, &QPushButton::clicked, list,
                     [this] { RequestSelected(true); });
    QObject::connect(BtnAwsDeactivate, &QPushButton::clicked, list,
                     [this] { RequestSelected(false); });
    QObject::connect(BtnAwsExecuteAll, &QPushButton::clicked, list, [this] {
        // Unlike the other buttons this one also takes the failed and the confirmed entries, so
        // requests that were answered before are sent again.
        ExecuteAwsEntries({jasActivateError, jasDeactivateError, jasDoActivate, jasDoDeactivate,
                           jasActivateConfirmed, jasDeactivateConfirmed});
    });
    QObject::connect(BtnAwsHelp, &QPushButton::clicked, list,
                     [] { ShowHelpContext(kHelpForwarding); });

    // The pop-up's items click the buttons of the same names.
    PopupMenuAws = new QMenu(list);
    PopupMenuAws->setObjectName("PopupMenuAws");
    miAwsNew = NamedItem(PopupMenuAws, "miAwsNew");
    miAwsEdit = NamedItem(PopupMenuAws, "miAwsEdit");
    miAwsDelete = NamedItem(PopupMenuAws, "miAwsDelete");
    PopupMenuAws->addSeparator();
    miAwsActivate = NamedItem(PopupMenuAws, "miAwsActivate");
    miAwsDeactivate = NamedItem(PopupMenuAws, "miAwsDeactivate");
    PopupMenuAws->addSeparator();
    miAwsExecuteAll = NamedItem(PopupMenuAws, "miAwsExecuteAll");
    const std::pair<QAction*, QPushButton*> items[] = {{miAwsNew, BtnAwsNew},
                                                       {miAwsEdit, BtnAwsEdit},
                                                       {miAwsDelete, BtnAwsDel},
                                                       {miAwsActivate, BtnAwsActivate},
                                                       {miAwsDeactivate, BtnAwsDeactivate},
                                                       {miAwsExecuteAll, BtnAwsExecuteAll}};
    for (const auto& [item, button] : items) {
        QObject::connect(item, &QAction::triggered, button, &QPushButton::click);
    }
    QObject::connect(PopupMenuAws, &QMenu::aboutToShow, list, [this, list] {
        // Asked afresh at each opening, as the selection may have changed since. The items for a
        // new entry and for executing all need no selection and stay as they are.
        const bool selected = list->ActionEnabled(1);
        for (QAction* item : {miAwsEdit, miAwsDelete, miAwsActivate, miAwsDeactivate}) {
            item->setEnabled(selected);
        }
    });
    // Qt emits customContextMenuRequested only under this policy. The position arrives in the
    // widget's coordinates, while popup wants global ones.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, list,
                     [this, list](QPoint at) { PopupMenuAws->popup(list->mapToGlobal(at)); });
}

// Builds the sheet that asks the network which forwardings are set and shows the answers. It has
// its own list on its own table, so a query does not touch the entries of the first sheet until
// TakeOverQuery is run.
void TAwsPage::buildQuerySheet() {
    TabSheetAwsQuery = new QWidget();
    TabSheetAwsQuery->setObjectName("TabSheetAwsQuery");
    PCAws->addTab(TabSheetAwsQuery, QString());
    QWidget* sheet = TabSheetAwsQuery;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(6, 6, 6, 6);
    LabAwsQueryMSN = new QLabel(sheet);
    LabAwsQueryMSN->setObjectName("LabAwsQueryMSN");
    LabAwsQueryMSN->setWordWrap(true);
    layout->addWidget(LabAwsQueryMSN);

    // Four columns: the number box spans 0 to 2 of the first row and the limit the same columns of
    // the second. The animation stands in column 3 beside both, and the radio buttons share the
    // third row. Column 2 takes the spare width.
    auto* controls = new QGridLayout();
    EditAwsQueryMSN = new QLineEdit(sheet);
    EditAwsQueryMSN->setObjectName("EditAwsQueryMSN");
    controls->addWidget(EditAwsQueryMSN, 0, 0, 1, 3);
    AwsAnimate = new QLabel(sheet);
    AwsAnimate->setObjectName("AwsAnimate");
    AwsAnimate->setFixedSize(40, 40);
    AwsAnimate->setAlignment(Qt::AlignCenter);
    controls->addWidget(AwsAnimate, 0, 3, 2, 1);
    LabAwsQueryMax = new QLabel(sheet);
    LabAwsQueryMax->setObjectName("LabAwsQueryMax");
    SEAWSQueryMaxConcurrentQueries = new QSpinBox(sheet);
    SEAWSQueryMaxConcurrentQueries->setObjectName("SEAWSQueryMaxConcurrentQueries");
    // LoadSettings reads the stored value with the same bounds, 1 and 6; change both together.
    SEAWSQueryMaxConcurrentQueries->setRange(1, 6);
    LabAwsQueryConcurrent = new QLabel(sheet);
    LabAwsQueryConcurrent->setObjectName("LabAwsQueryConcurrent");
    auto* limit = new QHBoxLayout();
    limit->addWidget(LabAwsQueryMax);
    limit->addWidget(SEAWSQueryMaxConcurrentQueries);
    limit->addWidget(LabAwsQueryConcurrent);
    limit->addStretch(1);
    controls->addLayout(limit, 1, 0, 1, 3);
    // The two radio buttons have the same parent, so Qt keeps them exclusive. StartQuery therefore
    // reads only the detailed one.
    RBAwsQueryFast = new QRadioButton(sheet);
    RBAwsQueryFast->setObjectName("RBAwsQueryFast");
    RBAwsQueryFast->setChecked(true);
    RBAwsQueryDetailed = new QRadioButton(sheet);
    RBAwsQueryDetailed->setObjectName("RBAwsQueryDetailed");
    controls->addWidget(RBAwsQueryFast, 2, 0);
    controls->addWidget(RBAwsQueryDetailed, 2, 1);
    controls->setColumnStretch(2, 1);
    layout->addLayout(controls);

    auto* bar = new QHBoxLayout();
    BtnAwsQueryStart = GlyphButton(sheet, "BtnAwsQueryStart", "BTN_FILTER");
    BtnAwsQueryTakeOver = GlyphButton(sheet, "BtnAwsQueryTakeOver", "BTN_XFER");
    bar->addWidget(BtnAwsQueryStart);
    bar->addWidget(BtnAwsQueryTakeOver);
    bar->addStretch(1);
    layout->addLayout(bar);

    JLVAwsQuery = forwardingList(sheet, "JLVAwsQuery", images_.get());
    JLVAwsQuery->SortByColumns("0", kSortAscending);
    // The network's answers are only shown: they are taken over, never changed here.
    JLVAwsQuery->SetLocked(true);
    JLVAwsQuery->OnShowEntry = [this](TJDBListView&, TListItem& item, TJRecord& record) {
        showEntry(item, static_cast<const TJAwsData&>(record), false);
    };
    layout->addWidget(JLVAwsQuery, 1);
    // The timer is not running yet, so this call draws the standing picture and leaves the frame
    // number alone.
    animationFrame_ = kAwsAnimationStopFrame;
    nextAnimationFrame();

    QObject::connect(BtnAwsQueryStart, &QPushButton::clicked, JLVAwsQuery,
                     [this] { StartQuery(); });
    QObject::connect(BtnAwsQueryTakeOver, &QPushButton::clicked, JLVAwsQuery,
                     [this] { TakeOverQuery(); });
}

QString TAwsPage::Caption() const {
    return form_.Text(46061);
}

int TAwsPage::HelpContext() const {
    return kHelpForwarding;
}

// Sets the texts by position: the text numbers run on in the order of the columns, so inserting a
// column or a text shifts the ones behind it.
void TAwsPage::ApplyCaptions() {
    PCAws->setTabText(0, form_.Text(46062));
    PCAws->setTabText(1, form_.Text(46063));
    for (int column = 0; column < 5; ++column) {
        // Column 0 takes text 46064 and column 4, the message, takes 46068.
        JLVAwsActivation->SetColumnCaption(column, form_.Text(46064 + column));
    }
    const std::pair<QPushButton*, std::uint32_t> buttons[] = {
        {BtnAwsNew, 46069},      {BtnAwsEdit, 46070},       {BtnAwsDel, 46071},
        {BtnAwsActivate, 46072}, {BtnAwsDeactivate, 46073}, {BtnAwsExecuteAll, 46074},
        {BtnAwsHelp, 46075},     {BtnAwsQueryStart, 46081}, {BtnAwsQueryTakeOver, 46082}};
    for (const auto& [button, id] : buttons) {
        button->setText(form_.Text(id));
    }
    LabAwsQueryMSN->setText(form_.Text(46076));
    LabAwsQueryMax->setText(form_.Text(46077));
    LabAwsQueryConcurrent->setText(form_.Text(46078));
    RBAwsQueryFast->setText(form_.Text(46079));
    RBAwsQueryDetailed->setText(form_.Text(46080));
    for (int column = 0; column < 4; ++column) {
        JLVAwsQuery->SetColumnCaption(column, form_.Text(46083 + column));
    }
    const std::pair<QAction*, std::uint32_t> items[] = {
        {miAwsNew, 46132},      {miAwsEdit, 46133},       {miAwsDelete, 46134},
        {miAwsActivate, 46135}, {miAwsDeactivate, 46136}, {miAwsExecuteAll, 46137}};
    for (const auto& [item, id] : items) {
        item->setText(form_.Text(id));
    }
    // The message in a row is text that showEntry put there in the former language; only reading
    // the rows again replaces it.
    Reload();
}

// Restores what SaveSettings writes: the first list's columns, the limit and the number box. The
// query list's columns and the choice between fast and detailed are not kept, so each new page
// starts with the fast query.
void TAwsPage::LoadSettings(TEZRegistry& store) {
    LoadListViewColumns(store, kAwsColumnsSection, *JLVAwsActivation);
    SEAWSQueryMaxConcurrentQueries->setValue(
        ReadSettingIntInRange(store, kMaxQueriesSetting, 1, 6, 1));
    EditAwsQueryMSN->setText(toQString(ReadSettingText(store, kQueryMsnSetting, "")));
}

void TAwsPage::SaveSettings(TEZRegistry& store) {
    SaveListViewColumns(store, kAwsColumnsSection, *JLVAwsActivation);
    store.WriteValue(kMaxQueriesSetting,
                     Variant(static_cast<std::int32_t>(SEAWSQueryMaxConcurrentQueries->value())));
    store.WriteValue(kQueryMsnSetting, Variant(fromQString(EditAwsQueryMSN->text())));
}

void TAwsPage::Reload() {
    JLVAwsActivation->Reload();
    JLVAwsQuery->Reload();
}

void TAwsPage::PageShown() {
    form_.StatusPanel(1)->clear();
}

// Takes the three kinds of forwarding answers and leaves other messages to the caller. A handled
// message gives result 0, also when it brought no record or the daemon has no forwarding tables.
bool TAwsPage::HandleMessage(const platform::Message& message, platform::LResult& result) {
    // For other messages lParam may be something else entirely. The cast alone does no harm; the
    // pointer is followed only inside the cases below, after the null check.
    const auto* answer = reinterpret_cast<const TCapiSupplServiceRecord*>(message.lParam);
    TISDNDaemonEx* daemon = daemonEx();
    switch (message.Msg) {
        case WM_DAEMON_CFACTIVATERESULT:
        case WM_DAEMON_CFDEACTIVATERESULT:
            if (answer != nullptr && daemon != nullptr) {
                // Activation and deactivation share this path, and the last argument tells them
                // apart. No save follows here, because the listener set up in the constructor
                // watches KVAws.
                ApplyForwardingAnswer(daemon->AwsTable(), *answer,
                                      message.Msg == WM_DAEMON_CFACTIVATERESULT);
            }
            break;
        case WM_DAEMON_CFINTERROGATERESULT:
            if (answer != nullptr && daemon != nullptr) {
                AppendInterrogationAnswer(daemon->AwsQueryTable(), *answer);
                if (answer->Info != 0) {
                    // A record that never enters a table: it only carries the answer's error into
                    // AnswerErrorText, which takes a TJAwsData.
                    TJAwsData failed;
                    StoreAnswer(failed, *answer);
                    const std::string error = AnswerErrorText(daemon->Engine(), failed);
                    form_.StatusPanel(1)->setText(form_.Text1(MSG_QUERY_ERROR, toQString(error)));
                }
            }
            // Stands outside the null check on purpose: an answer without a record is an answer
            // too. If it were not counted, the pending count would stay above 0 and the animation
            // would run on.
            query_.Answered();
            break;
        default:
            return false;
    }
    result = 0;
    return true;
}

// Gives null when the window's daemon is of another class. Each caller checks for that and then
// does nothing, or goes on without the tables.
TISDNDaemonEx* TAwsPage::daemonEx() const {
    return dynamic_cast<TISDNDaemonEx*>(&form_.Daemon());
}

void TAwsPage::ExecuteAwsEntries(std::initializer_list<int> states) {
    if (TISDNDaemonEx* daemon = daemonEx()) {
        // The qualified name is needed: inside the class the plain name finds this member, which
        // takes other arguments.
        korvane::ExecuteAwsEntries(daemon->Engine(), daemon->AwsTable(), states);
    }
}

// Marks the selected entries first and sends once after the loop. The sending goes by state, not
// by selection, so entries that were already waiting go out as well.
void TAwsPage::RequestSelected(bool activate) {
    TJTable* table = JLVAwsActivation->Table();
    if (table == nullptr) {
        return;
    }
    for (const std::int32_t id : JLVAwsActivation->SelectedRecordIds()) {
        // An id without a record, or with a record of another type, gives null and is passed over.
        if (auto* entry = dynamic_cast<TJAwsData*>(table->FindById(id))) {
            table->Locate(*entry);
            entry->AwsState = activate ? jasDoActivate : jasDoDeactivate;
            table->PostRecord(entry);
        }
    }
    ExecuteAwsEntries({jasDoActivate, jasDoDeactivate});
}

void TAwsPage::StartQuery() {
    TISDNDaemonEx* daemon = daemonEx();
    if (daemon == nullptr) {
        return;
    }
    // The old answers go first, since HandleMessage appends each new one to this table; otherwise
    // the results of two queries would stand mixed in the list.
    daemon->AwsQueryTable().Clear();
    JLVAwsQuery->Reload();
    // Must be set before Start, so that the first requests already run under the chosen limit. The
    // spin box holds 1 to 6, which fits the narrower type.
    daemon->Engine().MaxOutstanding =
        static_cast<std::uint16_t>(SEAWSQueryMaxConcurrentQueries->value());
    query_.Start(fromQString(EditAwsQueryMSN->text()), RBAwsQueryDetailed->isChecked());
}

void TAwsPage::TakeOverQuery() {
    TISDNDaemonEx* daemon = daemonEx();
    if (daemon == nullptr) {
        return;
    }
    // The answers join the entries with ids of their own and stay confirmed.
    const RecordBytes answers = daemon->AwsQueryTable().SaveToBytes();
    // The reader works on `answers`, which must live until the loading is done.
    RecordReader reader(answers);
    daemon->AwsTable().LoadFromStream(reader);
    JLVAwsActivation->Reload();
    daemon->SaveForwardings();
}

// The text of the message column. Only failed and confirmed requests have one; an entry in another
// state, such as one waiting to be sent, gets an empty text.
QString TAwsPage::MessageText(const TJAwsData& entry) const {
    // A lambda, so that the error's wording is worked out only for the two failed states and not
    // for every row drawn.
    const auto error = [&] { return toQString(AnswerErrorText(form_.Daemon().Engine(), entry)); };
    switch (entry.AwsState) {
        case jasActivateError:
            return form_.Text1(MSG_ACTIVATE_ERROR, error());
        case jasDeactivateError:
            return form_.Text1(MSG_DEACTIVATE_ERROR, error());
        case jasActivateConfirmed:
            return form_.Text(MSG_ACTIVATED);
        case jasDeactivateConfirmed:
            return form_.Text(MSG_DEACTIVATED);
        default:
            return {};
    }
}

// Fills one row for either list. Caption is column 0 and the sub-items follow as columns 1 to 3,
// with the message as column 4, so their order must match the columns added in forwardingList.
void TAwsPage::showEntry(TListItem& item, const TJAwsData& entry, bool withMessage) const {
    const TDaemonEngine& engine = form_.Daemon().Engine();
    item.Caption = toQString(entry.ServedNumber.Digits);
    item.SubItems = {toQString(entry.ForwardedToNumber.Digits),
                     toQString(engine.ForwardingTypeText(entry.ForwardingType)),
                     toQString(engine.BasicServiceText(entry.BasicService))};
    if (withMessage) {
        item.SubItems.append(MessageText(entry));
    }
    const std::size_t state = entry.AwsState;
    // The state is the index into a table of ten: state 8 gives image 0, state 9 gives image 3,
    // and state 10 gives -1, no image. A negative state becomes a huge unsigned number and ends at
    // -1 too.
    item.ImageIndex = state < std::size(kStateImages) ? kStateImages[state] : -1;
}

// Called by the query with the number of answers still awaited. Above 0 it keeps the status text
// current; at 0 it puts the page back to rest.
void TAwsPage::setPendingQueryCount(int count) {
    if (count > 0) {
        form_.StatusPanel(0)->setText(
            form_.Text1(kAwaitedAnswersText.For(count), QString::number(count)));
        // Only the first count starts the animation. When the count goes from 3 to 2 the timer is
        // already running, and starting over would make the picture jump back.
        if (!animation_.isActive()) {
            animationFrame_ = 0;
            animation_.start();
        }
        return;
    }
    // The timer must stop first: nextAnimationFrame would otherwise move on from the stop frame
    // after drawing it.
    animation_.stop();
    animationFrame_ = kAwsAnimationStopFrame;
    nextAnimationFrame();
    // Only the count in panel 0 goes; an error of the query in panel 1 stays readable.
    form_.StatusPanel(0)->clear();
    // Sorted by all four columns once no answer is awaited, so that several forwardings of one
    // number stand in a fixed order.
    JLVAwsQuery->SortByColumns("0,1,2,3", kSortAscending);
}

void TAwsPage::nextAnimationFrame() {
    AwsAnimate->setPixmap(AwsAnimationFrame(animationFrame_));
    if (animation_.isActive()) {
        // Counts round from 1 to 8: 7 % 8 + 1 is 8, and 8 % 8 + 1 is 1 again. At 120 ms a frame
        // one round takes 960 ms.
        animationFrame_ = animationFrame_ % kAwsAnimationStopFrame + 1;
    }
}

}  // namespace korvane
