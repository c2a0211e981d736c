// TAnimateWait: the splash screen's small waiting animation, a book whose pages turn. Its
// frames are drawn in code. Which frame shows follows a clock, so the picture is right
// whenever it is painted, also after the window thread was busy for a while.
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "platform/base/clock.h"

namespace korvane {

class TAnimateWait : public QWidget {
  public:
    static constexpr int kFrameCount = 8;       // frames 1..8
    static constexpr int kFrameInterval = 125;  // ms: one page turns in a second
    static constexpr int kStopFrame = 4;        // the frame shown while it does not play
    static constexpr QSize kSize{32, 32};

    explicit TAnimateWait(const Clock& clock, QWidget* parent = nullptr);

    // Plays from frame 1 to the last frame, again and again, until stopped.
    void Play();
    void Stop();
    bool Active() const { return active_; }
    // The frame shown now (1..kFrameCount).
    int Frame() const;

    // Frame `frame` (1..kFrameCount) at `size`.
    static QPixmap FramePicture(int frame, QSize size = kSize);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const Clock& clock_;
    QTimer tick_;
    bool active_ = false;
    Millis started_ = 0;
};

}  // namespace korvane
