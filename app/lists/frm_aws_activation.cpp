/*
 * Edits one record in a dialog that serves two tables: call-forwarding entries and call-deflection
 * rules. The type of the table decides the mode, and FormShow shows the groups and buttons of that
 * mode before it loads the record. In forwarding mode the buttons write the entry and mark it for
 * activation or deactivation; nothing is sent to the network here. In deflection mode OK writes
 * the rule, together with a filter that is kept in a separate record while the dialog is open.
 * Both ways of saving first translate the numbers in the two boxes and then read them back from
 * there.
 */
#include "app/lists/frm_aws_activation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialog_buttons.h"
#include "app/help_wiring.h"
#include "app/lists/frm_cd_filter.h"
#include "app/lists/list_glyphs.h"
#include "controls/qt_text.h"
#include "daemon/isdn_daemon.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/format.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/call_forwarding_records.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/number_records.h"

namespace korvane {
namespace {

constexpr int kHelpForwarding = 50;
constexpr int kHelpDeflection = 100;
constexpr int kServiceColumns = 3;
constexpr std::size_t kActivationNumberDigits = 25;  // what a number record holds
constexpr std::int32_t kRecentTargets = 8;

// A number record of the text: no type, plan or presentation, at most 25 characters.
TCapiPartyNumber numberRecord(const std::string& text) {
    TCapiPartyNumber number;
    number.Digits = text.substr(0, kActivationNumberDigits);
    return number;
}

}  // namespace

TfrmAWSActivation::TfrmAWSActivation(QWidget* owner, platform::MessageLoop& loop,
                                     TISDNDaemon& daemon, TLocalize& localize)
    : TJDbFrmEditRecord(owner),
      loop_(loop),
      daemon_(daemon),
      localize_(localize),
      filterRecord_(std::make_unique<TJCallDeflectionData>()),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmAWSActivation") {
    setObjectName("TfrmAWSActivation");
    buildControls();
    // The filter dialog works on the record it is handed, which BtnCDOptionsClick makes the form's
    // own copy. Held as a function, it can be replaced without touching the button's code.
    RunFilterDialog = [this](TJCallDeflectionData& filter) {
        TfrmCDFilter dialog(this, loop_, localize_);
        dialog.CallDeflectionRecord = &filter;
        dialog.exec();
    };
    JCBAwsFrom->Reload();
    JCBAwsTo->SortByColumns("-1", kSortDescending);
    target_.registerWithLanguage(localize_);
}

// Defaulted here, where the record headers are included, because deleting the filter record needs
// its complete type.
TfrmAWSActivation::~TfrmAWSActivation() = default;

QString TfrmAWSActivation::text(std::uint32_t id) const {
    return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id));
}

