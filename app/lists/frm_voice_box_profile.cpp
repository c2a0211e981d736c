/*
 * Edits one answering machine profile in a dialog. The controls are built once in the constructor,
 * filled from the record when the dialog is shown, and written back to it only on OK, so Cancel
 * leaves the profile untouched. The caller and time conditions have no controls here: they are
 * copied into a scratch record that a second dialog edits, and return to the profile with the
 * rest. Captions are kept apart from values and follow the language message. The record, and the
 * template for a new one, must therefore be in place before the dialog is shown.
 */
#include "app/lists/frm_voice_box_profile.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "app/help_wiring.h"
#include "app/lists/frm_cd_filter.h"
#include "controls/qt_text.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/voice_box_records.h"

namespace korvane {
namespace {

constexpr std::uint32_t kWaveFilter = 47926;

// The profile's file names are kept as the user typed them, in the file system's encoding.
QString fileText(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}
// The inverse of fileText: OK must encode a name the way it was decoded for display, or an
// untouched name with umlauts could change in the record.
std::string fileName(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// On is stored as 255, but FormShow accepts any value above 0 as on. A flag stored as 1 therefore
// shows as checked and becomes 255 after OK.
std::uint8_t onOff(bool on) {
    return on ? 255 : 0;
}

}  // namespace

TfrmVoiceBoxProfile::TfrmVoiceBoxProfile(QWidget* owner, platform::MessageLoop& loop,
                                         TLocalize& localize)
    : TJDbFrmEditRecord(owner),
      loop_(loop),
      localize_(localize),
      filterRecord_(std::make_unique<TJVoiceBoxData>()),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmVoiceBoxProfile") {
    setObjectName("TfrmVoiceBoxProfile");
    buildControls();
    SetHelpContext(this, kHelpContents);
    // The filter dialog gets a pointer to the caller's record and lives only for this call; exec()
    // blocks until it closes, so the pointer stays valid throughout.
    RunFilterDialog = [this](TJVoiceBoxData& filter) {
        TfrmCDFilter dialog(this, loop_, localize_);
        dialog.VoiceBoxRecord = &filter;
        dialog.exec();
    };
    AskWaveFile = [this](const QString& current) {
        return QFileDialog::getOpenFileName(this, windowTitle(), current, text(kWaveFilter));
    };
    // Needs the table name that buildControls gives the box, so it cannot move above that call.
    JCBMSN->Reload();
    // Comes after buildControls because a language message leads to applyCaptions, which
    // dereferences the controls without checking them.
    target_.registerWithLanguage(localize_);
}

TfrmVoiceBoxProfile::~TfrmVoiceBoxProfile() = default;

// Asks for the resource module on each call instead of keeping it, so that captions and the file
// dialog's filter follow a language switch.
QString TfrmVoiceBoxProfile::text(std::uint32_t id) const {
    return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id));
}

