// The "MSN" page (TSISDN): the own numbers (MSNs) with their names, the one that outgoing
// calls carry, number suppression (CLIR), the list of recent calls that the redial and the
// number box use, and whether letters in numbers are dialled as their keypad digits.
#pragma once

#include "app/options/options_page.h"
#include "controls/listviews/jdb_combo_box.h"
#include "controls/listviews/jdb_list_view.h"

namespace korvane {

class TSISDN : public TOptionsPage {
  public:
    TSISDN(TOptionsContext& context, QWidget* parent);

    void Load();
    // The own MSN of outgoing calls (as typed, without surrounding blanks) and CLIR.
    void Apply();
    // The vanity switch (its own step of the dialog's apply).
    void ApplyVanity();
    // Empties the list of recent calls at once, without asking: it is gone whatever the
    // dialog's end, and stored at once.
    void BtnClearReDialDbClick();

    TJDBListView* JLVOwnMSN = nullptr;
    QPushButton* BtnOwnMSNNew = nullptr;
    QPushButton* BtnOwnMSNDelete = nullptr;
    TJDBComboBox* JCBOwnMSN = nullptr;
    QCheckBox* CBCLIR = nullptr;
    QPushButton* BtnClearReDialDb = nullptr;
    QCheckBox* CBTranslateVanityChars = nullptr;

    void Captions(const TTextOf& textOf) override;

  protected:
    std::span<const TCaption> CaptionTable() const override;
};

}  // namespace korvane
