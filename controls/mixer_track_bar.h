// TMixerTrackBarWidget: a track bar (QSlider) that a sound card's mixer binds to one of its
// volume controls (TAdvancedControlMixer): the mixer sets its range and position and learns
// every move the user makes; its hint shows the volume in percent.
#pragma once

#include <QSlider>

#include "audio/device/mixer_widgets.h"

namespace korvane {

class TMixerTrackBarWidget : public QSlider, public TMixerTrackBar {
  public:
    explicit TMixerTrackBarWidget(Qt::Orientation orientation, QWidget* parent = nullptr);

    int Min() const override { return minimum(); }
    int Max() const override { return maximum(); }
    int Position() const override { return value(); }
    bool Vertical() const override { return orientation() == Qt::Vertical; }
    void SetRange(int min, int max) override;
    void SetPosition(int position) override;
    void SetPageSize(int size) override { setPageStep(size); }
    void SetLineSize(int size) override { setSingleStep(size); }
    void SetTickFrequency(int frequency) override { setTickInterval(frequency); }
    void SetTickStyle(TTickStyle style) override;
    void SetHint(const std::string& hint) override;
    void Show() override { show(); }

  private:
    // Set while the mixer moves the bar: only the user's moves are reported.
    bool settingPosition_ = false;
};

}  // namespace korvane