// Creates the controls without any caption; applyCaptions supplies the texts. The Qt parents own
// the widgets, so the members are plain pointers that nothing here deletes.
void TfrmVoiceBoxProfile::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    auto radio = [](QWidget* parent, const char* name) {
        auto* b = new QRadioButton(parent);
        b->setObjectName(name);
        return b;
    };
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        return b;
    };

    GBState = new QGroupBox(this);
    GBState->setObjectName("GBState");
    auto* state = new QHBoxLayout(GBState);
    // These two exclude each other through their common parent GBState, which is why they need no
    // button group.
    RBActive = radio(GBState, "RBActive");
    RBInactive = radio(GBState, "RBInactive");
    state->addWidget(RBActive);
    state->addWidget(RBInactive);
    state->addStretch(1);
    layout->addWidget(GBState);

    LabSettings = label("LabSettings");
    QFont bold = LabSettings->font();
    bold.setBold(true);
    LabSettings->setFont(bold);
    layout->addWidget(LabSettings);

    auto* grid = new QGridLayout();
    LabDescription = label("LabDescription");
    EditDescription = new QLineEdit(this);
    EditDescription->setObjectName("EditDescription");
    QPalette info = EditDescription->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
    EditDescription->setPalette(info);  // the info colour
    LabMSN = label("LabMSN");
    JCBMSN = new TJDBComboBox(this);
    JCBMSN->setObjectName("JCBMSN");
    // The box is editable so that a number missing from the table can be typed; NoInsert keeps
    // Enter from adding the typed text to the list. OK reads the text, not the selected entry.
    JCBMSN->setEditable(true);
    JCBMSN->setInsertPolicy(QComboBox::NoInsert);
    JCBMSN->SetJTableName("KVTelDbMSN");
    // The static_cast relies on the box being bound to KVTelDbMSN, whose records are TJMSNData.
    // Another table name would need another cast.
    JCBMSN->OnShowEntry = [](TJDBComboBox& box, int index, TJRecord& record) {
        box.setItemText(index, toQString(static_cast<TJMSNData&>(record).Msn()));
    };
    LabMSNNote = label("LabMSNNote");
    // The next free grid row. The last widget of a row advances it, so a label must be added
    // before its field: the description takes row 0, the number row 1, its note row 2 and the two
    // radio buttons rows 3 and 4.
    int row = 0;
    grid->addWidget(LabDescription, row, 0);
    grid->addWidget(EditDescription, row++, 1, 1, 2);
    grid->addWidget(LabMSN, row, 0);
    grid->addWidget(JCBMSN, row++, 1, 1, 2);
    grid->addWidget(LabMSNNote, row++, 1, 1, 2);
    LabDescription->setBuddy(EditDescription);
    LabMSN->setBuddy(JCBMSN);

    // This pair sits directly on the dialog, so an explicit group ties the two together, whatever
    // other radio buttons the dialog may get.
    auto* handling = new QButtonGroup(this);
    RBCallAccept = radio(this, "RBCallAccept");
    RBCallHardReject = radio(this, "RBCallHardReject");
    handling->addButton(RBCallAccept);
    handling->addButton(RBCallHardReject);
    grid->addWidget(RBCallAccept, row++, 0, 1, 3);
    grid->addWidget(RBCallHardReject, row++, 0, 1, 3);

    // Builds one row of label, file name and choose button. The pointers are taken by reference
    // because the call sets the members themselves, and row is captured by reference, so three
    // calls fill rows 5 to 7.
    auto fileRow = [&](QLabel*& caption, const char* labelName, QLineEdit*& box,
                       const char* boxName, QPushButton*& choose, const char* buttonName) {
        caption = label(labelName);
        box = new QLineEdit(this);
        box->setObjectName(boxName);
        box->installEventFilter(this);  // a double-click chooses a file
        choose = button(buttonName);
        choose->setFixedWidth(32);
        caption->setBuddy(box);
        grid->addWidget(caption, row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(choose, row++, 2);
        // The click handler outlives this call, so it keeps its own copy of the pointer rather
        // than a reference to the parameter.
        QLineEdit* target = box;
        connect(choose, &QPushButton::clicked, this, [this, target] { ChooseWaveFile(target); });
    };
    fileRow(LabAnsage, "LabAnsage", EditFilenameAnsage, "EditFilenameAnsage", BtnAnsage,
            "BtnAnsage");
    fileRow(LabBeep, "LabBeep", EditFilenameBeep, "EditFilenameBeep", BtnBeep, "BtnBeep");
    fileRow(LabEndAnsage, "LabEndAnsage", EditFilenameEndAnsage, "EditFilenameEndAnsage",
            BtnEndAnsage, "BtnEndAnsage");

    CBOnlyAnnouncement = new QCheckBox(this);
    CBOnlyAnnouncement->setObjectName("CBOnlyAnnouncement");
    CBStartEarlyRecording = new QCheckBox(this);
    CBStartEarlyRecording->setObjectName("CBStartEarlyRecording");
    grid->addWidget(CBOnlyAnnouncement, row++, 0, 1, 3);
    grid->addWidget(CBStartEarlyRecording, row++, 0, 1, 3);

    // The range bounds what OK can write: 9999 fits the 16-bit fields. A larger stored value is
    // clamped on loading, so 12000 would show as 9999 and be saved as 9999.
    auto spin = [this](const char* name) {
        auto* s = new QSpinBox(this);
        s->setObjectName(name);
        s->setRange(0, 9999);
        return s;
    };
    LabDelayUntilAccept = label("LabDelayUntilAccept");
    SEDelayUntilAccept = spin("SEDelayUntilAccept");
    LabMaxRecordTime = label("LabMaxRecordTime");
    SEMaxRecordTime = spin("SEMaxRecordTime");
    LabDelayUntilAccept->setBuddy(SEDelayUntilAccept);
    LabMaxRecordTime->setBuddy(SEMaxRecordTime);
    grid->addWidget(LabDelayUntilAccept, row, 0);
    grid->addWidget(SEDelayUntilAccept, row++, 1, Qt::AlignLeft);
    grid->addWidget(LabMaxRecordTime, row, 0);
    grid->addWidget(SEMaxRecordTime, row++, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    BtnExtended = button("BtnExtended");
    layout->addStretch(1);
    const TDialogButtons buttons = AddDialogButtons(
        *this, *layout, {.OKName = "BtnOK", .Left = {BtnExtended}, .BeforeOK = {}});
    BtnOK = buttons.OK;
    BtnCancel = buttons.Cancel;
    BtnHelp = buttons.Help;
    setMinimumWidth(482);

    connect(BtnExtended, &QPushButton::clicked, this, [this] { BtnExtendedClick(); });
    // The record is written before accept() closes the dialog, so whoever waits for the result
    // finds it filled. The dialog also closes when BtnOKClick had no record to write to.
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        BtnOKClick();
        accept();
    });
    connect(BtnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContents); });
}

