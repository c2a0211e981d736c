/*
 * Builds the form for one planned call, fills it when the window is shown and writes it back on
 * OK. FormShow reads the template of a new call or else the table's record, while BtnOKClick
 * always writes to the record. Lengths are checked before the first field is set, so a refused
 * text leaves the call unchanged. Posting the record is left to whoever opened the editor.
 * Captions are set by applyCaptions on the language message, and FormShow builds the window title
 * from the caption kept there.
 */
#include "app/planner/frm_call_planner_maske.h"

#include <QDate>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <unordered_set>

#include "app/dialog_buttons.h"
#include "app/field_width.h"
#include "app/help_wiring.h"
#include "controls/qt_text.h"
#include "controls/qt_translation.h"
#include "foundation/records/call_planner_records.h"

namespace korvane {
namespace {

constexpr int kMaskeHelpCallPlanner = 45;
constexpr std::uint32_t MSG_TEXT_TOO_LONG = 47613;

// The lines of a stored comment end with CR LF; the memo's with LF alone.
QString fromStoredLines(const std::string& text) {
    return toQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
// Expects lines ending in LF alone, as the memo gives them; text that already held CR LF would get
// a second CR.
QString toStoredLines(QString text) {
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

// The date and time of a stored date-time; now's for one that is no date.
QDateTime toQDateTime(TDateTime value) {
    // The tests come before decoding, so NaN, infinity and values out of range never reach
    // DecodeDateTime. The upper bound itself is excluded.
    if (std::isfinite(value) && value >= -693593.0 && value < 2958466.0) {
        const DateTimeParts parts = DecodeDateTime(value);
        const QDateTime result(QDate(parts.Year, parts.Month, parts.Day),
                               QTime(parts.Hour, parts.Minute, parts.Second));
        if (result.isValid()) {
            return result;
        }
    }
    return QDateTime::currentDateTime();
}

}  // namespace

// The controls must exist before two later steps: the drop target registers on GBLinkedFile, and
// the language handler writes captions into nearly all of them.
TfrmCallPlannerMaske::TfrmCallPlannerMaske(QWidget* owner, platform::MessageLoop& loop,
                                           TLocalize& localize)
    : TJDbFrmEditRecord(owner),
      localize_(localize),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmCallPlannerMaske") {
    setObjectName("TfrmCallPlannerMaske");
    buildControls();
    SetHelpContext(this, kMaskeHelpCallPlanner);
    // A file dropped on the box is linked; of several only the first.
    DropFileTargetCallPlan = std::make_unique<TDropFileTarget>();
    DropFileTargetCallPlan->setObjectName("DropFileTargetCallPlan");
    DropFileTargetCallPlan->Dragtypes = {true, false, false};
    DropFileTargetCallPlan->GetDataOnEnter = true;
    DropFileTargetCallPlan->OnDrop = [this](TDropTarget*, TDragType, QPoint) {
        // Guards front(), which must not be called on an empty list. The dropped name is in the
        // file system's encoding and is decoded to text here; the planner encodes it again when it
        // opens the file.
        if (!DropFileTargetCallPlan->Files().empty()) {
            EditLinkedFile->setText(QFile::decodeName(
                QByteArray::fromStdString(DropFileTargetCallPlan->Files().front())));
        }
    };
    DropFileTargetCallPlan->Register(GBLinkedFile);
    target_.registerWithLanguage(localize_);
}

// Both registrations are ended while the controls still stand, since the child widgets are
// destroyed only later, with the base class.
TfrmCallPlannerMaske::~TfrmCallPlannerMaske() {
    DropFileTargetCallPlan->Unregister();
    target_.unregister();
}

// The module is asked for at each call, so texts fetched after a language change come from the new
// language.
QString TfrmCallPlannerMaske::text(std::uint32_t id) const {
    return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id));
}

