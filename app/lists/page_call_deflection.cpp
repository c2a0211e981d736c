// The lists window's page of call deflection (TabSheetCD): the rules by which the daemon
// deflects an incoming call while it rings, each for an own number, a service, callers and a
// time window. Every change of a rule is saved at once.
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/help_wiring.h"
#include "app/lists/call_deflection_page.h"
#include "app/lists/frm_aws_activation.h"
#include "app/lists/frm_lists.h"
#include "app/lists/lists_pages.h"
#include "app/lists/page_controls.h"
#include "app/lists/time_profile.h"
#include "controls/listviews/jdb_list_view.h"
#include "controls/qt_text.h"
#include "daemon/daemon_engine.h"
#include "daemon/isdn_daemon_ex.h"
#include "foundation/list_view_columns.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/jdb_listener.h"

namespace korvane {
namespace {

// Used by both the help button and HelpContext(), so that the two open the same topic.
constexpr int kHelpDeflection = 100;
constexpr const char* kDeflectionColumnsSection = "Windows\\CallDeflection";

}  // namespace

// Builds the page from top to bottom: the buttons, the list with its callbacks, the pop-up, the
// connections and last the listener that saves. The captions set here are only stand-by texts
// until ApplyCaptions() puts in those of the chosen language.
TCallDeflectionPage::TCallDeflectionPage(TfrmLists& form) : TListsPage(form, "TabSheetCD") {
    QWidget* sheet = Sheet();
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    auto* bar = new QHBoxLayout();
    BtnCDNew = GlyphButton(sheet, "BtnCDNew", "BTN_NEW");
    BtnCDEdit = GlyphButton(sheet, "BtnCDEdit", "BTN_EDIT");
    BtnCDDel = GlyphButton(sheet, "BtnCDDel", "BTN_DEL");
    BtnCDHelp = GlyphButton(sheet, "BtnCDHelp", nullptr);
    for (QPushButton* b : {BtnCDNew, BtnCDEdit, BtnCDDel}) {
        bar->addWidget(b);
    }
    bar->addStretch(1);
    bar->addWidget(BtnCDHelp);
    layout->addLayout(bar);

    JLVCallDeflection = new TJDBListView(sheet);
    JLVCallDeflection->setObjectName("JLVCallDeflection");
    JLVCallDeflection->SetRowSelect(true);
    JLVCallDeflection->setSelectionMode(QAbstractItemView::ExtendedSelection);
    JLVCallDeflection->SetJTableName("KVCallDeflection");
    const std::pair<const char*, int> columns[] = {
        {"Status", 50},      {"Angerufene MSN", 100}, {"Weiterleiten auf", 100},
        {"Anr: Dienst", 80}, {"Anr: Nummer", 80},     {"Zeit/Datum", 150}};
    for (const auto& [caption, width] : columns) {
        JLVCallDeflection->AddColumn(QString::fromUtf8(caption), width);
    }
    JLVCallDeflection->SortByColumns("-1", kSortAscending);
    // A click on a column header leaves the rules in the order set above, because the list is told
    // not to sort.
    JLVCallDeflection->OnDBColumnClick = [](QWidget&, TJSortOrder&, std::string&, bool& doSort) {
        doSort = false;
    };
    // The cast is unchecked. It holds because the list is bound to the table "KVCallDeflection",
    // whose records are read here as TJCallDeflectionData.
    JLVCallDeflection->OnShowEntry = [this](TJDBListView&, TListItem& item, TJRecord& record) {
        showRule(item, static_cast<const TJCallDeflectionData&>(record));
    };
    // The list calls this when it needs the edit dialog. The form is captured by reference and has
    // to live as long as the list can ask for one; the daemon and the language are fetched anew
    // for each dialog.
    JLVCallDeflection->EditFormClass =
        [&form](QWidget* owner) -> std::unique_ptr<TJDbFrmEditRecord> {
        return std::make_unique<TfrmAWSActivation>(owner, form.Daemon().Loop(), form.Daemon(),
                                                   form.Localize());
    };
    layout->addWidget(JLVCallDeflection, 1);

    PopupMenuCD = new QMenu(sheet);
    PopupMenuCD->setObjectName("PopupMenuCD");
    miCDNew = NamedItem(PopupMenuCD, "miCDNew");
    miCDEdit = NamedItem(PopupMenuCD, "miCDEdit");
    miCDDelete = NamedItem(PopupMenuCD, "miCDDelete");
    PopupMenuCD->addSeparator();
    miCDActive = NamedItem(PopupMenuCD, "miCDActive");
    miCDInactive = NamedItem(PopupMenuCD, "miCDInactive");
    for (QAction* a : {miCDActive, miCDInactive}) {
        a->setCheckable(true);
    }
    // "&Neu" clicks its button (a rule made from the template); edit and delete are the list's.
    JLVCallDeflection->Popup().Items[1] = miCDEdit;
    // In the list's own pop-up, slot 1 stands for editing and slot 2 for deleting. These two items
    // therefore need no connection of their own below, unlike the others.
    JLVCallDeflection->Popup().Items[2] = miCDDelete;
    JLVCallDeflection->HookPopupMenu(PopupMenuCD);
    // The marks are worked out just before the menu appears, so that they follow the present
    // selection. Qt also flips a checkable action when it is clicked, and this puts such a mark
    // right again at the next opening.
    QObject::connect(PopupMenuCD, &QMenu::aboutToShow, JLVCallDeflection,
                     [this] { updateActiveItems(); });
    QObject::connect(miCDActive, &QAction::triggered, JLVCallDeflection,
                     [this] { SetSelectedActive(true); });
    QObject::connect(miCDInactive, &QAction::triggered, JLVCallDeflection,
                     [this] { SetSelectedActive(false); });

    TJDBListView* list = JLVCallDeflection;
    // click() does nothing while the button is disabled, so the menu item cannot get past a
    // disabled button.
    QObject::connect(miCDNew, &QAction::triggered, BtnCDNew, &QPushButton::click);
    // The list is the context object of these connections, so Qt cuts them when the list is
    // destroyed and no handler runs after that.
    QObject::connect(BtnCDNew, &QPushButton::clicked, list, [this] { NewRule(); });
    QObject::connect(BtnCDEdit, &QPushButton::clicked, list, [list] { list->EditSelected(); });
    QObject::connect(BtnCDDel, &QPushButton::clicked, list, [list] { list->DeleteSelected(); });
    QObject::connect(BtnCDHelp, &QPushButton::clicked, list,
                     [] { ShowHelpContext(kHelpDeflection); });

    // A rule the user changed is on the disk at once.
    listener_ = std::make_unique<TJDBListener>();
    // SetSelectedActive() does not save by itself; it posts the record and leaves the saving to
    // this listener. A daemon that is not a TISDNDaemonEx fails the cast, and then nothing is
    // written here.
    listener_->OnDbChange = [this](TJDBListener&) {
        if (auto* daemon = dynamic_cast<TISDNDaemonEx*>(&form_.Daemon())) {
            daemon->SaveCallDeflections();
        }
    };
    listener_->SetJTableName("KVCallDeflection");
    // Made once the columns are in place, since it works on the finished list.
    columns_ = std::make_unique<TColumnFit>(*JLVCallDeflection);
}

// Defaulted here, where the types of the listener and the column fit are complete, as a unique_ptr
// needs for deleting them.
TCallDeflectionPage::~TCallDeflectionPage() = default;

std::unique_ptr<TListsPage> MakeCallDeflectionPage(TfrmLists& form) {
    return std::make_unique<TCallDeflectionPage>(form);
}

QString TCallDeflectionPage::Caption() const {
    return form_.Text(46090);
}

int TCallDeflectionPage::HelpContext() const {
    return kHelpDeflection;
}

void TCallDeflectionPage::ApplyCaptions() {
    // The text numbers run in column order, so column 0 takes 46091 and column 5 takes 46096. A
    // column added to the constructor's table needs this bound raised and a text at the matching
    // number.
    for (int i = 0; i < 6; ++i) {
        JLVCallDeflection->SetColumnCaption(i, form_.Text(46091 + static_cast<std::uint32_t>(i)));
    }
    BtnCDNew->setText(form_.Text(46097));
    BtnCDEdit->setText(form_.Text(46098));
    BtnCDDel->setText(form_.Text(46099));
    BtnCDHelp->setText(form_.Text(46100));
    const std::pair<QAction*, std::uint32_t> items[] = {{miCDNew, 46138},
                                                        {miCDEdit, 46139},
                                                        {miCDDelete, 46140},
                                                        {miCDActive, 46141},
                                                        {miCDInactive, 46142}};
    for (const auto& [action, id] : items) {
        action->setText(form_.Text(id));
    }
    // The cells hold finished texts in the old language, such as active or inactive, so the rows
    // are filled again through showRule().
    JLVCallDeflection->Reload();
}

void TCallDeflectionPage::LoadSettings(TEZRegistry& store) {
    LoadListViewColumns(store, kDeflectionColumnsSection, *JLVCallDeflection);
}

void TCallDeflectionPage::SaveSettings(TEZRegistry& store) {
    SaveListViewColumns(store, kDeflectionColumnsSection, *JLVCallDeflection);
}

void TCallDeflectionPage::Reload() {
    JLVCallDeflection->Reload();
}

// Fills one row. The caption is column 0 and the sub-items are columns 1 to 5, so their order has
// to match the constructor's column table. Any Active value other than 0 shows as active, not just
// the 255 written by this page.
void TCallDeflectionPage::showRule(TListItem& item, const TJCallDeflectionData& rule) const {
    const TDaemonEngine& engine = form_.Daemon().Engine();
    item.Caption = form_.Text(rule.Active != 0 ? 46164 : 46165);
    item.SubItems = {toQString(rule.Msn), toQString(rule.Target.Digits),
                     toQString(engine.BasicServiceText(rule.BasicService)),
                     RuleCallerText(form_, rule.CallerFilter, rule.CallerNumber),
                     RuleTimeText(form_, rule)};
}

// Starts a rule that is active and has no limit on callers, time of day or weekday; the own number
// and the target keep the record's defaults. The template is a local variable and ends with this
// call.
void TCallDeflectionPage::NewRule() {
    TJCallDeflectionData rule;
    rule.Active = 255;
    rule.PresentationAllowed = 255;  // the rule's valid mark
    rule.CallerFilter = kCallerEvery;
    rule.BasicService = 0;
    rule.TimeMode = kTimeWholeDay;
    rule.WeekDays.fill(255);
    JLVCallDeflection->AddRecordFrom(&rule);
}

// Gives the first of the selected rules, or null when nothing is selected, the list has no table,
// the id is no longer found or the record is of another type. The pointer leads to the table's own
// record, so a change through it changes the rule itself.
TJCallDeflectionData* TCallDeflectionPage::selectedRule() const {
    const std::vector<std::int32_t> ids = JLVCallDeflection->SelectedRecordIds();
    TJTable* table = JLVCallDeflection->Table();
    if (ids.empty() || table == nullptr) {
        return nullptr;
    }
    return dynamic_cast<TJCallDeflectionData*>(table->FindById(ids.front()));
}

// Exactly one of the two items carries the mark. With Active at 255 it is the active item, with 0
// the inactive one. Without a selected rule both are disabled and the mark rests on the inactive
// item.
void TCallDeflectionPage::updateActiveItems() {
    const TJCallDeflectionData* rule = selectedRule();
    miCDActive->setEnabled(rule != nullptr);
    miCDInactive->setEnabled(rule != nullptr);
    const bool active = rule != nullptr && rule->Active != 0;
    miCDActive->setChecked(active);
    miCDInactive->setChecked(!active);
}

// Changes the record in place and then posts it. The post is what tells the table's listeners, so
// leaving it out would change the rule in memory without saving it.
void TCallDeflectionPage::SetSelectedActive(bool active) {
    TJCallDeflectionData* rule = selectedRule();
    TJTable* table = JLVCallDeflection->Table();
    if (rule == nullptr || table == nullptr) {
        return;
    }
    rule->Active = active ? 255 : 0;
    table->PostRecord(rule);
}

}  // namespace korvane
