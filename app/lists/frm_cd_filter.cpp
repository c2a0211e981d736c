/*
 * Lets the user edit a time window, its weekdays and a caller filter that live in a record owned
 * by the opener. The opener sets one of the two record pointers before showing the dialog; showing
 * it copies the record into the controls, and OK copies the controls back before the dialog is
 * accepted. Both directions reach the record through the same small set of pointers, so neither
 * needs to know which kind of record it has. Captions are set apart from this, whenever the
 * language message arrives.
 */
#include "app/lists/frm_cd_filter.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "app/help_wiring.h"
#include "app/lists/time_profile.h"
#include "controls/qt_text.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/voice_box_records.h"

namespace korvane {
namespace {

// Used for the dialog's help context and for its Help button, so both lead to the same topic.
constexpr int kHelpFilter = 100;

// The fields the dialog edits, of whichever record it was given.
struct FilterFields {
    // Null here means that no record was given; FormShow and BtnOKClick test only this pointer
    // before they use the other two.
    TJTimeWindow* window = nullptr;
    std::uint8_t* callerFilter = nullptr;
    std::string* callerNumber = nullptr;
};

// Returns pointers into the record itself, not copies, so what BtnOKClick writes through them
// changes the record at once. They are fetched anew on each call and must not outlive the record.
// Both record types convert to TJTimeWindow, which is why one set of fields serves them. The rule
// is tested first and therefore wins over the profile.
FilterFields fieldsOf(TJCallDeflectionData* rule, TJVoiceBoxData* profile) {
    if (rule != nullptr) {
        return {rule, &rule->CallerFilter, &rule->CallerNumber};
    }
    if (profile != nullptr) {
        return {profile, &profile->CallerFilter, &profile->CallerNumber};
    }
    return {};
}

}  // namespace

TfrmCDFilter::TfrmCDFilter(QWidget* owner, platform::MessageLoop& loop, TLocalize& localize)
    : QDialog(owner),
      localize_(localize),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmCDFilter") {
    // The controls must exist before the target is registered, because the language message leads
    // to applyCaptions, which dereferences nearly all of them. No caption is set here directly.
    setObjectName("TfrmCDFilter");
    buildControls();
    SetHelpContext(this, kHelpFilter);
    target_.registerWithLanguage(localize_);
}

