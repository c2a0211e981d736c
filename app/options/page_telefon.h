// The "Telefon" page (TSTelefon): the own location (country code, area code, call-by-call
// prefix) and the rules of a private branch exchange the telephone may sit behind.
#pragma once

#include "app/options/options_page.h"

namespace korvane {

class TSTelefon : public TOptionsPage {
  public:
    TSTelefon(TOptionsContext& context, QWidget* parent);

    void Load();
    // Extension rules, then the location (its three dialling rules kept), then the
    // call-by-call prefix.
    void Apply();
    // Enables the exchange's controls while "Betrieb an einer Nebenstelle" is checked.
    void CBNebenstelleUseClick();

    QLineEdit* EditVwCountry = nullptr;
    QLineEdit* EditVwCity = nullptr;
    QLineEdit* EditVwCbC = nullptr;
    QCheckBox* CBNebenstelleUse = nullptr;
    QLabel* LabNsAmt = nullptr;
    QLineEdit* EditNsAmt = nullptr;
    QLabel* LabNsExternalLen = nullptr;
    TRangeSpinEdit* SENsExternalLen = nullptr;
    QLabel* LabNsInternalPrefix = nullptr;
    QLineEdit* EditNsInternalPrefix = nullptr;
    QCheckBox* CBSetInternalPrefixExclamationMark = nullptr;
    QCheckBox* CBRemoveAmtOnIncCall = nullptr;

  protected:
    std::span<const TCaption> CaptionTable() const override;
};

}  // namespace korvane
