/*
 * Measures contrast from linear light and, where it is too low, walks from a colour towards
 * another in 64 equal steps until the wanted ratio is reached.
 */
#include "controls/readable_color.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Undoes the sRGB curve: a channel from 0 to 1 becomes linear light, with a straight piece near
// black.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& from, const QColor& to, double share) {
    auto channel = [share](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * share));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

constexpr int kSteps = 64;

}  // namespace

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // Sorting the two makes the result independent of argument order; 0.05 keeps the divisor above
    // zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTowards(const QColor& preferred, const QColor& towards, const QColor& background,
                       double minimum) {
    if (ContrastRatio(preferred, background) >= minimum) {
        return preferred;
    }
    // The first step that passes is the nearest of the 64; the last has share 1 and lands on the
    // target colour, which is returned below even if it falls short.
    for (int step = 1; step <= kSteps; ++step) {
        const QColor candidate = mix(preferred, towards, static_cast<double>(step) / kSteps);
        if (ContrastRatio(candidate, background) >= minimum) {
            return candidate;
        }
    }
    return towards;
}

QColor ReadableOn(const QColor& preferred, const QColor& background, double minimum) {
    const QColor black(0, 0, 0), white(255, 255, 255);
    const QColor extreme =
        ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
    return ReadableTowards(preferred, extreme, background, minimum);
}

}  // namespace korvane
