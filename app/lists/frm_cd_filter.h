// TfrmCDFilter ("Erweiterte Optionen"): the modal dialog of when and for which callers a
// rule applies: the time window with its weekdays, and the caller filter. It edits a
// call-deflection rule or an answering-machine profile (the deflection rule when both are
// given), writing into it on OK only; its openers hand it a scratch copy.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <array>

#include "controls/window_target.h"
#include "foundation/localize.h"

namespace korvane {

class TJCallDeflectionData;
class TJVoiceBoxData;

class TfrmCDFilter : public QDialog {
  public:
    TfrmCDFilter(QWidget* owner, platform::MessageLoop& loop, TLocalize& localize);

    TJCallDeflectionData* CallDeflectionRecord = nullptr;
    TJVoiceBoxData* VoiceBoxRecord = nullptr;

    // Reads the record into the controls (FormShow).
    void FormShow();
    // Writes the controls into the record (the OK button).
    void BtnOKClick();
    // The pickers follow the time buttons, the number box its caller button.
    void UpdateEnabling();

    QGroupBox* GBCDTimeFilter;
    QRadioButton* RBCDMatchTimeInclude;
    QRadioButton* RBCDMatchTimeExclude;
    QRadioButton* RBCDMatchTimeAny;
    QLabel* LabFrom;
    QTimeEdit* DateTimeBegin;
    QLabel* LabTo;
    QTimeEdit* DateTimeEnd;
    QLabel* LabClock;
    QLabel* LabDays;
    // Monday .. Saturday, Sunday, as on the screen.
    QCheckBox* CBDoWMo;
    QCheckBox* CBDoWDi;
    QCheckBox* CBDoWMi;
    QCheckBox* CBDoWDo;
    QCheckBox* CBDoWFr;
    QCheckBox* CBDoWSa;
    QCheckBox* CBDoWSo;
    QGroupBox* GBCDCallerIdFilter;
    QRadioButton* RBCallerIDAny;
    QRadioButton* RBCallerIDCLIR;
    QRadioButton* RBCallerIDAnonymous;
    QRadioButton* RBCallerIDByNumber;
    QLineEdit* EditCallerId;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void buildControls();
    void applyCaptions();
    // The day box of a weekday (0 Sunday .. 6 Saturday).
    QCheckBox* dayBox(int weekday) const;

    TLocalize& localize_;
    WindowTarget target_;  // last: it goes first, before the controls it updates
};

}  // namespace korvane
