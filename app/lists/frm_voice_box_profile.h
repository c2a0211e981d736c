// TfrmVoiceBoxProfile ("Aufnahme-Profil"): the modal editor of one answering-machine
// profile: whether it is active, its name and the own numbers it applies to, whether the
// call is answered or rejected outright, the announcement, beep and closing announcement,
// the wait before answering and the longest recording, and through "Erweitert ..." the time
// window and callers (TfrmCDFilter, on a scratch copy taken over on OK).
#pragma once

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <functional>
#include <memory>

#include "controls/listviews/jdb_combo_box.h"
#include "controls/listviews/jdb_frm_edit_record.h"
#include "controls/window_target.h"
#include "foundation/localize.h"

namespace korvane {

class TJVoiceBoxData;

class TfrmVoiceBoxProfile : public TJDbFrmEditRecord {
  public:
    TfrmVoiceBoxProfile(QWidget* owner, platform::MessageLoop& loop, TLocalize& localize);
    ~TfrmVoiceBoxProfile() override;

    // Reads the profile into the controls (FormShow).
    void FormShow();
    // Writes the controls into the profile (the OK button).
    void BtnOKClick();
    // "Erweitert ...": the filter dialog on the scratch record.
    void BtnExtendedClick();
    // A "..." button: the chosen wave file goes into its box.
    void ChooseWaveFile(QLineEdit* box);

    // The filter dialog and the file dialog run through these (tests answer them).
    std::function<void(TJVoiceBoxData& filter)> RunFilterDialog;
    std::function<QString(const QString& current)> AskWaveFile;
    // The scratch record the filter dialog edits.
    TJVoiceBoxData& FilterRecord() { return *filterRecord_; }

    QGroupBox* GBState;
    QRadioButton* RBActive;
    QRadioButton* RBInactive;
    QLabel* LabSettings;
    QLabel* LabDescription;
    QLineEdit* EditDescription;
    QLabel* LabMSN;
    TJDBComboBox* JCBMSN;
    QLabel* LabMSNNote;
    QRadioButton* RBCallHardReject;
    QRadioButton* RBCallAccept;
    QLabel* LabAnsage;
    QLineEdit* EditFilenameAnsage;
    QPushButton* BtnAnsage;
    QLabel* LabBeep;
    QLineEdit* EditFilenameBeep;
    QPushButton* BtnBeep;
    QLabel* LabEndAnsage;
    QLineEdit* EditFilenameEndAnsage;
    QPushButton* BtnEndAnsage;
    QCheckBox* CBOnlyAnnouncement;
    QCheckBox* CBStartEarlyRecording;
    QLabel* LabDelayUntilAccept;
    QSpinBox* SEDelayUntilAccept;
    QLabel* LabMaxRecordTime;
    QSpinBox* SEMaxRecordTime;
    QPushButton* BtnExtended;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void buildControls();
    void applyCaptions();
    QString text(std::uint32_t id) const;
    const TJVoiceBoxData* shownProfile() const;

    platform::MessageLoop& loop_;
    TLocalize& localize_;
    std::unique_ptr<TJVoiceBoxData> filterRecord_;
    WindowTarget target_;  // last: it goes first, before the controls it updates
};

}  // namespace korvane
