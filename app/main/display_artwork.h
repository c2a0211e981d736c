// The artwork of the number display, painted rather than loaded, so that it scales with the
// scheme's colours: the tiles of the connection list's rows and the logo of an idle line.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

namespace korvane {

// The standard row backgrounds as tiles: a lit display line ("DISPLINEDARK", the selected
// row) and an unlit one ("DISPLINE").
QPixmap DisplayLineTile(bool dark);

// The logo shown while nothing else is: a handset and the product's name, in `ink`.
QPixmap DisplayLogo(const QColor& ink, QSize size);

}  // namespace korvane
