// Texts shown whole: a text too large for its room is drawn in a smaller font, down to the
// smallest size that still reads, rather than cut. The room is a rectangle; with
// Qt::TextWordWrap among the flags the text may take several lines of it.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

namespace korvane {

// The smallest size a text is shrunk to, in points.
inline constexpr double kSmallestFittedPointSize = 6.5;

// Whether `text` fits into `room` in `font`, laid out with `flags` (alignment, word wrap).
bool TextFits(const QFont& font, const QString& text, const QRect& room, int flags);
// `font` when the text fits in it, else the largest size below it (in half points, not
// below kSmallestFittedPointSize) at which it fits, else that smallest size. A font given
// in pixels is taken as it is.
QFont FittingFont(QFont font, const QString& text, const QRect& room, int flags);

}  // namespace korvane
