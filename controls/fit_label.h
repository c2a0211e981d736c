// TFitLabel: a label whose text is always shown whole: a text too large for the label is
// drawn in a smaller font (controls/fit_text.h) rather than cut. The label keeps its own
// font for its size hint and for every text that fits.
#pragma once

#include <QLabel>

namespace korvane {

class TFitLabel : public QLabel {
  public:
    using QLabel::QLabel;

    // The font the text is drawn in now.
    QFont FittedFont() const;
    // Where the text is laid out, and how: the contents less the margin; the alignment, and
    // word wrap when the label wraps.
    QRect TextRoom() const;
    int TextFlags() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvane
