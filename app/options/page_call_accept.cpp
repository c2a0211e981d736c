/*
 * Builds the page that decides which incoming calls are taken, and moves its settings between the
 * controls and the daemon. The accept mode travels through Load and Apply: Load reads it from the
 * telephony settings into three radio buttons, and Apply writes it back. The two number lists
 * bypass Apply, since adding, editing and deleting work directly on the tables behind them. Load
 * fills the lists and brings the enabled state in line with the chosen mode, so it belongs before
 * any use of the page. PackTables comes last, once no more rows are edited or deleted.
 */
#include "app/options/page_call_accept.h"

#include <QGuiApplication>

#include "controls/qt_text.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/number_records.h"

namespace korvane {
namespace {

constexpr TCaption kCaptions[] = {
    {"TSCallAccept", 45086},   {"RBAcceptAll", 45087}, {"RBAcceptNone", 45088},
    {"RBAcceptListed", 45089}, {"BtnDbMsnNeu", 45090}, {"BtnDbMsnDelete", 45091},
    {"GroupBoxReject", 45093}, {"BtnTlnNeu", 45094},   {"BtnTlnDelete", 45095},
};
// The column headings are set in Captions by column index, not through the name table above.
constexpr std::uint32_t kColumnAccept = 45092;
constexpr std::uint32_t kColumnReject = 45096;

}  // namespace

TSCallAccept::TSCallAccept(TOptionsContext& context, QWidget* parent)
    : TOptionsPage("TSCallAccept", context, parent) {
    auto* page = new QVBoxLayout(this);
    QGroupBox* accept = NewGroup(this, "GroupBoxAccept");
    auto* acceptRows = new QGridLayout(accept);
    RBAcceptAll = NewRadio(accept, "RBAcceptAll");
    RBAcceptNone = NewRadio(accept, "RBAcceptNone");
    RBAcceptListed = NewRadio(accept, "RBAcceptListed");
    acceptRows->addWidget(RBAcceptAll, 0, 0, 1, 2);
    acceptRows->addWidget(RBAcceptNone, 1, 0, 1, 2);
    acceptRows->addWidget(RBAcceptListed, 2, 0, 1, 2);
    JLVAcceptMsn = numberList(accept, "JLVAcceptMsn", "KVTelDbAcceptMsn");
    BtnDbMsnNeu = NewButton(accept, "BtnDbMsnNeu");
    BtnDbMsnDelete = NewButton(accept, "BtnDbMsnDelete");
    acceptRows->addWidget(JLVAcceptMsn, 3, 0, 3, 1);
    acceptRows->addWidget(BtnDbMsnNeu, 3, 1);
    acceptRows->addWidget(BtnDbMsnDelete, 4, 1);
    acceptRows->setRowStretch(5, 1);
    acceptRows->setColumnMinimumWidth(0, 200);
    page->addWidget(accept, 1);

    QGroupBox* reject = NewGroup(this, "GroupBoxReject");
    auto* rejectRows = new QGridLayout(reject);
    JLVRejectNumber = numberList(reject, "JLVRejectNumber", "KVTelDbRejectNumber");
    BtnTlnNeu = NewButton(reject, "BtnTlnNeu");
    BtnTlnDelete = NewButton(reject, "BtnTlnDelete");
    rejectRows->addWidget(JLVRejectNumber, 0, 0, 3, 1);
    rejectRows->addWidget(BtnTlnNeu, 0, 1);
    rejectRows->addWidget(BtnTlnDelete, 1, 1);
    rejectRows->setRowStretch(2, 1);
    page->addWidget(reject, 1);

    // setChecked emits no clicked signal, so code that checks one of these buttons must call
    // RBAcceptClick itself, as Load does.
    for (QRadioButton* radio : {RBAcceptAll, RBAcceptNone, RBAcceptListed}) {
        connect(radio, &QRadioButton::clicked, this, [this] { RBAcceptClick(); });
    }
    connect(BtnDbMsnNeu, &QPushButton::clicked, this, [this] { NewNumber(JLVAcceptMsn); });
    connect(BtnTlnNeu, &QPushButton::clicked, this, [this] { NewNumber(JLVRejectNumber); });
    connect(BtnDbMsnDelete, &QPushButton::clicked, this, [this] { DeleteNumbers(JLVAcceptMsn); });
    connect(BtnTlnDelete, &QPushButton::clicked, this, [this] { DeleteNumbers(JLVRejectNumber); });
}

// Both lists come from here and differ only in object name and table. The named table must hold
// TJNumberData records, because the display callback casts to that type without a check.
TJDBListView* TSCallAccept::numberList(QWidget* parent, const char* name, const char* table) {
    auto* list = new TJDBListView(parent);
    list->setObjectName(name);
    list->SetRowSelect(true);
    list->AddColumn(QString(), 180);
    list->SetJTableName(table);
    list->OnShowEntry = [](TJDBListView&, TListItem& item, TJRecord& record) {
        item.Caption = toQString(static_cast<const TJNumberData&>(record).Number());
    };
    // Rows are edited in place.
    list->SetReadOnly(false);
    // The list holds this callback, so the captured list pointer stays valid for as long as the
    // callback can run.
    list->OnEdited = [this, list](TCustomEnhListView&, int item, QString& text) {
        JLVEdited(*list, item, text);
    };
    // The lists show neither add, edit nor delete in their popup menus.
    for (bool& shown : list->Popup().Show) {
        shown = false;
    }
    return list;
}

std::span<const TCaption> TSCallAccept::CaptionTable() const {
    return kCaptions;
}

void TSCallAccept::Captions(const TTextOf& textOf) {
    TOptionsPage::Captions(textOf);
    JLVAcceptMsn->SetColumnCaption(0, textOf(kColumnAccept));
    JLVRejectNumber->SetColumnCaption(0, textOf(kColumnReject));
}

void TSCallAccept::Load() {
    JLVAcceptMsn->Reload();
    JLVRejectNumber->Reload();
    const std::uint8_t mode = ctx_.Daemon.Telephony().AcceptMode();
    // A stored mode that is neither "none" nor "listed" shows as "accept all", and Apply then
    // stores kAcceptAll unless another button is chosen.
    SetCheckedQuietly(mode == kAcceptNone         ? RBAcceptNone
                      : mode == kAcceptListedMsns ? RBAcceptListed
                                                  : RBAcceptAll,
                      true);
    RBAcceptClick();
}

void TSCallAccept::Apply() {
    ctx_.Daemon.Telephony().SetAcceptMode(RBAcceptNone->isChecked()     ? kAcceptNone
                                          : RBAcceptListed->isChecked() ? kAcceptListedMsns
                                                                        : kAcceptAll);
}

void TSCallAccept::RBAcceptClick() {
    const bool listed = RBAcceptListed->isChecked();
    BtnDbMsnNeu->setEnabled(listed);
    BtnDbMsnDelete->setEnabled(listed);
    JLVAcceptMsn->setEnabled(listed);
    // The colours come from the application's palette because the list's own still carries those
    // of the previous call, from which the normal look could not be restored when "listed" is
    // chosen again.
    QPalette palette = JLVAcceptMsn->palette();
    const QPalette standard = QGuiApplication::palette();
    palette.setColor(QPalette::Base, standard.color(listed ? QPalette::Base : QPalette::Button));
    palette.setColor(QPalette::Text, standard.color(listed ? QPalette::Text : QPalette::Dark));
    JLVAcceptMsn->setPalette(palette);
    if (!listed) {
        JLVAcceptMsn->ClearSelectedItems();
    }
}

// The record is posted while still empty, because its row must exist before the caption can be
// edited. The typed number arrives later through JLVEdited.
void TSCallAccept::NewNumber(TJDBListView* list) {
    TJTable* table = list->Table();
    if (table == nullptr) {
        return;
    }
    TJRecord* record = table->Append();
    if (record == nullptr) {
        return;
    }
    table->PostRecord(record);  // the list adds and selects its row
    list->setFocus();
    const std::vector<int> selected = list->SelectedItems();
    if (!selected.empty()) {
        list->EditCaption(selected.front());
    }
}

void TSCallAccept::DeleteNumbers(TJDBListView* list) {
    list->DeleteSelected();
}

// Since `text` is a reference, trimming also changes what the caller gets back: " 0221 " becomes
// "0221" both there and in the record. The row is matched to its record by id, not by its position
// in the list.
void TSCallAccept::JLVEdited(TJDBListView& list, int item, QString& text) {
    TJTable* table = list.Table();
    if (table == nullptr) {
        return;
    }
    text = text.trimmed();
    // dynamic_cast turns null into null, so a record that is not found and one of another type are
    // both skipped without a write.
    if (auto* number = dynamic_cast<TJNumberData*>(table->FindById(list.ItemRecordId(item)))) {
        number->SetNumber(fromQString(text));
        table->PostRecord(number);
    }
}

void TSCallAccept::PackTables() {
    for (TJDBListView* list : {JLVAcceptMsn, JLVRejectNumber}) {
        if (TJTable* table = list->Table()) {
            table->Pack();
        }
    }
}

}  // namespace korvane
