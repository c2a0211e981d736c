/*
 * Lets a mixer drive a Qt slider through its own interface. A position set by the mixer raises a
 * flag that keeps OnChange quiet, while the user's moves reach it.
 */
#include "controls/mixer_track_bar.h"

#include <QSignalBlocker>

#include "controls/qt_text.h"

namespace korvane {

TMixerTrackBarWidget::TMixerTrackBarWidget(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!settingPosition_ && OnChange) {
            OnChange();
        }
    });
}

void TMixerTrackBarWidget::SetRange(int min, int max) {
    // Narrowing the range can move the value, and that must not reach OnChange.
    const QSignalBlocker quiet(this);
    setRange(min, max);
}

void TMixerTrackBarWidget::SetPosition(int position) {
    settingPosition_ = true;
    setValue(position);
    settingPosition_ = false;
}

void TMixerTrackBarWidget::SetTickStyle(TTickStyle style) {
    setTickPosition(style == TTickStyle::tsAuto ? QSlider::TicksBelow : QSlider::NoTicks);
}

void TMixerTrackBarWidget::SetHint(const std::string& hint) {
    setToolTip(toQString(hint));
}

}  // namespace korvane