platform::LResult TfrmVoiceBoxProfile::handle(const platform::Message& message) {
    if (message.Msg == WM_LANGUAGECHANGED) {
        applyCaptions();
    }
    return 0;
}

// Sets texts only and touches no entered value, so a language switch while the dialog is open
// keeps the user's input. The size is not adapted here but in showEvent.
void TfrmVoiceBoxProfile::applyCaptions() {
    setWindowTitle(text(47900));
    LabAnsage->setText(text(47901));
    LabBeep->setText(text(47902));
    LabEndAnsage->setText(text(47903));
    LabDescription->setText(text(47904));
    LabSettings->setText(text(47905));
    LabMSN->setText(text(47906));
    LabDelayUntilAccept->setText(text(47907));
    LabMaxRecordTime->setText(text(47908));
    LabMSNNote->setText(text(47909));
    BtnExtended->setText(text(47910));
    BtnOK->setText(text(47911));
    BtnCancel->setText(text(47912));
    BtnHelp->setText(text(47913));
    GBState->setTitle(text(47914));
    RBActive->setText(text(47915));
    RBInactive->setText(text(47916));
    RBCallHardReject->setText(text(47917));
    RBCallAccept->setText(text(47918));
    CBOnlyAnnouncement->setText(text(47919));
    CBStartEarlyRecording->setText(text(47920));
    BtnAnsage->setText(text(47921));
    BtnBeep->setText(text(47922));
    BtnEndAnsage->setText(text(47923));
}

// Fills the controls before measuring. expandedTo takes the larger value of each dimension: a hint
// of 500 x 620 and a size of 640 x 480 give 640 x 620.
void TfrmVoiceBoxProfile::showEvent(QShowEvent* event) {
    FormShow();
    // As large as its captions need, also on a screen too small for the system's first size
    // (which is at most two thirds of the screen).
    resize(sizeHint().expandedTo(size()));
    TJDbFrmEditRecord::showEvent(event);
}

// Receives the events of the file name boxes, on which fileRow installs it. Returning true
// swallows the double-click, so the box does not also select a word; everything else goes to the
// base class.
bool TfrmVoiceBoxProfile::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (QLineEdit* box : {EditFilenameAnsage, EditFilenameBeep, EditFilenameEndAnsage}) {
            if (watched == box) {
                ChooseWaveFile(box);
                return true;
            }
        }
    }
    return TJDbFrmEditRecord::eventFilter(watched, event);
}

// Picks the source of the displayed values. A new record with a template shows the template's
// values, while OK still writes to Record(), so the template itself stays unchanged. The result is
// null when there is no record or it has another type.
const TJVoiceBoxData* TfrmVoiceBoxProfile::shownProfile() const {
    if (NewRecord && TemplateRecord != nullptr) {
        return dynamic_cast<const TJVoiceBoxData*>(TemplateRecord);
    }
    return dynamic_cast<const TJVoiceBoxData*>(Record());
}

