// The "CAPI" page (TSCapi): what the installed CAPI reports (manufacturer, version, serial
// number, library), the leading zero that some cards drop from incoming long-distance
// numbers, the controller's own DTMF functions, the charge per unit and its currency,
// completion of calls to busy or unanswered parties, and the controller to use.
#pragma once

#include "app/options/options_page.h"
#include "foundation/currency.h"

namespace korvane {

// The charge as the page shows it: rounded to three significant digits, with three decimals
// and the locale's decimal separator (0.06 shows as 0.060, 12.345 as 12.300).
QString ChargeText(TCurrency charge);
// A charge typed in the locale's form (or with a point); none when the text is no number.
std::optional<TCurrency> ParseCharge(const QString& text);

class TSCapi : public TOptionsPage {
  public:
    TSCapi(TOptionsContext& context, QWidget* parent);

    void Load();
    // Leading zero, DTMF (a change needs a restart), CCBS/CCNR, controller.
    void Apply(TApplyState& state);
    // The charge, only when the user changed its text and it is a number, and the currency
    // (their own step of the dialog's apply).
    void ApplyCharges();
    // The spin edit and "Ziffern" only for a manual leading zero.
    void RBLeadingZeroClick();
    // Leaving the charge: a text that is no number is reported; OK then keeps the charge.
    void EditChargesExit();

    QLabel* LabCapiCompanyText = nullptr;
    QLabel* LabCapiVersionText = nullptr;
    QLabel* LabCapiSerialText = nullptr;
    QLineEdit* EditCapiPath = nullptr;
    QRadioButton* RBLeadingZeroAuto = nullptr;
    QRadioButton* RBLeadingZeroManu = nullptr;
    TRangeSpinEdit* SELeadingZero = nullptr;
    QLabel* LabLeadingZeroDigits = nullptr;
    QCheckBox* CBUseCAPIDTMF = nullptr;
    QLineEdit* EditCharges = nullptr;
    QLineEdit* EditChargesCurrency = nullptr;
    QCheckBox* CBCapiCCBSCCNRActive = nullptr;
    TRangeSpinEdit* SECapiController = nullptr;

  protected:
    std::span<const TCaption> CaptionTable() const override;

  private:
    QString loadedCharge_;  // the charge as shown by the last load
    bool reporting_ = false;
};

}  // namespace korvane