void TfrmAWSActivation::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto radio = [](QWidget* parent, const char* name) {
        auto* b = new QRadioButton(parent);
        b->setObjectName(name);
        return b;
    };
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        return b;
    };
    // Both number boxes accept free text as well as a choice from their table, and typed text is
    // not added to the list.
    auto numberBox = [this](QWidget* parent, const char* name, const char* table) {
        auto* box = new TJDBComboBox(parent);
        box->setObjectName(name);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->SetJTableName(table);
        return box;
    };

    GBAwsNr = new QGroupBox(this);
    GBAwsNr->setObjectName("GBAwsNr");
    auto* numbers = new QGridLayout(GBAwsNr);
    LabMSN = new QLabel(GBAwsNr);
    LabMSN->setObjectName("LabMSN");
    JCBAwsFrom = numberBox(GBAwsNr, "JCBAwsFrom", "KVTelDbMSN");
    JCBAwsFrom->OnShowEntry = [](TJDBComboBox& box, int index, TJRecord& record) {
        // The unchecked cast here and the one for the target box depend on the table name given to
        // numberBox: each table has to hand out the record type its handler expects.
        box.setItemText(index, toQString(static_cast<TJMSNData&>(record).Msn()));
    };
    ImgPfeil = new QLabel(GBAwsNr);
    ImgPfeil->setObjectName("ImgPfeil");
    ImgPfeil->setPixmap(ListsGlyph("PFEIL_RIGHT").pixmap(24, 24));
    LabZiel = new QLabel(GBAwsNr);
    LabZiel->setObjectName("LabZiel");
    JCBAwsTo = numberBox(GBAwsNr, "JCBAwsTo", "KVTelDbRecentAWS");
    JCBAwsTo->OnShowEntry = [](TJDBComboBox& box, int index, TJRecord& record) {
        box.setItemText(index, toQString(static_cast<TJNumberData&>(record).Number()));
    };
    LabMSN->setBuddy(JCBAwsFrom);
    LabZiel->setBuddy(JCBAwsTo);
    numbers->addWidget(LabMSN, 0, 0);
    numbers->addWidget(LabZiel, 0, 2);
    numbers->addWidget(JCBAwsFrom, 1, 0);
    numbers->addWidget(ImgPfeil, 1, 1);
    numbers->addWidget(JCBAwsTo, 1, 2);
    numbers->setColumnStretch(0, 1);
    numbers->setColumnStretch(2, 1);
    layout->addWidget(GBAwsNr);

    auto* middle = new QHBoxLayout();
    GBUmleitung = new QGroupBox(this);
    GBUmleitung->setObjectName("GBUmleitung");
    auto* kinds = new QVBoxLayout(GBUmleitung);
    RBProcCFU = radio(GBUmleitung, "RBProcCFU");
    RBProcCFB = radio(GBUmleitung, "RBProcCFB");
    RBProcCFNR = radio(GBUmleitung, "RBProcCFNR");
    for (QRadioButton* b : {RBProcCFU, RBProcCFB, RBProcCFNR}) {
        kinds->addWidget(b);
    }
    kinds->addStretch(1);
    // One kind is checked from the start, and since radio buttons of one parent exclude each
    // other, exactly one stays checked. BtnActivateClick counts on this when it takes busy as the
    // remaining case.
    RBProcCFU->setChecked(true);
    middle->addWidget(GBUmleitung);
    GBCDState = new QGroupBox(this);
    GBCDState->setObjectName("GBCDState");
    auto* active = new QVBoxLayout(GBCDState);
    RBCDActive = radio(GBCDState, "RBCDActive");
    RBCDInactive = radio(GBCDState, "RBCDInactive");
    active->addWidget(RBCDActive);
    active->addWidget(RBCDInactive);
    active->addStretch(1);
    middle->addWidget(GBCDState);
    RGDienst = new QGroupBox(this);
    RGDienst->setObjectName("RGDienst");
    // The empty grid belongs to the group box from here on. buildServices and selectService fetch
    // it with a static_cast from layout(), so it must remain a QGridLayout.
    new QGridLayout(RGDienst);
    // The id of each button in this group is its service code, which is how selectService finds a
    // button and SelectedService reads the choice.
    ServiceButtons = new QButtonGroup(RGDienst);
    middle->addWidget(RGDienst, 1);
    layout->addLayout(middle);

    BtnCDOptions = button("BtnCDOptions");
    BtnActivate = button("BtnActivate");
    BtnDeactivate = button("BtnDeactivate");
    const TDialogButtons buttons = AddDialogButtons(
        *this, *layout,
        {.OKName = "BtnCDOk", .Left = {BtnCDOptions}, .BeforeOK = {BtnActivate, BtnDeactivate}});
    BtnCDOk = buttons.OK;
    BtnCancel = buttons.Cancel;
    BtnHelp = buttons.Help;
    setMinimumWidth(560);

    for (TJDBComboBox* box : {JCBAwsFrom, JCBAwsTo}) {
        // Follows typing, a choice from the list and texts set by code, so the buttons also react
        // when convertNumbers rewrites a number.
        connect(box, &QComboBox::editTextChanged, this, [this] { UpdateEnabling(); });
    }
    // The dialog closes with accept in any case, even if the entry was gone and nothing was
    // written.
    connect(BtnActivate, &QPushButton::clicked, this, [this] {
        BtnActivateClick(true);
        accept();
    });
    connect(BtnDeactivate, &QPushButton::clicked, this, [this] {
        BtnActivateClick(false);
        accept();
    });
    connect(BtnCDOk, &QPushButton::clicked, this, [this] {
        BtnCDOkClick();
        accept();
    });
    connect(BtnCDOptions, &QPushButton::clicked, this, [this] { BtnCDOptionsClick(); });
    connect(BtnHelp, &QPushButton::clicked, this, [this] { ShowHelpContext(helpContext()); });
}

