// The small bitmap resources of the telephone window, drawn in code by their resource
// names. A two-state resource ("..._DOUBLE") gives an icon with a normal and a disabled
// picture.
#pragma once

#include <QIcon>
#include <string_view>

namespace korvane {

// The glyph of a resource name; an empty icon for a name that is not known.
QIcon GlyphResource(std::string_view name);

}  // namespace korvane
