// TfrmCallPlannerMaske: the modal editor of one planned call: its project title, comment,
// due date and time, the completed mark and a linked file (which may be dropped on its box).
// The planner's list, and the lists window when it plans entries of the phone book, open it
// for a record of the table "KVCallPlanner" and post the record when it closes with OK. The
// person to call is not edited here. A text longer than its field is named on OK, and the
// editor stays open.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <functional>
#include <memory>

#include "controls/drop_target.h"
#include "controls/listviews/jdb_frm_edit_record.h"
#include "controls/window_target.h"
#include "foundation/date_time.h"
#include "foundation/localize.h"

namespace korvane {

class TJCallPlannerData;

class TfrmCallPlannerMaske : public TJDbFrmEditRecord {
  public:
    TfrmCallPlannerMaske(QWidget* owner, platform::MessageLoop& loop, TLocalize& localize);
    ~TfrmCallPlannerMaske() override;

    // Reads the call into the controls (FormShow).
    void FormShow();
    // Writes the controls into the call; false, with the editor left open, when a text is
    // longer than its field.
    bool BtnOKClick();

    // The moment a call is completed at (tests set another).
    std::function<TDateTime()> Now = [] { return NowDateTime(); };

    QLabel* LabCallPlanInfo;
    QLabel* LabProjectTitle;
    QComboBox* CBProjectTitle;
    QGroupBox* GBComment;
    QPlainTextEdit* MemoComment;
    QGroupBox* GBSchedule;
    QLabel* LabScheduleDateTime;
    QLabel* LabScheduleDate;
    QDateEdit* DTDate;
    QLabel* LabScheduleTime;
    QTimeEdit* DTTime;
    QCheckBox* CBCallCompleted;
    QGroupBox* GBLinkedFile;
    QLineEdit* EditLinkedFile;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;
    std::unique_ptr<TDropFileTarget> DropFileTargetCallPlan;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void buildControls();
    void applyCaptions();
    QString text(std::uint32_t id) const;
    // The call shown: the template of a new call, else the table's call.
    const TJCallPlannerData* shownCall() const;

    TLocalize& localize_;
    QString caption_;
    WindowTarget target_;  // last: it goes first, before the controls it updates
};

}  // namespace korvane