platform::LResult TfrmAWSActivation::handle(const platform::Message& message) {
    if (message.Msg == WM_LANGUAGECHANGED) {
        applyCaptions();
    }
    return 0;
}

void TfrmAWSActivation::applyCaptions() {
    setWindowTitle(text(47300));
    GBUmleitung->setTitle(text(47301));
    BtnActivate->setText(text(47302));
    BtnCDOptions->setText(text(47303));
    BtnCDOk->setText(text(47304));
    RGDienst->setTitle(text(47305));
    GBAwsNr->setTitle(text(47306));
    LabMSN->setText(text(47307));
    LabZiel->setText(text(47308));
    BtnCancel->setText(text(47309));
    BtnHelp->setText(text(47310));
    BtnDeactivate->setText(text(47311));
    GBCDState->setTitle(text(47312));
    RBCDActive->setText(text(47313));
    RBCDInactive->setText(text(47314));
    // The service buttons carry their text from creation, so a new language means building them
    // anew.
    buildServices();
    const TDaemonEngine& engine = daemon_.Engine();
    RBProcCFU->setText(toQString(engine.ForwardingTypeText(kForwardUnconditional)));
    RBProcCFB->setText(toQString(engine.ForwardingTypeText(kForwardOnBusy)));
    RBProcCFNR->setText(toQString(engine.ForwardingTypeText(kForwardOnNoReply)));
    // The general title set at the top would otherwise stay on an open dialog. A hidden one gets
    // the title of its mode from FormShow.
    if (isVisible()) {
        setWindowTitle(text(DeflectionMode() ? 47316 : 47315));
    }
}

void TfrmAWSActivation::buildServices() {
    // The list also holds a button that selectService added for a code not on offer, so that one
    // goes too. Each button leaves the group before it is deleted.
    for (QRadioButton* item : serviceItems_) {
        ServiceButtons->removeButton(item);
        delete item;
    }
    serviceItems_.clear();
    auto* grid = static_cast<QGridLayout*>(RGDienst->layout());
    const TDaemonEngine& engine = daemon_.Engine();
    const int count = static_cast<int>(std::size(kOfferedServices));
    // Rounds up, so that a last row that is not full still counts: 7 services in 3 columns give (7
    // + 2) / 3 = 3 rows.
    const int rows = (count + kServiceColumns - 1) / kServiceColumns;
    for (int i = 0; i < count; ++i) {
        const std::uint16_t code = kOfferedServices[i];
        // The code is shown with at least two digits, so 2 appears as 02.
        auto* item = new QRadioButton(
            toQString(formatText("%.2d  %s", code, engine.BasicServiceText(code).c_str())),
            RGDienst);
        item->setObjectName(QString("RGDienstItem%1").arg(code));
        ServiceButtons->addButton(item, code);
        // Fills column by column, not row by row: with 3 rows, the item at index 4 lands in row 1
        // of column 1.
        grid->addWidget(item, i % rows, i / rows);
        serviceItems_.push_back(item);
    }
    // Keeps SelectedService from finding nothing checked after a rebuild; FormShow then picks the
    // record's own service.
    serviceItems_.front()->setChecked(true);
}

// Checks the button of the code and, if there is none, makes one. A record with a service that is
// not on offer is thus shown as it is and keeps its code when saved, instead of silently taking
// another.
void TfrmAWSActivation::selectService(std::uint16_t code) {
    if (QAbstractButton* item = ServiceButtons->button(code)) {
        item->setChecked(true);
        return;
    }
    auto* item = new QRadioButton(toQString(daemon_.Engine().BasicServiceText(code)), RGDienst);
    item->setObjectName(QString("RGDienstItem%1").arg(code));
    ServiceButtons->addButton(item, code);
    auto* grid = static_cast<QGridLayout*>(RGDienst->layout());
    // rowCount is the first row below the existing ones, and the button spans all columns there.
    // It stays until buildServices runs, so a second call with the same code finds it by its id.
    grid->addWidget(item, grid->rowCount(), 0, 1, kServiceColumns);
    serviceItems_.push_back(item);
    item->setChecked(true);
}

