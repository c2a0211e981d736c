// The "Kommunikation" page (TSCommunication): the network's in-band announcements while a
// call is set up and after it ended, how many ISDN channels the window shows, automatic
// holding of the inactive call, and the code that parking and unparking use.
#pragma once

#include "app/options/options_page.h"

namespace korvane {

class TSCommunication : public TOptionsPage {
  public:
    TSCommunication(TOptionsContext& context, QWidget* parent);

    void Load();
    // The channel count (a change needs a restart), hold and the announcements (either
    // changed needs a restart).
    void Apply(TApplyState& state);
    // The suspend code (its own step of the dialog's apply).
    void ApplySuspendCode();
    // "Makeln aktivieren" needs two channels or more.
    void SECapiMaxLinesChange();
    // The announcement after the call needs the one during its set-up.
    void CBCommEarlyB3ConnectClick();

    QCheckBox* CBCommEarlyB3Connect = nullptr;
    QCheckBox* CBCommEarlyB3LateDisconnect = nullptr;
    TRangeSpinEdit* SECapiMaxLines = nullptr;
    QCheckBox* CBCommAutoHoldInactiveConnection = nullptr;
    QLineEdit* EditSuspendResumeCode = nullptr;

  protected:
    std::span<const TCaption> CaptionTable() const override;
};

}  // namespace korvane
