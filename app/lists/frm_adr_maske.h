// TfrmAdrMaske: the modal editor of one phone-book entry: name, number, category, a place
// in the speed-dial menu with its key combination, and an own number (MSN) to dial the
// entry with. The phone book's lists open it for a new or a changed entry and post the
// entry when it closes with OK. A text longer than its field is named on OK, and the editor
// stays open.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "controls/listviews/jdb_combo_box.h"
#include "controls/listviews/jdb_frm_edit_record.h"
#include "controls/window_target.h"
#include "foundation/localize.h"

namespace korvane {

class TISDNTelephony;
class TJTelefonbuchData;

class TfrmAdrMaske : public TJDbFrmEditRecord {
  public:
    TfrmAdrMaske(QWidget* owner, platform::MessageLoop& loop, TISDNTelephony& telephony,
                 TLocalize& localize);

    // Reads the entry into the controls (FormShow).
    void FormShow();
    // Writes the controls into the entry; false, with the editor left open, when a text is
    // longer than its field.
    bool BtnOKClick();
    void CBShowKurzwahlClick();
    void CBSelectMSNClick();

    // Asks the user about a text that is too long (tests answer it).
    std::function<void(const QString& message)> ShowTooLong;

    QLabel* LabName;
    QLineEdit* EditName;
    QLabel* LabNr;
    QLineEdit* EditNr;
    QLabel* LabCategory;
    QComboBox* CBAdressCategory;
    QGroupBox* GroupBoxOptions;
    QCheckBox* CBShowKurzwahl;
    QLabel* LabKurzwahlKey;
    QComboBox* CBKurzwahlShortcut;
    QSpinBox* SEKurzwahlKey;
    QCheckBox* CBSelectMSN;
    TJDBComboBox* JCBOwnMSN;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void buildControls();
    void applyCaptions();
    QString text(std::uint32_t id) const;
    // The entry shown: the template of a new entry, else the table's entry.
    const TJTelefonbuchData* shownEntry() const;

    TISDNTelephony& telephony_;
    TLocalize& localize_;
    WindowTarget target_;  // last: it goes first, before the controls it updates
};

}  // namespace korvane