std::uint16_t TfrmAWSActivation::SelectedService() const {
    const int code = ServiceButtons->checkedId();
    // checkedId is -1 when no button is checked, which the cast alone would turn into 65535.
    return code < 0 ? 0 : static_cast<std::uint16_t>(code);
}

bool TfrmAWSActivation::DeflectionMode() const {
    // A null table also counts as forwarding, so Table has to be set before the dialog is shown.
    return dynamic_cast<TJCallDeflectionTable*>(Table) != nullptr;
}

int TfrmAWSActivation::helpContext() const {
    return DeflectionMode() ? kHelpDeflection : kHelpForwarding;
}

void TfrmAWSActivation::showEvent(QShowEvent* event) {
    // Comes before the resize, because showing and hiding the groups of a mode changes the size
    // hint.
    FormShow();
    // As large as its captions need, also on a screen too small for the system's first size
    // (which is at most two thirds of the screen).
    resize(sizeHint().expandedTo(size()));
    TJDbFrmEditRecord::showEvent(event);
}

void TfrmAWSActivation::FormShow() {
    const bool deflection = DeflectionMode();
    setWindowTitle(text(deflection ? 47316 : 47315));
    SetHelpContext(this, helpContext());
    BtnActivate->setVisible(!deflection);
    BtnDeactivate->setVisible(!deflection);
    GBUmleitung->setVisible(!deflection);
    BtnCDOk->setVisible(deflection);
    BtnCDOptions->setVisible(deflection);
    GBCDState->setVisible(deflection);
    // The default button follows the mode, so Enter never goes to a button that is hidden.
    BtnCDOk->setDefault(deflection);
    BtnActivate->setDefault(!deflection);
    if (deflection) {
        // Only this mode knows a template; a forwarding entry is read straight from the record.
        // The template just supplies values, as BtnCDOkClick writes to Record().
        const TJRecord* source = NewRecord && TemplateRecord != nullptr ? TemplateRecord : Record();
        const auto* rule = dynamic_cast<const TJCallDeflectionData*>(source);
        // Stands in when there is no record of this type, and is declared here so that it lives as
        // long as the pointer to it.
        const TJCallDeflectionData empty;
        if (rule == nullptr) {
            rule = &empty;
        }
        JCBAwsFrom->setEditText(toQString(rule->Msn));
        JCBAwsTo->setEditText(toQString(rule->Target.Digits));
        selectService(rule->BasicService);
        (rule->Active > 0 ? RBCDActive : RBCDInactive)->setChecked(true);
        // The filter is copied out of the rule, so changes made in the filter dialog reach the
        // rule only with OK and are dropped on Cancel.
        TJCallDeflectionData& filter = *filterRecord_;
        filter.CallerNumber = rule->CallerNumber;
        filter.CallerFilter = rule->CallerFilter;
        filter.TimeMode = rule->TimeMode;
        filter.TimeFrom = rule->TimeFrom;
        filter.TimeTo = rule->TimeTo;
        filter.WeekDays = rule->WeekDays;
    } else {
        const auto* entry = dynamic_cast<const TJAwsData*>(Record());
        const TJAwsData empty;
        if (entry == nullptr) {
            entry = &empty;
        }
        JCBAwsFrom->setEditText(toQString(entry->ServedNumber.Digits));
        JCBAwsTo->setEditText(toQString(entry->ForwardedToNumber.Digits));
        selectService(entry->BasicService);
        switch (entry->ForwardingType) {
            case kForwardOnBusy:
                RBProcCFB->setChecked(true);
                break;
            case kForwardOnNoReply:
                RBProcCFNR->setChecked(true);
                break;
            // Unconditional forwarding has no case of its own; it and every unknown type end here.
            default:
                RBProcCFU->setChecked(true);
                break;
        }
    }
    // Needed although the boxes report their changes: setting a text equal to the old one, such as
    // empty on empty, sends no signal.
    UpdateEnabling();
}