// Creates the controls without any captions; applyCaptions supplies those. The widgets have Qt
// parents that delete them, so the raw pointers in the class own nothing.
void TfrmCallPlannerMaske::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto label = [this](QWidget* parent, const char* name) {
        auto* l = new QLabel(parent);
        l->setObjectName(name);
        return l;
    };
    LabCallPlanInfo = label(this, "LabCallPlanInfo");
    LabCallPlanInfo->setWordWrap(true);
    layout->addWidget(LabCallPlanInfo);
    auto* project = new QHBoxLayout();
    LabProjectTitle = label(this, "LabProjectTitle");
    CBProjectTitle = new QComboBox(this);
    CBProjectTitle->setObjectName("CBProjectTitle");
    CBProjectTitle->setEditable(true);
    // Pressing Enter on a typed title does not add it to the drop-down, which keeps to the titles
    // found in the table.
    CBProjectTitle->setInsertPolicy(QComboBox::NoInsert);
    // The box is sized for 20 characters rather than for its longest entry, so a long project
    // title cannot stretch the window.
    CBProjectTitle->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CBProjectTitle->setMinimumContentsLength(20);
    LabProjectTitle->setBuddy(CBProjectTitle);
    project->addWidget(LabProjectTitle);
    project->addWidget(CBProjectTitle, 1);
    layout->addLayout(project);

    GBComment = new QGroupBox(this);
    GBComment->setObjectName("GBComment");
    auto* comment = new QVBoxLayout(GBComment);
    MemoComment = new QPlainTextEdit(GBComment);
    MemoComment->setObjectName("MemoComment");
    MemoComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the comment.
    MemoComment->setTabChangesFocus(true);
    comment->addWidget(MemoComment);
    // The stretch factor gives the spare height to the comment when the window grows.
    layout->addWidget(GBComment, 1);

    GBSchedule = new QGroupBox(this);
    GBSchedule->setObjectName("GBSchedule");
    auto* schedule = new QGridLayout(GBSchedule);
    LabScheduleDateTime = label(GBSchedule, "LabScheduleDateTime");
    LabScheduleDate = label(GBSchedule, "LabScheduleDate");
    DTDate = new QDateEdit(GBSchedule);
    DTDate->setObjectName("DTDate");
    DTDate->setCalendarPopup(true);
    LabScheduleDate->setBuddy(DTDate);
    LabScheduleTime = label(GBSchedule, "LabScheduleTime");
    DTTime = new QTimeEdit(GBSchedule);
    DTTime->setObjectName("DTTime");
    LabScheduleTime->setBuddy(DTTime);
    CBCallCompleted = new QCheckBox(GBSchedule);
    CBCallCompleted->setObjectName("CBCallCompleted");
    schedule->addWidget(LabScheduleDateTime, 0, 0, 1, 5);
    schedule->addWidget(LabScheduleDate, 1, 0);
    schedule->addWidget(DTDate, 1, 1);
    schedule->addWidget(LabScheduleTime, 1, 2);
    schedule->addWidget(DTTime, 1, 3);
    schedule->addWidget(CBCallCompleted, 1, 4);
    schedule->setColumnStretch(4, 1);
    layout->addWidget(GBSchedule);

    GBLinkedFile = new QGroupBox(this);
    GBLinkedFile->setObjectName("GBLinkedFile");
    auto* linked = new QVBoxLayout(GBLinkedFile);
    EditLinkedFile = new QLineEdit(GBLinkedFile);
    EditLinkedFile->setObjectName("EditLinkedFile");
    linked->addWidget(EditLinkedFile);
    layout->addWidget(GBLinkedFile);

    const TDialogButtons buttons = AddDialogButtons(*this, *layout);
    BtnOK = buttons.OK;
    BtnCancel = buttons.Cancel;
    BtnHelp = buttons.Help;
    setMinimumWidth(440);
    resize(480, 440);

    connect(BtnOK, &QPushButton::clicked, this, [this] {
        // The dialog closes only when BtnOKClick reports success; otherwise it stays open with the
        // input kept.
        if (BtnOKClick()) {
            accept();
        }
    });
    connect(BtnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kMaskeHelpCallPlanner); });
}

platform::LResult TfrmCallPlannerMaske::handle(const platform::Message& message) {
    if (message.Msg == WM_LANGUAGECHANGED) {
        applyCaptions();
    }
    return 0;
}

// 47600-47612 in the order of the controls.
void TfrmCallPlannerMaske::applyCaptions() {
    // The pickers' formats, day and month names in the program's language.
    const QLocale locale = LanguageLocale(localize_.GetLanguage());
    // The casts give both pickers their common base type, which the braced list needs in order to
    // have a single element type.
    for (QDateTimeEdit* picker :
         {static_cast<QDateTimeEdit*>(DTDate), static_cast<QDateTimeEdit*>(DTTime)}) {
        picker->setLocale(locale);
    }
    DTDate->setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
    DTTime->setDisplayFormat(locale.timeFormat(QLocale::ShortFormat));
    // The bare caption is kept apart from the window title because FormShow appends the person's
    // name to it.
    caption_ = text(47600);
    setWindowTitle(caption_);
    LabCallPlanInfo->setText(text(47601));
    LabProjectTitle->setText(text(47602));
    BtnOK->setText(text(47603));
    BtnCancel->setText(text(47604));
    BtnHelp->setText(text(47605));
    GBComment->setTitle(text(47606));
    GBSchedule->setTitle(text(47607));
    LabScheduleDateTime->setText(text(47608));
    LabScheduleDate->setText(text(47609));
    LabScheduleTime->setText(text(47610));
    CBCallCompleted->setText(text(47611));
    GBLinkedFile->setTitle(text(47612));
}

