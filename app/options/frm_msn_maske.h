// TfrmMSNMaske: the small editor of one own number (MSN) of the table "KVTelDbMSN". The
// options dialog's list of own numbers opens it for a new record and posts or discards the
// record by its result. The number is stored without the blanks typed around it.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/listviews/jdb_frm_edit_record.h"
#include "controls/window_target.h"

namespace korvane {

class TfrmMSNMaske : public TJDbFrmEditRecord {
  public:
    TfrmMSNMaske(platform::MessageLoop& loop, TLocalize& localize, QWidget* owner = nullptr);

    // Writes the two edits into the record; the OK button's result closes the editor.
    void BtnOKClick();

    QGroupBox* GroupBoxMsn = nullptr;
    QLabel* LabMSN = nullptr;
    QLineEdit* EditMSN = nullptr;
    QLabel* LabBez = nullptr;
    QLineEdit* EditBez = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);

    TLocalize& localize_;
    WindowTarget target_;
};

}  // namespace korvane