// Activation needs both numbers, while deactivation needs only the own number. OK in deflection
// mode follows the rule for activation, so BtnActivate is kept up to date even while it is hidden.
void TfrmAWSActivation::UpdateEnabling() {
    const bool from = !JCBAwsFrom->currentText().isEmpty();
    const bool to = !JCBAwsTo->currentText().isEmpty();
    BtnActivate->setEnabled(from && to);
    BtnDeactivate->setEnabled(from);
    BtnCDOk->setEnabled(BtnActivate->isEnabled());
}

// The translated numbers go back into the boxes, and the callers read them from there. It
// therefore has to run before any currentText that is to be stored.
void TfrmAWSActivation::convertNumbers() {
    const TDbFileTelephony& telephony = daemon_.Telephony();
    const std::uint32_t flags = telephony.TranslateVanity() ? kTranslateLetters : 0;
    for (TJDBComboBox* box : {JCBAwsFrom, JCBAwsTo}) {
        const std::string typed = fromQString(box->currentText());
        box->setEditText(toQString(telephony.TranslateNumber(typed, flags)));
    }
}

void TfrmAWSActivation::BtnActivateClick(bool activate) {
    convertNumbers();
    auto* entry = dynamic_cast<TJAwsData*>(Record());
    if (entry == nullptr) {
        return;  // the entry has left the table meanwhile; nothing to write
    }
    const std::string from = fromQString(JCBAwsFrom->currentText());
    const std::string to = fromQString(JCBAwsTo->currentText());
    entry->ServedNumber = numberRecord(from);
    entry->ForwardedToNumber = numberRecord(to);
    // A deactivation may come without a target, and an empty one is kept out of the recent
    // targets. The text is cut as in numberRecord, so the list remembers the same digits as the
    // entry.
    if (!to.empty()) {
        daemon_.Telephony().RecentAws().AddRecent(to.substr(0, kActivationNumberDigits),
                                                  kRecentTargets);
    }
    entry->BasicService = SelectedService();
    // Busy is what remains when neither of the other two buttons is checked.
    entry->ForwardingType = RBProcCFU->isChecked()    ? kForwardUnconditional
                            : RBProcCFNR->isChecked() ? kForwardOnNoReply
                                                      : kForwardOnBusy;
    entry->ForwardedToSubaddress = TCapiSubaddress{};
    // Clears the answer kept from an earlier request, so that it is not taken for the result of
    // the new one.
    entry->StatusBytes.fill(0);
    // The state is what records the user's wish: both buttons store the same fields and differ
    // only here.
    entry->AwsState = activate ? jasDoActivate : jasDoDeactivate;
}

void TfrmAWSActivation::BtnCDOkClick() {
    convertNumbers();
    auto* rule = dynamic_cast<TJCallDeflectionData*>(Record());
    if (rule == nullptr) {
        return;
    }
    rule->Target = numberRecord(fromQString(JCBAwsTo->currentText()));
    rule->Subaddress = TCapiSubaddress{};
    // FormShow reads any value above 0 as active; this writes only 255 or 0.
    rule->Active = RBCDActive->isChecked() ? 255 : 0;
    rule->Msn = fromQString(JCBAwsFrom->currentText());
    // The rule keeps the service in one byte, so a code above 255 would lose its upper part.
    rule->BasicService = static_cast<std::uint8_t>(SelectedService());
    rule->PresentationAllowed = 255;  // the rule's valid mark
    // The filter is written even if its dialog was never opened. FormShow loaded it from the rule
    // or the template, so an untouched filter is kept and a new rule takes over that of its
    // template.
    const TJCallDeflectionData& filter = *filterRecord_;
    rule->CallerNumber = filter.CallerNumber;
    rule->CallerFilter = filter.CallerFilter;
    rule->TimeMode = filter.TimeMode;
    rule->TimeFrom = filter.TimeFrom;
    rule->TimeTo = filter.TimeTo;
    rule->WeekDays = filter.WeekDays;
}

void TfrmAWSActivation::BtnCDOptionsClick() {
    // Calling an empty std::function throws, so without a dialog set the button does nothing.
    if (RunFilterDialog) {
        RunFilterDialog(*filterRecord_);
    }
}

}  // namespace korvane
