// Text colours that can be read on their background: the contrast of two colours as the
// web's accessibility guidelines measure it (1 for equal colours up to 21 for black on
// white), and a colour brought to a wanted contrast with as small a change as will do.
#pragma once

#include <QColor>

namespace korvane {

// Contrast ratios: 4.5 for text read at its normal size, 3 for text that need only be
// recognised (a disabled caption beside enabled ones).
inline constexpr double kReadableContrast = 4.5;
inline constexpr double kRecognisableContrast = 3.0;

// The relative luminance of a colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

// `preferred` where it has at least `minimum` contrast on `background`; otherwise the colour
// between `preferred` and black or white (whichever stands out more on the background)
// nearest to `preferred` that reaches it.
QColor ReadableOn(const QColor& preferred, const QColor& background, double minimum);
// The same along the line from `preferred` to `towards`: the nearest colour on it that
// reaches `minimum`, or `towards` itself when none does.
QColor ReadableTowards(const QColor& preferred, const QColor& towards, const QColor& background,
                       double minimum);

}  // namespace korvane
