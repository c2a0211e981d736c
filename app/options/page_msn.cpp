/*
 * Shows the user's own numbers in a list and in an editable combo, both fed from the table
 * "KVTelDbMSN", and edits the telephony settings for the outgoing number, CLIR and vanity
 * characters. Load reloads both views and then reads the settings; Apply and ApplyVanity write
 * them back in two separate steps. Adding and deleting numbers and clearing the redial list start
 * directly from their buttons and do not wait for an apply.
 */
#include "app/options/page_msn.h"

#include <QMenu>

#include "app/options/frm_msn_maske.h"
#include "controls/qt_text.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/ez_registry.h"
#include "foundation/records/msn_records.h"

namespace korvane {
namespace {

constexpr TCaption kMsnCaptions[] = {
    {"TSISDN", 45075},          {"GroupBoxOwnMsn", 45076},   {"BtnOwnMSNNew", 45077},
    {"BtnOwnMSNDelete", 45078}, {"LabOwnMSN", 45079},        {"CBCLIR", 45080},
    {"GroupBoxRedial", 45083},  {"BtnClearReDialDb", 45084}, {"CBTranslateVanityChars", 45085},
};
// Column headings are not controls with an object name, so Captions sets them by index instead of
// through the table above.
constexpr std::uint32_t kColumnMsn = 45081;
constexpr std::uint32_t kColumnName = 45082;

}  // namespace

TSISDN::TSISDN(TOptionsContext& context, QWidget* parent)
    : TOptionsPage("TSISDN", context, parent) {
    auto* page = new QVBoxLayout(this);
    QGroupBox* own = NewGroup(this, "GroupBoxOwnMsn");
    auto* grid = new QGridLayout(own);
    JLVOwnMSN = new TJDBListView(own);
    JLVOwnMSN->setObjectName("JLVOwnMSN");
    JLVOwnMSN->SetRowSelect(true);
    JLVOwnMSN->AddColumn(QString(), 120);
    JLVOwnMSN->AddColumn(QString(), 220);
    JLVOwnMSN->SetJTableName("KVTelDbMSN");
    // The cast is unchecked and relies on the table named above holding TJMSNData records; another
    // table name needs another cast here and in the combo's handler. SubItems fills the second
    // column.
    JLVOwnMSN->OnShowEntry = [](TJDBListView&, TListItem& item, TJRecord& record) {
        const auto& msn = static_cast<const TJMSNData&>(record);
        item.Caption = toQString(msn.Msn());
        item.SubItems = QStringList{toQString(msn.Name())};
    };
    // New own numbers go through the editor; a row is not edited there (delete and add).
    TLocalize& localize = context.Localize;
    platform::MessageLoop& loop = context.Daemon.Loop();
    // The loop and the localisation are captured by reference and used whenever an editor is
    // opened, so both must outlive the list.
    JLVOwnMSN->EditFormClass = [&loop, &localize](QWidget* owner) {
        return std::make_unique<TfrmMSNMaske>(loop, localize, owner);
    };
    auto* popup = new QMenu(JLVOwnMSN);
    popup->setObjectName("PopupMenuOwnMSN");
    // The actions start without text, and Captions labels them by slot: 0 adds, 2 deletes. The
    // slots must be filled before Captions runs, as it uses these pointers unchecked.
    for (int index = 0; index < 3; ++index) {
        JLVOwnMSN->Popup().Items[index] = popup->addAction(QString());
    }
    // Slot 1 is switched off, which is why Captions gives it no text.
    JLVOwnMSN->Popup().Show[1] = false;
    JLVOwnMSN->HookPopupMenu(popup);
    grid->addWidget(JLVOwnMSN, 0, 0, 3, 1);
    BtnOwnMSNNew = NewButton(own, "BtnOwnMSNNew");
    BtnOwnMSNDelete = NewButton(own, "BtnOwnMSNDelete");
    grid->addWidget(BtnOwnMSNNew, 0, 1);
    grid->addWidget(BtnOwnMSNDelete, 1, 1);
    grid->setRowStretch(2, 1);
    QLabel* ownLabel = NewLabel(own, "LabOwnMSN");
    JCBOwnMSN = new TJDBComboBox(own);
    JCBOwnMSN->setObjectName("JCBOwnMSN");
    // Being editable, the combo can hold a number that is not in the table; Load and Apply work
    // with its text, not with a selected row.
    JCBOwnMSN->setEditable(true);
    JCBOwnMSN->SetJTableName("KVTelDbMSN");
    JCBOwnMSN->OnShowEntry = [](TJDBComboBox& combo, int index, TJRecord& record) {
        combo.setItemText(index, toQString(static_cast<const TJMSNData&>(record).Msn()));
    };
    ownLabel->setBuddy(JCBOwnMSN);
    auto* outgoing = new QHBoxLayout;
    outgoing->addWidget(ownLabel);
    outgoing->addWidget(JCBOwnMSN, 1);
    grid->addLayout(outgoing, 3, 0, 1, 2);
    CBCLIR = NewCheckBox(own, "CBCLIR");
    grid->addWidget(CBCLIR, 4, 0, 1, 2);
    page->addWidget(own, 1);

    QGroupBox* redial = NewGroup(this, "GroupBoxRedial");
    auto* redialRow = new QHBoxLayout(redial);
    BtnClearReDialDb = NewButton(redial, "BtnClearReDialDb");
    BtnClearReDialDb->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    redialRow->addWidget(BtnClearReDialDb);
    redialRow->addStretch();
    page->addWidget(redial);
    CBTranslateVanityChars = NewCheckBox(this, "CBTranslateVanityChars");
    page->addWidget(CBTranslateVanityChars);

    connect(BtnOwnMSNNew, &QPushButton::clicked, this, [this] { JLVOwnMSN->AddRecord(); });
    connect(BtnOwnMSNDelete, &QPushButton::clicked, this, [this] { JLVOwnMSN->DeleteSelected(); });
    connect(BtnClearReDialDb, &QPushButton::clicked, this, [this] { BtnClearReDialDbClick(); });
}

std::span<const TCaption> TSISDN::CaptionTable() const {
    return kMsnCaptions;
}

// The popup entries share their text ids with the two buttons, so both always read the same.
void TSISDN::Captions(const TTextOf& textOf) {
    TOptionsPage::Captions(textOf);
    JLVOwnMSN->SetColumnCaption(0, textOf(kColumnMsn));
    JLVOwnMSN->SetColumnCaption(1, textOf(kColumnName));
    // The list's popup: add and delete, as the buttons beside it.
    JLVOwnMSN->Popup().Items[0]->setText(textOf(45077));
    JLVOwnMSN->Popup().Items[2]->setText(textOf(45078));
}

void TSISDN::Load() {
    JLVOwnMSN->Reload();
    JLVOwnMSN->SortByColumns("0", kSortAscending);
    JCBOwnMSN->Reload();
    JCBOwnMSN->SortByColumns("0", kSortAscending);
    const TDbFileTelephony& telephony = ctx_.Daemon.Telephony();
    // Set after the rows are loaded and sorted, because changing the rows of an editable combo box
    // can change its edit text. The stored number thus shows even when no row matches it.
    JCBOwnMSN->setEditText(toQString(telephony.OwnMsn()));
    CBCLIR->setChecked(telephony.Clir());
    CBTranslateVanityChars->setChecked(telephony.TranslateVanity());
}

// Takes the number as typed, less surrounding blanks, and does not compare it with the table; an
// empty edit stores an empty number. The vanity switch is left to ApplyVanity, so a caller that
// wants every setting of the page saved needs both calls.
void TSISDN::Apply() {
    TDbFileTelephony& telephony = ctx_.Daemon.Telephony();
    telephony.SetOwnMsn(fromQString(JCBOwnMSN->currentText().trimmed()));
    telephony.SetClir(CBCLIR->isChecked());
}

void TSISDN::ApplyVanity() {
    ctx_.Daemon.Telephony().SetTranslateVanity(CBTranslateVanityChars->isChecked());
}

// Takes effect at once, without a question and without an apply. Saving comes last so that the
// stored copy is overwritten with the emptied table; without it the old numbers would remain in
// the store.
void TSISDN::BtnClearReDialDbClick() {
    TJNumberTable& recent = ctx_.Daemon.Telephony().RecentCalls();
    recent.Clear();
    recent.Pack();
    recent.SaveToRegistry(ctx_.Store(), "Numbers\\DbRecentCalls");
}

}  // namespace korvane
