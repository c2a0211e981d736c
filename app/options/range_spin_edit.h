// TRangeSpinEdit: the options dialog's spin edit for a number with an allowed range. Its arrows
// and keys step within the range; a number typed outside it stays in the edit until the
// dialog applies, which then refuses it with a message that names the range (ValueInRange),
// so that a wrong value is told, not silently changed.
#pragma once

#include <QPointer>
#include <QSpinBox>

namespace korvane {

class TRangeSpinEdit : public QSpinBox {
  public:
    // `digits`: how many digits may be typed (0: one more than the maximum has).
    TRangeSpinEdit(QWidget* parent, const char* name, int minimum, int maximum, int step = 1,
                   int digits = 0);

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    void SetAllowedRange(int minimum, int maximum);
    // The number typed or stepped to (the text is read first).
    int Value();
    bool ValueInRange();
    // The label, button or group that names the edit in a message (its caption without the
    // access key).
    QPointer<QWidget> CaptionWidget;
    QString CaptionText() const;

    void stepBy(int steps) override;

  protected:
    StepEnabled stepEnabled() const override;

  private:
    int min_;
    int max_;
};

}  // namespace korvane