void TfrmCDFilter::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto radio = [](QWidget* parent, const char* name) {
        auto* b = new QRadioButton(parent);
        b->setObjectName(name);
        return b;
    };
    auto label = [](QWidget* parent, const char* name) {
        auto* l = new QLabel(parent);
        l->setObjectName(name);
        return l;
    };

    GBCDTimeFilter = new QGroupBox(this);
    GBCDTimeFilter->setObjectName("GBCDTimeFilter");
    auto* time = new QGridLayout(GBCDTimeFilter);
    RBCDMatchTimeInclude = radio(GBCDTimeFilter, "RBCDMatchTimeInclude");
    RBCDMatchTimeExclude = radio(GBCDTimeFilter, "RBCDMatchTimeExclude");
    RBCDMatchTimeAny = radio(GBCDTimeFilter, "RBCDMatchTimeAny");
    // A button group is exclusive by default: checking one button unchecks the others, so
    // BtnOKClick finds at most one time mode chosen.
    auto* timeButtons = new QButtonGroup(GBCDTimeFilter);
    for (QRadioButton* b : {RBCDMatchTimeInclude, RBCDMatchTimeExclude, RBCDMatchTimeAny}) {
        timeButtons->addButton(b);
    }
    LabFrom = label(GBCDTimeFilter, "LabFrom");
    LabTo = label(GBCDTimeFilter, "LabTo");
    LabClock = label(GBCDTimeFilter, "LabClock");
    DateTimeBegin = new QTimeEdit(GBCDTimeFilter);
    DateTimeBegin->setObjectName("DateTimeBegin");
    DateTimeEnd = new QTimeEdit(GBCDTimeFilter);
    DateTimeEnd->setObjectName("DateTimeEnd");
    for (QTimeEdit* picker : {DateTimeBegin, DateTimeEnd}) {
        picker->setDisplayFormat("HH:mm");
    }
    time->addWidget(RBCDMatchTimeInclude, 0, 0, 1, 6);
    time->addWidget(RBCDMatchTimeExclude, 1, 0, 1, 6);
    time->addWidget(RBCDMatchTimeAny, 2, 0, 1, 6);
    auto* window = new QHBoxLayout();
    window->addWidget(LabFrom);
    window->addWidget(DateTimeBegin);
    window->addWidget(LabTo);
    window->addWidget(DateTimeEnd);
    window->addWidget(LabClock);
    window->addStretch(1);
    time->addLayout(window, 3, 0, 1, 6);
    LabDays = label(GBCDTimeFilter, "LabDays");
    time->addWidget(LabDays, 4, 0, 1, 6);
    auto* days = new QHBoxLayout();
    // Screen order, Monday first. The names, the boxes and the member assignments below share this
    // index, so a change to one must be made in all three. The records count from Sunday instead;
    // dayBox translates.
    const char* const names[] = {"CBDoWMo", "CBDoWDi", "CBDoWMi", "CBDoWDo",
                                 "CBDoWFr", "CBDoWSa", "CBDoWSo"};
    std::array<QCheckBox*, 7> boxes{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i] = new QCheckBox(GBCDTimeFilter);
        boxes[i]->setObjectName(names[i]);
        days->addWidget(boxes[i]);
    }
    days->addStretch(1);
    CBDoWMo = boxes[0];
    CBDoWDi = boxes[1];
    CBDoWMi = boxes[2];
    CBDoWDo = boxes[3];
    CBDoWFr = boxes[4];
    CBDoWSa = boxes[5];
    CBDoWSo = boxes[6];
    time->addLayout(days, 5, 0, 1, 6);
    layout->addWidget(GBCDTimeFilter);

    GBCDCallerIdFilter = new QGroupBox(this);
    GBCDCallerIdFilter->setObjectName("GBCDCallerIdFilter");
    auto* callers = new QVBoxLayout(GBCDCallerIdFilter);
    RBCallerIDAny = radio(GBCDCallerIdFilter, "RBCallerIDAny");
    RBCallerIDCLIR = radio(GBCDCallerIdFilter, "RBCallerIDCLIR");
    RBCallerIDAnonymous = radio(GBCDCallerIdFilter, "RBCallerIDAnonymous");
    RBCallerIDByNumber = radio(GBCDCallerIdFilter, "RBCallerIDByNumber");
    auto* callerButtons = new QButtonGroup(GBCDCallerIdFilter);
    for (QRadioButton* b : {RBCallerIDAny, RBCallerIDCLIR, RBCallerIDAnonymous}) {
        callerButtons->addButton(b);
        callers->addWidget(b);
    }
    // Joins the same exclusive group as the three buttons above, but is laid out separately so
    // that the number box can stand beside it in one row.
    callerButtons->addButton(RBCallerIDByNumber);
    EditCallerId = new QLineEdit(GBCDCallerIdFilter);
    EditCallerId->setObjectName("EditCallerId");
    auto* byNumber = new QHBoxLayout();
    byNumber->addWidget(RBCallerIDByNumber);
    byNumber->addWidget(EditCallerId, 1);
    callers->addLayout(byNumber);
    layout->addWidget(GBCDCallerIdFilter);

    const TDialogButtons buttons = AddDialogButtons(*this, *layout);
    BtnOK = buttons.OK;
    BtnCancel = buttons.Cancel;
    BtnHelp = buttons.Help;
    setMinimumWidth(489);

    // Connected only now that both groups and the number box exist, since UpdateEnabling reads and
    // sets controls of both. A switch of choice emits toggled twice, once for the button going off
    // and once for the one going on; the repeat is harmless because UpdateEnabling derives
    // everything from the current state.
    for (QRadioButton* b :
         {RBCDMatchTimeInclude, RBCDMatchTimeExclude, RBCDMatchTimeAny, RBCallerIDAny,
          RBCallerIDCLIR, RBCallerIDAnonymous, RBCallerIDByNumber}) {
        connect(b, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    }
    // The record is written before accept() ends the dialog, so an opener that sees the accepted
    // result already finds the new values in it.
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        BtnOKClick();
        accept();
    });
    connect(BtnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpFilter); });
}

platform::LResult TfrmCDFilter::handle(const platform::Message& message) {
    if (message.Msg == WM_LANGUAGECHANGED) {
        applyCaptions();
    }
    return 0;
}

void TfrmCDFilter::applyCaptions() {
    auto text = [this](std::uint32_t id) {
        return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id));
    };
    setWindowTitle(text(47400));
    GBCDTimeFilter->setTitle(text(47401));
    LabFrom->setText(text(47402));
    LabTo->setText(text(47403));
    LabClock->setText(text(47404));
    LabDays->setText(text(47405));
    RBCDMatchTimeInclude->setText(text(47406));
    RBCDMatchTimeExclude->setText(text(47407));
    RBCDMatchTimeAny->setText(text(47408));
    GBCDCallerIdFilter->setTitle(text(47409));
    RBCallerIDAny->setText(text(47410));
    RBCallerIDCLIR->setText(text(47411));
    RBCallerIDAnonymous->setText(text(47412));
    RBCallerIDByNumber->setText(text(47413));
    BtnOK->setText(text(47414));
    BtnCancel->setText(text(47415));
    BtnHelp->setText(text(47416));
    // The day names do not come from the text resources like the captions above but from
    // ShortDayName, which is told only whether the language is English.
    const bool english = localize_.GetLanguage() == "English";
    for (int weekday = 0; weekday < 7; ++weekday) {
        dayBox(weekday)->setText(ShortDayName(weekday, english));
    }
}

// Maps the records' weekday number to its box: 0 gives CBDoWSo, 1 gives CBDoWMo and 6 gives
// CBDoWSa. Reading, writing and naming the days all go through here, so the two orders meet in one
// place. A number outside 0 to 6 makes at() throw std::out_of_range.
QCheckBox* TfrmCDFilter::dayBox(int weekday) const {
    const std::array<QCheckBox*, 7> sundayFirst = {CBDoWSo, CBDoWMo, CBDoWDi, CBDoWMi,
                                                   CBDoWDo, CBDoWFr, CBDoWSa};
    return sundayFirst.at(static_cast<std::size_t>(weekday));
}

void TfrmCDFilter::showEvent(QShowEvent* event) {
    // The record pointer has to be set by now, or the controls are left as they are.
    FormShow();
    // As large as its captions need, also on a screen too small for the system's first size
    // (which is at most two thirds of the screen).
    resize(sizeHint().expandedTo(size()));
    QDialog::showEvent(event);
}

// Without a record it returns early and changes no control.
void TfrmCDFilter::FormShow() {
    const FilterFields fields = fieldsOf(CallDeflectionRecord, VoiceBoxRecord);
    if (fields.window == nullptr) {
        return;
    }
    const TJTimeWindow& window = *fields.window;
    switch (window.TimeMode) {
        case kTimeBetween:
            RBCDMatchTimeInclude->setChecked(true);
            break;
        case kTimeExceptBetween:
            RBCDMatchTimeExclude->setChecked(true);
            break;
        // Any other stored mode is shown as the whole day, and a following OK then stores
        // kTimeWholeDay in its place. The caller filter below treats unknown values the same way,
        // with kCallerEvery.
        default:
            RBCDMatchTimeAny->setChecked(true);
            break;
    }
    DateTimeBegin->setTime(TimeOfDay(window.TimeFrom));
    DateTimeEnd->setTime(TimeOfDay(window.TimeTo));
    for (int weekday = 0; weekday < 7; ++weekday) {
        // Any value above 0 counts as a chosen day. OK writes 255 for it, so a stored 1 shows as
        // checked and comes back as 255.
        dayBox(weekday)->setChecked(window.WeekDays[static_cast<std::size_t>(weekday)] > 0);
    }
    switch (*fields.callerFilter) {
        case kCallerWithoutNumber:
            RBCallerIDAnonymous->setChecked(true);
            break;
        case kCallerNumberSuppressed:
            RBCallerIDCLIR->setChecked(true);
            break;
        case kCallerMatchingNumber:
            RBCallerIDByNumber->setChecked(true);
            break;
        default:
            RBCallerIDAny->setChecked(true);
            break;
    }
    EditCallerId->setText(toQString(*fields.callerNumber));
    // Called explicitly because setChecked on a button that is already checked emits no toggled
    // signal, so the connections alone do not guarantee a refresh.
    UpdateEnabling();
}

// Only the times and their labels follow the time mode. The day boxes stay enabled even for the
// whole day, as the weekdays are stored in every mode.
void TfrmCDFilter::UpdateEnabling() {
    const bool window = !RBCDMatchTimeAny->isChecked();
    // The casts give the list elements one common type; a braced list of QTimeEdit and QLabel
    // pointers would not compile in this loop.
    for (QWidget* w : {static_cast<QWidget*>(DateTimeBegin), static_cast<QWidget*>(DateTimeEnd),
                       static_cast<QWidget*>(LabFrom), static_cast<QWidget*>(LabTo),
                       static_cast<QWidget*>(LabClock)}) {
        w->setEnabled(window);
    }
    EditCallerId->setEnabled(RBCallerIDByNumber->isChecked());
}

// Writes straight into the record, with no undo: an opener that wants to be able to discard the
// result must pass a copy. The entries are not checked against each other, so a window from 22:00
// to 06:00 is passed on as entered.
void TfrmCDFilter::BtnOKClick() {
    const FilterFields fields = fieldsOf(CallDeflectionRecord, VoiceBoxRecord);
    if (fields.window == nullptr) {
        return;
    }
    TJTimeWindow& window = *fields.window;
    // A mode or a caller filter with no button checked keeps its value.
    if (RBCDMatchTimeAny->isChecked()) {
        window.TimeMode = kTimeWholeDay;
    } else if (RBCDMatchTimeInclude->isChecked()) {
        window.TimeMode = kTimeBetween;
    } else if (RBCDMatchTimeExclude->isChecked()) {
        window.TimeMode = kTimeExceptBetween;
    }
    // Both times are stored in every mode, even while their pickers are disabled, so a window
    // entered earlier is still there when the user switches back from the whole day. The caller
    // number at the end is kept in the same way when another caller filter is chosen.
    window.TimeFrom = DateTimeOfTime(DateTimeBegin->time());
    window.TimeTo = DateTimeOfTime(DateTimeEnd->time());
    for (int weekday = 0; weekday < 7; ++weekday) {
        window.WeekDays[static_cast<std::size_t>(weekday)] = dayBox(weekday)->isChecked() ? 255 : 0;
    }
    if (RBCallerIDAny->isChecked()) {
        *fields.callerFilter = kCallerEvery;
    } else if (RBCallerIDAnonymous->isChecked()) {
        *fields.callerFilter = kCallerWithoutNumber;
    } else if (RBCallerIDCLIR->isChecked()) {
        *fields.callerFilter = kCallerNumberSuppressed;
    } else if (RBCallerIDByNumber->isChecked()) {
        *fields.callerFilter = kCallerMatchingNumber;
    }
    *fields.callerNumber = fromQString(EditCallerId->text());
}

}  // namespace korvane