void TfrmVoiceBoxProfile::FormShow() {
    JCBMSN->SortByColumns("0", kSortAscending);
    // Stands in when there is no profile, so that each control gets a default instead of keeping
    // what it last showed. It must live as long as profile, which may point to it.
    const TJVoiceBoxData empty;
    const TJVoiceBoxData* profile = shownProfile();
    if (profile == nullptr) {
        profile = &empty;
    }
    (profile->Active > 0 ? RBActive : RBInactive)->setChecked(true);
    EditDescription->setText(toQString(profile->Name));
    JCBMSN->setEditText(toQString(profile->Msns));
    (profile->HardReject == 0 ? RBCallAccept : RBCallHardReject)->setChecked(true);
    EditFilenameAnsage->setText(fileText(profile->AnnouncementFile));
    EditFilenameBeep->setText(fileText(profile->BeepFile));
    EditFilenameEndAnsage->setText(fileText(profile->BeforeHangUpAnnouncementFile));
    CBOnlyAnnouncement->setChecked(profile->AnnouncementOnly != 0);
    CBStartEarlyRecording->setChecked(profile->StartRecordingWithAnnouncement != 0);
    SEDelayUntilAccept->setValue(profile->DelayUntilAccept);
    SEMaxRecordTime->setValue(profile->MaxRecordTime);
    // Loaded afresh from the profile, which drops conditions left over from an earlier, cancelled
    // showing. Only the six fields of the filter are copied; the scratch record's other fields are
    // not used here.
    TJVoiceBoxData& filter = *filterRecord_;
    filter.CallerNumber = profile->CallerNumber;
    filter.CallerFilter = profile->CallerFilter;
    filter.TimeMode = profile->TimeMode;
    filter.TimeFrom = profile->TimeFrom;
    filter.TimeTo = profile->TimeTo;
    filter.WeekDays = profile->WeekDays;
}

// The scratch record is passed by reference, so what the filter dialog writes is still there when
// the button is clicked again.
void TfrmVoiceBoxProfile::BtnExtendedClick() {
    if (RunFilterDialog) {
        RunFilterDialog(*filterRecord_);
    }
}

// An empty answer, from a cancelled dialog or because no function is set, keeps the present name.
// A name can thus be removed only by clearing the box by hand.
void TfrmVoiceBoxProfile::ChooseWaveFile(QLineEdit* box) {
    const QString chosen = AskWaveFile ? AskWaveFile(box->text()) : QString();
    if (!chosen.isEmpty()) {
        box->setText(chosen);
    }
}

// Asks for the record again instead of relying on the one FormShow read, since it may disappear
// while the dialog is open. File names are stored as entered, without testing that the files
// exist.
void TfrmVoiceBoxProfile::BtnOKClick() {
    auto* profile = dynamic_cast<TJVoiceBoxData*>(Record());
    if (profile == nullptr) {
        return;  // the profile has left the table meanwhile; nothing to write
    }
    profile->Active = onOff(RBActive->isChecked());
    profile->Msns = fromQString(JCBMSN->currentText());
    profile->Name = fromQString(EditDescription->text());
    profile->HardReject = onOff(RBCallHardReject->isChecked());
    profile->AnnouncementFile = fileName(EditFilenameAnsage->text());
    profile->BeepFile = fileName(EditFilenameBeep->text());
    profile->BeforeHangUpAnnouncementFile = fileName(EditFilenameEndAnsage->text());
    profile->AnnouncementOnly = onOff(CBOnlyAnnouncement->isChecked());
    profile->StartRecordingWithAnnouncement = onOff(CBStartEarlyRecording->isChecked());
    // The cast loses nothing, as the spin boxes stop at 9999.
    profile->DelayUntilAccept = static_cast<std::uint16_t>(SEDelayUntilAccept->value());
    profile->MaxRecordTime = static_cast<std::uint16_t>(SEMaxRecordTime->value());
    // Must name the same fields as the copy in FormShow. One missing here would lose the filter
    // dialog's change; one missing there would overwrite the stored condition with a stale value
    // on OK.
    const TJVoiceBoxData& filter = *filterRecord_;
    profile->CallerNumber = filter.CallerNumber;
    profile->CallerFilter = filter.CallerFilter;
    profile->TimeMode = filter.TimeMode;
    profile->TimeFrom = filter.TimeFrom;
    profile->TimeTo = filter.TimeTo;
    profile->WeekDays = filter.WeekDays;
}

}  // namespace korvane
