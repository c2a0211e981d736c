/*
 * Builds the page for the own location and for the rules of a private branch exchange, and moves
 * their values between the widgets and the daemon's telephony object. Load reads everything from
 * that object and then sets the enabled state of the exchange's controls. Apply writes to the same
 * object in three steps, whose later ones also use its number conversions. Controls that are
 * switched off keep their values, and Apply stores them all the same.
 */
#include "app/options/page_telefon.h"

#include "controls/qt_text.h"
#include "daemon/lookup/db_file_telephony.h"

namespace korvane {
namespace {

constexpr TCaption kCaptions[] = {
    {"TSTelefon", 45006},
    {"GroupBoxLocation", 45007},
    {"LabVwCountry", 45008},
    {"LabVwCity", 45009},
    {"LabVwCbC", 45010},
    {"GroupBoxNebenstelle", 45011},
    {"CBNebenstelleUse", 45012},
    {"LabNsAmt", 45013},
    {"LabNsExternalLen", 45014},
    {"LabNsInternalPrefix", 45015},
    {"CBSetInternalPrefixExclamationMark", 45016},
    {"CBRemoveAmtOnIncCall", 45017},
};

// The length passed for the internal prefix edit, which stays hidden on this page.
constexpr int kInternalPrefixLength = 10;

}  // namespace

TSTelefon::TSTelefon(TOptionsContext& context, QWidget* parent)
    : TOptionsPage("TSTelefon", context, parent) {
    auto* page = new QVBoxLayout(this);
    QGroupBox* location = NewGroup(this, "GroupBoxLocation");
    auto* grid = new QGridLayout(location);
    QLabel* country = NewLabel(location, "LabVwCountry");
    EditVwCountry = NewEdit(location, "EditVwCountry", 8);
    QLabel* city = NewLabel(location, "LabVwCity");
    EditVwCity = NewEdit(location, "EditVwCity", 12);
    QLabel* cbc = NewLabel(location, "LabVwCbC");
    EditVwCbC = NewEdit(location, "EditVwCbC", 20);
    country->setBuddy(EditVwCountry);
    city->setBuddy(EditVwCity);
    cbc->setBuddy(EditVwCbC);
    grid->addWidget(country, 0, 0);
    grid->addWidget(EditVwCountry, 0, 1);
    grid->addWidget(city, 1, 0);
    grid->addWidget(EditVwCity, 1, 1);
    grid->addWidget(cbc, 2, 0);
    grid->addWidget(EditVwCbC, 2, 1);
    grid->setColumnStretch(2, 1);
    page->addWidget(location);

    QGroupBox* exchange = NewGroup(this, "GroupBoxNebenstelle");
    auto* rows = new QGridLayout(exchange);
    CBNebenstelleUse = NewCheckBox(exchange, "CBNebenstelleUse");
    rows->addWidget(CBNebenstelleUse, 0, 0, 1, 3);
    LabNsAmt = NewLabel(exchange, "LabNsAmt");
    EditNsAmt = NewEdit(exchange, "EditNsAmt", 10);
    LabNsAmt->setBuddy(EditNsAmt);
    rows->addWidget(LabNsAmt, 1, 0);
    rows->addWidget(EditNsAmt, 1, 1);
    LabNsExternalLen = NewLabel(exchange, "LabNsExternalLen");
    SENsExternalLen = NewSpin(exchange, "SENsExternalLen", LabNsExternalLen, 0, 20);
    rows->addWidget(LabNsExternalLen, 2, 0);
    rows->addWidget(SENsExternalLen, 2, 1);
    LabNsInternalPrefix = NewLabel(exchange, "LabNsInternalPrefix");
    EditNsInternalPrefix =
        NewEdit(exchange, "EditNsInternalPrefix", kInternalPrefixLength);  // kept hidden
    // Label and edit are hidden but still laid out. Load fills the edit, yet Apply never reads it:
    // the stored prefix comes from the exclamation mark switch alone.
    LabNsInternalPrefix->hide();
    EditNsInternalPrefix->hide();
    rows->addWidget(LabNsInternalPrefix, 3, 0);
    rows->addWidget(EditNsInternalPrefix, 3, 1);
    CBSetInternalPrefixExclamationMark =
        NewCheckBox(exchange, "CBSetInternalPrefixExclamationMark");
    rows->addWidget(CBSetInternalPrefixExclamationMark, 4, 0, 1, 3);
    CBRemoveAmtOnIncCall = NewCheckBox(exchange, "CBRemoveAmtOnIncCall");
    rows->addWidget(CBRemoveAmtOnIncCall, 5, 0, 1, 3);
    rows->setColumnStretch(2, 1);
    page->addWidget(exchange);
    page->addStretch();
    // Only a click by the user sends this signal. Load sets the box by program and therefore calls
    // the method itself.
    connect(CBNebenstelleUse, &QCheckBox::clicked, this, [this] { CBNebenstelleUseClick(); });
}

std::span<const TCaption> TSTelefon::CaptionTable() const {
    return kCaptions;
}

void TSTelefon::Load() {
    const TDbFileTelephony& telephony = ctx_.Daemon.Telephony();
    EditVwCountry->setText(toQString(telephony.CountryCode()));
    // The area code is converted for display, and Apply takes the long-distance prefix off again
    // before storing it. The two conversions belong together and should be changed together.
    EditVwCity->setText(toQString(telephony.NationalToCanonical(telephony.AreaCode())));
    EditVwCbC->setText(toQString(telephony.DialPrefix()));
    CBNebenstelleUse->setChecked(telephony.BehindPbx());
    EditNsAmt->setText(toQString(telephony.OutsideLinePrefix()));
    SENsExternalLen->setValue(telephony.InternalLength());
    EditNsInternalPrefix->setText(toQString(telephony.InternalPrefix()));
    // The switch is on for any prefix that is not empty, while Apply writes either "!" or nothing.
    CBSetInternalPrefixExclamationMark->setChecked(!telephony.InternalPrefix().empty());
    CBRemoveAmtOnIncCall->setChecked(telephony.RemoveOutsidePrefix());
    CBNebenstelleUseClick();
}

void TSTelefon::Apply() {
    TDbFileTelephony& telephony = ctx_.Daemon.Telephony();
    // The rules of the exchange are set before the two number conversions below are called on the
    // same object. The outside line prefix goes in as typed, blanks included, unlike the country
    // and area codes, which are trimmed.
    telephony.SetExtensionRules(CBNebenstelleUse->isChecked(), fromQString(EditNsAmt->text()),
                                SENsExternalLen->Value(),
                                CBSetInternalPrefixExclamationMark->isChecked() ? "!" : "",
                                CBRemoveAmtOnIncCall->isChecked());
    // SetLocation takes the location and the three dialling rules together. This page has no
    // widgets for the rules, so their current values are read and handed back; other values here
    // would overwrite them.
    telephony.SetLocation(fromQString(EditVwCountry->text().trimmed()),
                          telephony.StripLongDistPrefix(fromQString(EditVwCity->text().trimmed())),
                          telephony.InternationalRule(), telephony.LongDistanceRule(),
                          telephony.SameAreaRule());
    // Comes last, so NormalizeNumber works on an object that already has the new location and
    // extension rules.
    telephony.SetDialPrefix(telephony.NormalizeNumber(fromQString(EditVwCbC->text()), true));
}

void TSTelefon::CBNebenstelleUseClick() {
    const bool on = CBNebenstelleUse->isChecked();
    // The hidden prefix label and edit are left out of this list. CBNebenstelleUse itself must
    // stay out as well, or it could not be switched on again.
    for (QWidget* control : std::initializer_list<QWidget*>{
             LabNsAmt, LabNsExternalLen, CBRemoveAmtOnIncCall, CBSetInternalPrefixExclamationMark,
             EditNsAmt, SENsExternalLen}) {
        control->setEnabled(on);
    }
    ColourByEnabled(EditNsAmt, on);
    ColourByEnabled(SENsExternalLen, on);
}

}  // namespace korvane
