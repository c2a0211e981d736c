/*
 * Keeps two ranges apart: the allowed one in min_ and max_, and a wider one given to QSpinBox that
 * only limits what can be typed. So a wrong number survives typing and can be reported through
 * ValueInRange and CaptionText, while stepping is held to the allowed range here.
 */
#include "app/options/range_spin_edit.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <algorithm>
#include <cstdlib>

#include "controls/qt_text.h"

namespace korvane {
namespace {

// The largest number with that many digits: 3 gives 999. It stops at nine nines, since a tenth
// would overflow an int.
int widest(int digits) {
    int value = 9;
    for (int i = 1; i < digits && value < 100000000; ++i) {
        value = value * 10 + 9;
    }
    return value;
}

// The sign is not counted, and 0 has one digit.
int digitsOf(int value) {
    int digits = 1;
    for (value = std::abs(value); value >= 10; value /= 10) {
        ++digits;
    }
    return digits;
}

}  // namespace

TRangeSpinEdit::TRangeSpinEdit(QWidget* parent, const char* name, int minimum, int maximum,
                               int step, int digits)
    : QSpinBox(parent), min_(minimum), max_(maximum) {
    setObjectName(name);
    setSingleStep(step);
    // For 0 to 20 without a given digit count this is 2 + 1 digits, so -999 to 999 can be typed.
    const int typed =
        widest(digits > 0 ? digits : std::max(digitsOf(minimum), digitsOf(maximum)) + 1);
    setRange(-typed, typed);
    // Must follow setRange, because QSpinBox cuts a value to the range it has at that moment.
    setValue(minimum);
    setAccelerated(true);
}

void TRangeSpinEdit::SetAllowedRange(int minimum, int maximum) {
    min_ = minimum;
    max_ = maximum;
}

int TRangeSpinEdit::Value() {
    // Takes over text still being edited, which value() alone might not yet contain.
    interpretText();
    return value();
}

bool TRangeSpinEdit::ValueInRange() {
    const int v = Value();
    return v >= min_ && v <= max_;
}

QString TRangeSpinEdit::CaptionText() const {
    QString text = objectName();
    // Without a caption widget, or after it has been deleted (the QPointer is then null), the
    // object name stands in.
    if (const auto* label = qobject_cast<const QLabel*>(CaptionWidget.data())) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(CaptionWidget.data())) {
        text = button->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(CaptionWidget.data())) {
        text = group->title();
    }
    return ShownCaption(text).trimmed();
}

void TRangeSpinEdit::stepBy(int steps) {
    // A typed number outside the range comes back with the first step: 950 with a maximum of 20
    // steps down to 20, not 949.
    setValue(std::clamp(Value() + steps * singleStep(), min_, max_));
    selectAll();
}

QAbstractSpinBox::StepEnabled TRangeSpinEdit::stepEnabled() const {
    if (isReadOnly()) {
        return StepNone;
    }
    StepEnabled enabled = StepNone;
    if (value() < max_) {
        enabled |= StepUpEnabled;
    }
    if (value() > min_) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

}  // namespace korvane
