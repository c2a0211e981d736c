/*
 * Runs the modal editor of one phone-book entry, from building its controls to writing them back.
 * FormShow fills the controls when the dialog is shown, from the template for a new entry if there
 * is one, and BtnOKClick checks the texts and then stores them in the record itself. Captions come
 * separately, through the language message that handle() passes on to applyCaptions. Reading and
 * writing share one convention for the speed-dial key: the record keeps the digit plus one, so
 * that 0 can mean no speed dial.
 */
#include "app/lists/frm_adr_maske.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <unordered_set>

#include "app/dialog_buttons.h"
#include "app/field_width.h"
#include "app/help_wiring.h"
#include "controls/qt_text.h"
#include "daemon/lookup/isdn_telephony.h"
#include "foundation/records/call_log_text.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/phone_book_records.h"

namespace korvane {
namespace {

constexpr int kHelpPhoneBook = 30;
// This text and the next hold several items separated by commas, which FormShow splits into the
// lines of a combo box.
constexpr std::uint32_t kDefaultCategories = 47012;
constexpr std::uint32_t kKeyCombinations = 47013;
constexpr std::uint32_t MSG_TEXT_TOO_LONG = 47014;

QStringList commaText(const QString& text) {
    QStringList items;
    for (const std::string& item : SplitCommaText(fromQString(text))) {
        items.append(toQString(item));
    }
    return items;
}

// An enabled control gets the window's colour, a disabled one the buttons' face.
void showEnabled(QWidget* control, bool enabled) {
    control->setEnabled(enabled);
    QPalette palette = control->palette();
    const QPalette& standard = control->style()->standardPalette();
    const QColor face = enabled ? standard.color(QPalette::Active, QPalette::Base)
                                : standard.color(QPalette::Active, QPalette::Button);
    // The colour goes into all three groups, since Qt paints a disabled control from Disabled and
    // one in a background window from Inactive; with a group left out, the face would change with
    // the window's state.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, face);
    }
    control->setPalette(palette);
}

}  // namespace

TfrmAdrMaske::TfrmAdrMaske(QWidget* owner, platform::MessageLoop& loop, TISDNTelephony& telephony,
                           TLocalize& localize)
    : TJDbFrmEditRecord(owner),
      telephony_(telephony),
      localize_(localize),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmAdrMaske") {
    setObjectName("TfrmAdrMaske");
    // The controls are built before the target registers for the language, because applyCaptions
    // writes to them without a null check.
    buildControls();
    SetHelpContext(this, kHelpPhoneBook);
    ShowTooLong = [this](const QString& message) {
        QMessageBox::warning(this, windowTitle(), message);
    };
    target_.registerWithLanguage(localize_);
}

QString TfrmAdrMaske::text(std::uint32_t id) const {
    return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id));
}

void TfrmAdrMaske::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout();
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    LabName = label("LabName");
    EditName = new QLineEdit(this);
    EditName->setObjectName("EditName");
    LabNr = label("LabNr");
    EditNr = new QLineEdit(this);
    EditNr->setObjectName("EditNr");
    LabCategory = label("LabCategory");
    CBAdressCategory = new QComboBox(this);
    CBAdressCategory->setObjectName("CBAdressCategory");
    CBAdressCategory->setEditable(true);
    // Typed text stays in the edit field and is not added to the list on Enter.
    CBAdressCategory->setInsertPolicy(QComboBox::NoInsert);
    const std::array<std::pair<QLabel*, QWidget*>, 3> rows = {
        std::pair<QLabel*, QWidget*>{LabName, EditName},
        {LabNr, EditNr},
        {LabCategory, CBAdressCategory}};
    for (int row = 0; row < 3; ++row) {
        fields->addWidget(rows[row].first, row, 0);
        fields->addWidget(rows[row].second, row, 1);
        rows[row].first->setBuddy(rows[row].second);
    }
    fields->setColumnStretch(1, 1);
    layout->addLayout(fields);

    GroupBoxOptions = new QGroupBox(this);
    GroupBoxOptions->setObjectName("GroupBoxOptions");
    auto* options = new QGridLayout(GroupBoxOptions);
    CBShowKurzwahl = new QCheckBox(GroupBoxOptions);
    CBShowKurzwahl->setObjectName("CBShowKurzwahl");
    LabKurzwahlKey = new QLabel(GroupBoxOptions);
    LabKurzwahlKey->setObjectName("LabKurzwahlKey");
    CBKurzwahlShortcut = new QComboBox(GroupBoxOptions);
    CBKurzwahlShortcut->setObjectName("CBKurzwahlShortcut");
    SEKurzwahlKey = new QSpinBox(GroupBoxOptions);
    SEKurzwahlKey->setObjectName("SEKurzwahlKey");
    // The digit as the user sees it; the record holds it plus one.
    SEKurzwahlKey->setRange(0, 9);
    LabKurzwahlKey->setBuddy(CBKurzwahlShortcut);
    CBSelectMSN = new QCheckBox(GroupBoxOptions);
    CBSelectMSN->setObjectName("CBSelectMSN");
    JCBOwnMSN = new TJDBComboBox(GroupBoxOptions);
    JCBOwnMSN->setObjectName("JCBOwnMSN");
    JCBOwnMSN->setEditable(true);
    JCBOwnMSN->setInsertPolicy(QComboBox::NoInsert);
    JCBOwnMSN->SetJTableName("KVTelDbMSN");
    // Each own number is shown by its number.
    JCBOwnMSN->OnShowEntry = [](TJDBComboBox& box, int index, TJRecord& record) {
        // The cast is unchecked and relies on the table named above handing out TJMSNData records.
        box.setItemText(index, toQString(static_cast<TJMSNData&>(record).Msn()));
    };
    options->addWidget(CBShowKurzwahl, 0, 0, 1, 3);
    options->addWidget(LabKurzwahlKey, 1, 0);
    options->addWidget(CBKurzwahlShortcut, 1, 1);
    options->addWidget(SEKurzwahlKey, 1, 2);
    options->addWidget(CBSelectMSN, 2, 0, 1, 3);
    options->addWidget(JCBOwnMSN, 3, 0, 1, 3);
    options->setColumnStretch(1, 1);
    layout->addWidget(GroupBoxOptions);

    const TDialogButtons buttons = AddDialogButtons(*this, *layout);
    BtnOK = buttons.OK;
    BtnCancel = buttons.Cancel;
    BtnHelp = buttons.Help;
    setMinimumWidth(400);

    // The toggled signal also fires when FormShow sets a box by code, but only if its state really
    // changes.
    connect(CBShowKurzwahl, &QCheckBox::toggled, this, [this] { CBShowKurzwahlClick(); });
    connect(CBSelectMSN, &QCheckBox::toggled, this, [this] { CBSelectMSNClick(); });
    // A false result means that a text was too long; the dialog then stays open with what was
    // typed.
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        if (BtnOKClick()) {
            accept();
        }
    });
    connect(BtnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpPhoneBook); });
}

platform::LResult TfrmAdrMaske::handle(const platform::Message& message) {
    if (message.Msg == WM_LANGUAGECHANGED) {
        applyCaptions();
    }
    return 0;
}

void TfrmAdrMaske::applyCaptions() {
    setWindowTitle(text(47000));
    BtnOK->setText(text(47001));
    BtnCancel->setText(text(47002));
    LabName->setText(text(47003));
    LabNr->setText(text(47004));
    LabCategory->setText(text(47005));
    GroupBoxOptions->setTitle(text(47006));
    LabKurzwahlKey->setText(text(47007));
    CBShowKurzwahl->setText(text(47008));
    // toInt gives 0 when the text is no number. FormShow later puts the entry's own digit in place
    // of this value.
    SEKurzwahlKey->setValue(text(47009).toInt());
    CBSelectMSN->setText(text(47010));
    BtnHelp->setText(text(47011));
}

void TfrmAdrMaske::showEvent(QShowEvent* event) {
    FormShow();
    TJDbFrmEditRecord::showEvent(event);
}

// The record is the fallback only when there is no template: a template of another type gives
// null, which FormShow shows as an empty entry. The template is only read; BtnOKClick writes to
// Record().
const TJTelefonbuchData* TfrmAdrMaske::shownEntry() const {
    if (NewRecord && TemplateRecord != nullptr) {
        return dynamic_cast<const TJTelefonbuchData*>(TemplateRecord);
    }
    return dynamic_cast<const TJTelefonbuchData*>(Record());
}