void TfrmCallPlannerMaske::showEvent(QShowEvent* event) {
    // The controls are filled before the base class handles the event.
    FormShow();
    TJDbFrmEditRecord::showEvent(event);
}

// The casts give null for a missing record or one of another type, and FormShow then shows an
// empty call. For a new call only the display comes from the template.
const TJCallPlannerData* TfrmCallPlannerMaske::shownCall() const {
    if (NewRecord && TemplateRecord != nullptr) {
        return dynamic_cast<const TJCallPlannerData*>(TemplateRecord);
    }
    return dynamic_cast<const TJCallPlannerData*>(Record());
}

void TfrmCallPlannerMaske::FormShow() {
    {
        // Every project title of the planned calls once, in the table's order (an empty
        // title too).
        const QSignalBlocker quiet(CBProjectTitle);
        CBProjectTitle->clear();
        if (Table != nullptr) {
            // The set holds views, not copies, so it relies on the records' titles staying in
            // place, which they do as the loop changes nothing in the table.
            std::unordered_set<std::string_view> seen;
            for (std::size_t i = 0; i < Table->RecordCount(); ++i) {
                const TJRecord& record = Table->GetRecord(i);
                if (!record.HasFlag(kRecordNew | kRecordModified) ||
                    record.HasFlag(kRecordDeleted)) {
                    continue;
                }
                const std::string_view project =
                    static_cast<const TJCallPlannerData&>(record).Project();
                // The insert succeeds only for a title not met before: A, B, A gives the entries
                // A, B.
                if (seen.insert(project).second) {
                    CBProjectTitle->addItem(toQString(project));
                }
            }
        }
    }
    const TJCallPlannerData* call = shownCall();
    // Declared outside the test because the pointer may refer to it until the end of the method.
    const TJCallPlannerData empty;
    if (call == nullptr) {
        call = &empty;
    }
    // Must follow the filling of the list: the first item added to an empty combo box becomes
    // current and would replace the text.
    CBProjectTitle->setEditText(toQString(call->Project()));
    MemoComment->setPlainText(fromStoredLines(call->Comment()));
    CBCallCompleted->setChecked(call->Done() != 0);
    const QDateTime due = toQDateTime(call->DueTime());
    DTDate->setDate(due.date());
    DTTime->setTime(due.time());
    EditLinkedFile->setText(toQString(call->LinkedFile()));
    setWindowTitle(NewRecord ? caption_ : caption_ + ": " + toQString(call->Entry().Name()));
    // A new planned call cannot start completed.
    CBCallCompleted->setEnabled(!NewRecord);
}

bool TfrmCallPlannerMaske::BtnOKClick() {
    // Converted before the length check, so the text measured is the text stored. Each line break
    // counts as two characters: "a", break, "b" takes 4, not 3.
    const QString comment = toStoredLines(MemoComment->toPlainText());
    const TFieldText fields[] = {
        {FieldCaption(LabProjectTitle->text()), CBProjectTitle->currentText(),
         TJCallPlannerData::kMaxText, CBProjectTitle},
        {FieldCaption(GBComment->title()), comment, TJCallPlannerData::kMaxText, MemoComment},
        {FieldCaption(GBLinkedFile->title()), EditLinkedFile->text(), TJCallPlannerData::kMaxText,
         EditLinkedFile}};
    const auto tell = [this](const QString& message) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
        box.setObjectName("MsgTextTooLong");
        box.exec();
    };
    if (!TextsFitTheirFields(fields, localize_, MSG_TEXT_TOO_LONG, tell)) {
        return false;
    }
    auto* call = dynamic_cast<TJCallPlannerData*>(Record());
    if (call == nullptr) {
        return true;  // the call has left the table meanwhile; nothing to write
    }
    call->SetProject(fromQString(CBProjectTitle->currentText()));
    call->SetComment(fromQString(comment));
    call->SetLinkedFile(fromQString(EditLinkedFile->text()));
    call->SetDone(CBCallCompleted->isChecked() ? 1 : 0);
    // For a completed call the date and time pickers are ignored.
    if (call->Done() != 0) {
        call->SetDueTime(Now());  // the time it was completed
    } else {
        const QDate date = DTDate->date();
        const QTime time = DTTime->time();
        call->SetDueTime(EncodeDateTime(date.year(), date.month(), date.day(), time.hour(),
                                        time.minute(), time.second()));
    }
    return true;
}

}  // namespace korvane
