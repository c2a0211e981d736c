// TColor to QColor and back; system colours resolve through a palette's roles.
#pragma once

#include <QColor>
#include <QPalette>

#include "controls/colors.h"

namespace korvane {

// A system colour through `palette` (the application's by default); clNone is transparent.
QColor toQColor(TColor color);
QColor toQColor(TColor color, const QPalette& palette);
TColor fromQColor(const QColor& color);

}  // namespace korvane
