/*
 * Shows what the CAPI driver reports and edits the number, charge and controller settings that go
 * with it. Load copies the values from the daemon, its telephony settings and its engine into the
 * controls; the driver's own details are for display only. Changes go back on two routes: Apply
 * takes leading zero, DTMF, call completion and controller, while ApplyCharges takes charge and
 * currency. ApplyCharges relies on an earlier Load, because it compares the charge text with the
 * one remembered there. ChargeText and ParseCharge convert between the stored amount and the text
 * in the field.
 */
#include "app/options/page_capi.h"

#include <QLocale>
#include <QMessageBox>
#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/qt_text.h"
#include "daemon/lookup/db_file_telephony.h"

namespace korvane {
namespace {

constexpr TCaption kCapiCaptions[] = {
    {"TSCapi", 45191},
    {"GroupBoxCapiInfo", 45192},
    {"LabCapiCompany", 45193},
    {"LabCapiVersion", 45194},
    {"LabCapiSerial", 45195},
    {"LabCapiPath", 45196},
    {"GroupBoxLeadingZero", 45197},
    {"LabLeadingZeroInfo", 45198},
    {"RBLeadingZeroAuto", 45199},
    {"RBLeadingZeroManu", 45200},
    {"LabLeadingZeroDigits", 45201},
    {"CBUseCAPIDTMF", 45202},
    {"GroupBoxCharges", 45203},
    {"LabCharges", 45204},
    {"GroupBoxCapiServices", 45205},
    {"CBCapiCCBSCCNRActive", 45206},
    {"GroupBoxCapiController", 45207},
    {"LabCapiController", 45208},
    {"SECapiController", 45209, TCaptionKind::Hint},
};

constexpr std::uint32_t MSG_INVALIDCHARGE = 45230;
constexpr int kCurrencyLength = 3;
// Upper limit of the controller choice, even when the engine counts more.
constexpr int kMaxControllers = 10;

// The reported values can be marked with the mouse and copied, though not edited.
QLabel* valueLabel(QWidget* parent, const char* name) {
    QLabel* label = NewLabel(parent, name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// Rounds by printing three significant digits and reading that text back, since formatting with
// three decimals alone would leave 12.345 as it is. 1234.5 passes through "1.23e+03" and comes out
// as 1230 with three zero decimals.
QString ChargeText(TCurrency charge) {
    const double rounded = std::stod(QString::number(charge.ToDouble(), 'g', 3).toStdString());
    return QLocale::system().toString(rounded, 'f', 3);
}

// The system locale is tried first and C notation only when that fails, so the order decides what
// a text means. Where the comma is the decimal separator and the point groups thousands, "0,06" is
// read at the first try, "0.06" at the second, and "1.234" at the first as 1234. Empty text fails
// both and gives no value.
std::optional<TCurrency> ParseCharge(const QString& text) {
    bool ok = false;
    double amount = QLocale::system().toDouble(text.trimmed(), &ok);
    if (!ok) {
        amount = QLocale::c().toDouble(text.trimmed(), &ok);
    }
    if (!ok) {
        return std::nullopt;
    }
    try {
        return TCurrency::FromDouble(amount);
    } catch (const std::exception&) {
        return std::nullopt;  // too large for the currency
    }
}

TSCapi::TSCapi(TOptionsContext& context, QWidget* parent)
    : TOptionsPage("TSCapi", context, parent) {
    auto* page = new QVBoxLayout(this);
    QGroupBox* info = NewGroup(this, "GroupBoxCapiInfo");
    auto* infoRows = new QGridLayout(info);
    const char* captions[] = {"LabCapiCompany", "LabCapiVersion", "LabCapiSerial", "LabCapiPath"};
    for (int row = 0; row < 4; ++row) {
        infoRows->addWidget(NewLabel(info, captions[row]), row, 0);
    }
    LabCapiCompanyText = valueLabel(info, "LabCapiCompanyText");
    LabCapiVersionText = valueLabel(info, "LabCapiVersionText");
    LabCapiSerialText = valueLabel(info, "LabCapiSerialText");
    EditCapiPath = NewEdit(info, "EditCapiPath");
    EditCapiPath->setReadOnly(true);
    infoRows->addWidget(LabCapiCompanyText, 0, 1);
    infoRows->addWidget(LabCapiVersionText, 1, 1);
    infoRows->addWidget(LabCapiSerialText, 2, 1);
    infoRows->addWidget(EditCapiPath, 3, 1);
    infoRows->setColumnStretch(1, 1);
    page->addWidget(info);

    QGroupBox* zero = NewGroup(this, "GroupBoxLeadingZero");
    auto* zeroRows = new QGridLayout(zero);
    zeroRows->addWidget(NewNote(zero, "LabLeadingZeroInfo"), 0, 0, 1, 4);
    RBLeadingZeroAuto = NewRadio(zero, "RBLeadingZeroAuto");
    RBLeadingZeroManu = NewRadio(zero, "RBLeadingZeroManu");
    SELeadingZero = NewSpin(zero, "SELeadingZero", RBLeadingZeroManu, 0, 20);
    LabLeadingZeroDigits = NewLabel(zero, "LabLeadingZeroDigits");
    zeroRows->addWidget(RBLeadingZeroAuto, 1, 0, 1, 4);
    zeroRows->addWidget(RBLeadingZeroManu, 2, 0);
    zeroRows->addWidget(SELeadingZero, 2, 1);
    zeroRows->addWidget(LabLeadingZeroDigits, 2, 2);
    zeroRows->setColumnStretch(3, 1);
    page->addWidget(zero);

    auto* lower = new QHBoxLayout;
    QGroupBox* charges = NewGroup(this, "GroupBoxCharges");
    auto* chargeRow = new QHBoxLayout(charges);
    QLabel* charge = NewLabel(charges, "LabCharges");
    EditCharges = NewEdit(charges, "EditCharges", 12);
    charge->setBuddy(EditCharges);
    EditChargesCurrency = NewEdit(charges, "EditChargesCurrency", kCurrencyLength);
    EditChargesCurrency->setMaximumWidth(
        EditChargesCurrency->fontMetrics().horizontalAdvance("WWWW") + 12);
    chargeRow->addWidget(charge);
    chargeRow->addWidget(EditCharges, 1);
    chargeRow->addWidget(EditChargesCurrency);
    lower->addWidget(charges, 1);
    QGroupBox* controller = NewGroup(this, "GroupBoxCapiController");
    auto* controllerRow = new QHBoxLayout(controller);
    QLabel* controllerLabel = NewLabel(controller, "LabCapiController");
    // The range 1 to 2 is provisional; Load sets the one that fits the number of controllers.
    SECapiController = NewSpin(controller, "SECapiController", controllerLabel, 1, 2);
    controllerRow->addWidget(controllerLabel);
    controllerRow->addWidget(SECapiController);
    controllerRow->addStretch();
    lower->addWidget(controller, 1);
    page->addLayout(lower);

    QGroupBox* services = NewGroup(this, "GroupBoxCapiServices");
    auto* serviceRows = new QVBoxLayout(services);
    CBUseCAPIDTMF = NewCheckBox(services, "CBUseCAPIDTMF");
    CBCapiCCBSCCNRActive = NewCheckBox(services, "CBCapiCCBSCCNRActive");
    serviceRows->addWidget(CBUseCAPIDTMF);
    serviceRows->addWidget(CBCapiCCBSCCNRActive);
    page->addWidget(services);
    page->addStretch();

    for (QRadioButton* radio : {RBLeadingZeroAuto, RBLeadingZeroManu}) {
        connect(radio, &QRadioButton::clicked, this, [this] { RBLeadingZeroClick(); });
    }
    // Both fields share one handler, so leaving the currency checks the charge as well.
    for (QLineEdit* edit : {EditCharges, EditChargesCurrency}) {
        connect(edit, &QLineEdit::editingFinished, this, [this] { EditChargesExit(); });
    }
}

std::span<const TCaption> TSCapi::CaptionTable() const {
    return kCapiCaptions;
}

void TSCapi::Load() {
    const TDbFileTelephony& telephony = ctx_.Daemon.Telephony();
    const std::int32_t leadingZero = telephony.LeadingZeroLen();
    // A negative length means automatic. The spin edit starts at 0, so -1 appears there as 0, and
    // only the radio buttons tell automatic from a manual length of 0.
    SetCheckedQuietly(leadingZero < 0 ? RBLeadingZeroAuto : RBLeadingZeroManu, true);
    SELeadingZero->setValue(std::max(leadingZero, 0));
    RBLeadingZeroClick();
    loadedCharge_ = ChargeText(telephony.Charge());
    EditCharges->setText(loadedCharge_);
    EditChargesCurrency->setText(toQString(telephony.Currency()));
    // The box is the opposite of the flag: ticked means that InternalDtmf is false. Apply inverts
    // it again.
    CBUseCAPIDTMF->setChecked(!ctx_.Daemon.InternalDtmf);
    CBCapiCCBSCCNRActive->setChecked(ctx_.Daemon.Options().CcbsCcnr);
    const TDaemonEngine& engine = ctx_.Daemon.Engine();
    const int controllers = engine.GetControllerCount();
    // The upper limit stays between 2 and 10: with 0, 1 or 2 controllers the range is 1 to 2, with
    // 4 it is 1 to 4, with 12 it is 1 to 10. It is set before the value, so that a high controller
    // number does not meet the limits of an earlier range.
    SECapiController->SetAllowedRange(1, std::max(2, std::min(kMaxControllers, controllers)));
    SECapiController->setValue(static_cast<int>(ctx_.Daemon.Controller));
    // With fewer than two controllers there is nothing to choose, so the field is locked although
    // its range reaches 2.
    SECapiController->setReadOnly(controllers < 2);
    EditCapiPath->setText(toQString(engine.GetDllFileName()));  // kept as it is: a Linux path
    LabCapiCompanyText->setText(toQString(engine.ProfileData().Manufacturer));
    LabCapiSerialText->setText(toQString(engine.ProfileData().SerialNumber.substr(0, 8)));
    std::string version;
    engine.GetVersionText(version);
    LabCapiVersionText->setText(toQString(version));
}

void TSCapi::Apply(TApplyState& state) {
    // Automatic is written as -1 whatever number the disabled spin edit still shows; Load
    // recognises it by its sign.
    ctx_.Daemon.Telephony().SetLeadingZeroLen(
        RBLeadingZeroManu->isChecked() ? SELeadingZero->Value() : -1);
    const bool internalDtmf = !CBUseCAPIDTMF->isChecked();
    // The comparison has to come before the assignment, or no change would ever be seen. Restart
    // is only raised here and not cleared, so a request already in `state` survives.
    if (internalDtmf != ctx_.Daemon.InternalDtmf) {
        state.Restart = true;
        ctx_.Daemon.InternalDtmf = internalDtmf;
    }
    ctx_.Daemon.Options().CcbsCcnr = CBCapiCCBSCCNRActive->isChecked();
    ctx_.Daemon.Controller = static_cast<std::uint32_t>(SECapiController->Value());
}

// An amount of 12.345 is displayed as 12.300. Comparing the texts keeps an untouched field from
// replacing the stored 12.345 with 12.3.
void TSCapi::ApplyCharges() {
    TDbFileTelephony& telephony = ctx_.Daemon.Telephony();
    // A charge shown rounded is stored again only when the user typed another one.
    if (EditCharges->text() != loadedCharge_) {
        // Text that is no number leaves the stored charge alone, while the currency below is
        // stored in either case.
        if (const auto charge = ParseCharge(EditCharges->text())) {
            telephony.SetCharge(*charge);
        }
    }
    telephony.SetCurrency(fromQString(EditChargesCurrency->text()));
}

void TSCapi::RBLeadingZeroClick() {
    const bool manual = RBLeadingZeroManu->isChecked();
    SELeadingZero->setEnabled(manual);
    LabLeadingZeroDigits->setEnabled(manual);
    ColourByEnabled(SELeadingZero, manual);
}

void TSCapi::EditChargesExit() {
    // Only a move to another control counts: the focus that a message box takes (this one's
    // too) leaves no field.
    if (reporting_ || !window()->isActiveWindow()) {
        return;
    }
    if (!ParseCharge(EditCharges->text())) {
        // The message box runs its own event loop, in which a field may signal editingFinished
        // again as the focus moves. The flag keeps a second box from opening on top of the first.
        reporting_ = true;
        QMessageBox::critical(this, window()->windowTitle(), ctx_.Text(MSG_INVALIDCHARGE),
                              QMessageBox::Ok);
        reporting_ = false;
    }
}

}  // namespace korvane