void TfrmAdrMaske::FormShow() {
    {
        // The default categories, then every other category of the phone book, once.
        const QSignalBlocker quiet(CBAdressCategory);
        // Refilling the list moves the box's current text, and the blocker keeps those passing
        // changes from its listeners.
        CBAdressCategory->clear();
        CBAdressCategory->addItems(commaText(text(kDefaultCategories)));
        CBKurzwahlShortcut->clear();
        CBKurzwahlShortcut->addItems(commaText(text(kKeyCombinations)));
        const TJTelefonbuchTable& book = telephony_.PhoneBook();
        // The set holds views, not copies, so the book's entries must not change while the loop
        // runs.
        std::unordered_set<std::string_view> seen;
        for (std::size_t i = 0; i < book.RecordCount(); ++i) {
            const auto& entry = static_cast<const TJTelefonbuchData&>(book.GetRecord(i));
            // The insert stands last on purpose: an entry skipped by an earlier test does not mark
            // its category as seen. With the categories A, A, B and a default list that holds B,
            // the first A is added, the second stops here, and B is stopped by findText below.
            if (!entry.HasFlag(kRecordNew | kRecordModified) || entry.HasFlag(kRecordDeleted) ||
                entry.Category().empty() || !seen.insert(entry.Category()).second) {
                continue;
            }
            const QString category = toQString(entry.Category());
            // The comparison minds the case, so a category that differs from a default one only in
            // its capitals gets a line of its own.
            if (CBAdressCategory->findText(category, Qt::MatchExactly | Qt::MatchCaseSensitive) <
                0) {
                CBAdressCategory->addItem(category);
            }
        }
    }
    JCBOwnMSN->SortByColumns("0", kSortAscending);
    const TJTelefonbuchData* entry = shownEntry();
    // Declared outside the if, because the pointer set to it is used up to the end of the method.
    const TJTelefonbuchData empty;
    if (entry == nullptr) {
        entry = &empty;
    }
    EditName->setText(toQString(entry->Name()));
    EditNr->setText(toQString(entry->Number()));
    // This has to follow the filling of the list: adding items to an empty combo box makes the
    // first one current and puts its text into the edit field.
    CBAdressCategory->setEditText(toQString(entry->Category()));
    const bool speedDial = entry->SpeedDialKey() != 0;
    CBShowKurzwahl->setChecked(speedDial);
    // A stored key of 1 shows the digit 0 and a stored 10 shows 9; a stored 0 leaves the box
    // unchecked and the digit at 0.
    SEKurzwahlKey->setValue(speedDial ? entry->SpeedDialKey() - 1 : 0);
    // An index is chosen only when the language's text gave exactly three combinations. A stored
    // shift above 2 is shown as the last of them.
    if (CBKurzwahlShortcut->count() == 3) {
        CBKurzwahlShortcut->setCurrentIndex(std::min<int>(entry->SpeedDialShift(), 2));
    }
    CBSelectMSN->setChecked(entry->UseOwnMsn());
    JCBOwnMSN->setEditText(toQString(entry->OwnMsn()));
    // Called directly as well, because setChecked sends no signal when the box already had that
    // state, and the dependent controls would then keep their old enabling and colour.
    CBShowKurzwahlClick();
    CBSelectMSNClick();
}

void TfrmAdrMaske::CBShowKurzwahlClick() {
    const bool on = CBShowKurzwahl->isChecked();
    LabKurzwahlKey->setEnabled(on);
    showEnabled(CBKurzwahlShortcut, on);
    showEnabled(SEKurzwahlKey, on);
}

void TfrmAdrMaske::CBSelectMSNClick() {
    // Switching the option off greys the number but keeps its text.
    showEnabled(JCBOwnMSN, CBSelectMSN->isChecked());
}

bool TfrmAdrMaske::BtnOKClick() {
    // The own number is checked even while its box is off, since it is stored in that case too.
    const TFieldText fields[] = {
        {FieldCaption(LabName->text()), EditName->text(), TJTelefonbuchData::kMaxText, EditName},
        {FieldCaption(LabNr->text()), EditNr->text(), TJTelefonbuchData::kMaxText, EditNr},
        {FieldCaption(LabCategory->text()), CBAdressCategory->currentText(),
         TJTelefonbuchData::kMaxText, CBAdressCategory},
        {FieldCaption(CBSelectMSN->text()), JCBOwnMSN->currentText(), TJTelefonbuchData::kMaxText,
         JCBOwnMSN}};
    // All texts are checked before the first setter runs, so a text that is too long leaves the
    // whole entry unchanged.
    if (!TextsFitTheirFields(fields, localize_, MSG_TEXT_TOO_LONG, ShowTooLong)) {
        return false;
    }
    auto* entry = dynamic_cast<TJTelefonbuchData*>(Record());
    if (entry == nullptr) {
        return true;  // the entry has left the table meanwhile; nothing to write
    }
    entry->SetName(fromQString(EditName->text()));
    entry->SetNumber(fromQString(EditNr->text()));
    entry->SetCategory(fromQString(CBAdressCategory->currentText()));
    if (CBShowKurzwahl->isChecked()) {
        // The spin box gives 0 to 9, stored as 1 to 10; without the added one, the digit 0 would
        // read back as no speed dial.
        entry->SetSpeedDialKey(static_cast<std::uint8_t>(SEKurzwahlKey->value() + 1));
        // currentIndex is -1 when nothing is selected, which would turn into 255 in the cast; max
        // makes it 0.
        entry->SetSpeedDialShift(
            static_cast<std::uint8_t>(std::max(0, CBKurzwahlShortcut->currentIndex())));
    } else {
        entry->SetSpeedDialKey(0);
        entry->SetSpeedDialShift(0);
    }
    // The flag and the number are kept apart, so a number entered earlier is still there when the
    // option is switched on again.
    entry->SetUseOwnMsn(CBSelectMSN->isChecked());
    entry->SetOwnMsn(fromQString(JCBOwnMSN->currentText()));
    return true;
}

}  // namespace korvane
