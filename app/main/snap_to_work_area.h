// Snapping a window to the edges of its screen's work area: an edge that comes within the
// snap distance of a work-area edge is put onto it.
#pragma once

#include <QRect>

namespace korvane {

// The telephone window snaps within 20 pixels.
inline constexpr int kSnapDistance = 20;

// Where `window` (its frame, in screen coordinates) goes: its left or top edge within
// `distance` of the work area's left or top edge (from either side) moves onto that edge;
// otherwise its right or bottom edge within `distance` of the work area's right or bottom
// edge does. Only the place changes, never the size.
QRect SnapToWorkArea(const QRect& window, const QRect& workArea, int distance);

}  // namespace korvane
