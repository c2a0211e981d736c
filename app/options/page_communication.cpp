/*
 * Edits how the daemon handles its connections: early connection for announcements, the number of
 * channels, automatic hold, and the code for suspending and resuming a call. Load fills the
 * controls from the daemon, Apply writes back everything but the code and requests a restart where
 * a change needs one, and ApplySuspendCode stores the code in a step of its own. Two boxes depend
 * on other controls: automatic hold needs at least two channels, and late disconnect needs early
 * connect. The handlers behind this only enable or disable the boxes and leave their ticks alone.
 */
#include "app/options/page_communication.h"

#include "controls/qt_text.h"
#include "daemon/lookup/db_file_telephony.h"

namespace korvane {
namespace {

constexpr TCaption kCommunicationCaptions[] = {
    {"TSCommunication", 45210},
    {"GroupBoxCommAnnouncements", 45211},
    {"CBCommEarlyB3Connect", 45212},
    {"CBCommEarlyB3LateDisconnect", 45213},
    {"GroupBoxCommChannels", 45214},
    {"LabCapiMaxLines", 45215},
    {"CBCommAutoHoldInactiveConnection", 45216},
    {"GroupBoxCommSuspend", 45217},
    {"LabSuspendResumeCode", 45218},
};

constexpr int kSuspendCodeLength = 10;

}  // namespace

TSCommunication::TSCommunication(TOptionsContext& context, QWidget* parent)
    : TOptionsPage("TSCommunication", context, parent) {
    auto* page = new QVBoxLayout(this);
    QGroupBox* announcements = NewGroup(this, "GroupBoxCommAnnouncements");
    auto* announcementRows = new QVBoxLayout(announcements);
    CBCommEarlyB3Connect = NewCheckBox(announcements, "CBCommEarlyB3Connect");
    CBCommEarlyB3LateDisconnect = NewCheckBox(announcements, "CBCommEarlyB3LateDisconnect");
    announcementRows->addWidget(CBCommEarlyB3Connect);
    announcementRows->addWidget(CBCommEarlyB3LateDisconnect);
    page->addWidget(announcements);

    QGroupBox* channels = NewGroup(this, "GroupBoxCommChannels");
    auto* channelRows = new QGridLayout(channels);
    QLabel* maxLines = NewNote(channels, "LabCapiMaxLines");
    SECapiMaxLines = NewSpin(channels, "SECapiMaxLines", maxLines, 1, 2);
    channelRows->addWidget(maxLines, 0, 0);
    channelRows->addWidget(SECapiMaxLines, 0, 1, Qt::AlignTop);
    CBCommAutoHoldInactiveConnection = NewCheckBox(channels, "CBCommAutoHoldInactiveConnection");
    channelRows->addWidget(CBCommAutoHoldInactiveConnection, 1, 0, 1, 2);
    channelRows->setColumnStretch(0, 1);
    page->addWidget(channels);

    QGroupBox* suspend = NewGroup(this, "GroupBoxCommSuspend");
    auto* suspendRows = new QGridLayout(suspend);
    QLabel* code = NewNote(suspend, "LabSuspendResumeCode");
    EditSuspendResumeCode = NewEdit(suspend, "EditSuspendResumeCode", kSuspendCodeLength);
    code->setBuddy(EditSuspendResumeCode);
    suspendRows->addWidget(code, 0, 0);
    suspendRows->addWidget(EditSuspendResumeCode, 0, 1, Qt::AlignTop);
    suspendRows->setColumnStretch(0, 1);
    page->addWidget(suspend);
    page->addStretch();

    connect(SECapiMaxLines, &QSpinBox::valueChanged, this, [this] { SECapiMaxLinesChange(); });
    // On every change, the user's click as well as the speech processor's choice.
    connect(CBCommEarlyB3Connect, &QCheckBox::toggled, this,
            [this] { CBCommEarlyB3ConnectClick(); });
}

std::span<const TCaption> TSCommunication::CaptionTable() const {
    return kCommunicationCaptions;
}

void TSCommunication::Load() {
    const TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    SECapiMaxLines->setValue(ctx_.Daemon.MaxCon);
    // Called directly because valueChanged is not emitted when the value stays the same: with the
    // spin edit already at 1 and MaxCon at 1, the hold box would not be updated.
    SECapiMaxLinesChange();
    CBCommAutoHoldInactiveConnection->setChecked(options.AutoHold);
    CBCommEarlyB3Connect->setChecked(options.EarlyB3Connect);
    CBCommEarlyB3LateDisconnect->setChecked(options.LateDisconnect);
    // Needed for the same reason: a box that is already unticked emits no toggled signal when
    // false is loaded.
    CBCommEarlyB3ConnectClick();
    EditSuspendResumeCode->setText(toQString(ctx_.Daemon.Telephony().SuspendResumeCode()));
}

void TSCommunication::Apply(TApplyState& state) {
    TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    const auto channels = static_cast<std::uint16_t>(SECapiMaxLines->Value());
    // Only a real change asks for a restart: going from 2 channels to 1 does, staying at 2 does
    // not.
    if (channels != ctx_.Daemon.MaxCon) {
        state.Restart = true;
        ctx_.Daemon.MaxCon = channels;
    }
    // The old options must be compared before they are overwritten below. Automatic hold is left
    // out of the test, so changing it alone requests no restart.
    if (options.EarlyB3Connect != CBCommEarlyB3Connect->isChecked() ||
        options.LateDisconnect != CBCommEarlyB3LateDisconnect->isChecked()) {
        state.Restart = true;
    }
    options.AutoHold = CBCommAutoHoldInactiveConnection->isChecked();
    options.EarlyB3Connect = CBCommEarlyB3Connect->isChecked();
    options.LateDisconnect = CBCommEarlyB3LateDisconnect->isChecked();
}

// The text is stored as typed, even when empty, and no restart is requested.
void TSCommunication::ApplySuspendCode() {
    ctx_.Daemon.Telephony().SetSuspendResumeCode(fromQString(EditSuspendResumeCode->text()));
}

// With one channel the box is greyed but keeps its tick, which Apply still stores.
void TSCommunication::SECapiMaxLinesChange() {
    CBCommAutoHoldInactiveConnection->setEnabled(SECapiMaxLines->value() >= 2);
}

void TSCommunication::CBCommEarlyB3ConnectClick() {
    CBCommEarlyB3LateDisconnect->setEnabled(CBCommEarlyB3Connect->isChecked());
}

}  // namespace korvane
