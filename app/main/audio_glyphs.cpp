/*
 * Draws the icons of the sound and recording row from vector shapes. AudioGlyph picks a drawing
 * function by exact name, and icon runs it through paint twice, for the enabled and the disabled
 * picture. The drawing functions choose their colours by the enabled flag; those with two states
 * also take a muted or on flag. Nothing is cached, so each call draws afresh.
 */
#include "app/main/audio_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace korvane {
namespace {

constexpr int kSize = 32;          // shown at 16 pixels, and sharp when the window is zoomed
constexpr double kDrawnOn = 16.0;  // drawn on a 16-pixel grid

const QColor kInk(0x30, 0x30, 0x30);
const QColor kGrey(0xA0, 0xA0, 0xA0);
const QColor kRed(0xD2, 0x28, 0x1E);

using Drawing = std::function<void(QPainter& p, bool enabled)>;

QPixmap paint(const Drawing& draw, bool enabled) {
    QPixmap image(kSize, kSize);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The factor is 32 / 16 = 2, so the drawing functions work in 0..16 coordinates: the point (8,
    // 12) lands on pixel (16, 24).
    p.scale(kSize / kDrawnOn, kSize / kDrawnOn);
    draw(p, enabled);
    return image;
}

QIcon icon(const Drawing& draw) {
    QIcon result;
    result.addPixmap(paint(draw, true), QIcon::Normal);
    // Without a disabled picture of its own, Qt would derive one from the normal picture.
    result.addPixmap(paint(draw, false), QIcon::Disabled);
    return result;
}

QPen pen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A red diagonal stroke over a muted device.
void strike(QPainter& p, bool enabled) {
    p.setPen(pen(enabled ? kRed : kGrey, 1.8));
    p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
}

void speaker(QPainter& p, bool enabled, bool muted) {
    QPainterPath body;
    body.moveTo(2, 6);
    body.lineTo(5, 6);
    body.lineTo(9, 2.5);
    body.lineTo(9, 13.5);
    body.lineTo(5, 10);
    body.lineTo(2, 10);
    body.closeSubpath();
    p.setPen(pen(enabled ? kInk : kGrey, 1));
    p.setBrush(enabled ? QColor(0x60, 0x70, 0x90) : kGrey);
    p.drawPath(body);
    // The stroke takes the place of the sound waves and comes last, so that it lies over the body.
    if (muted) {
        strike(p, enabled);
        return;
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(enabled ? QColor(0x20, 0x70, 0xC0) : kGrey, 1.2));
    // Qt counts arc angles in sixteenths of a degree, from three o'clock counter-clockwise: start
    // -60 and span 120 give a wave open to the left. Both waves are centred on y = 8, the middle
    // of the body.
    p.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
    p.drawArc(QRectF(6, 3, 9, 10), -60 * 16, 120 * 16);
}

void microphone(QPainter& p, bool enabled, bool muted) {
    p.setPen(pen(enabled ? kInk : kGrey, 1));
    p.setBrush(enabled ? QColor(0x60, 0x70, 0x90) : kGrey);
    p.drawRoundedRect(QRectF(5.5, 1.5, 5, 8), 2.5, 2.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(enabled ? kInk : kGrey, 1.2));
    // The lower half of the ellipse, from nine o'clock through six to three. Its lowest point is y
    // = 4 + 8 = 12, where the stem begins.
    p.drawArc(QRectF(3.5, 4, 9, 8), 180 * 16, 180 * 16);
    p.drawLine(QPointF(8, 12), QPointF(8, 14.5));
    p.drawLine(QPointF(5.5, 14.5), QPointF(10.5, 14.5));
    if (muted) {
        strike(p, enabled);
    }
}

void mixer(QPainter& p, bool enabled) {
    p.setPen(pen(enabled ? kInk : kGrey, 1.2));
    for (double x : {4.0, 8.0, 12.0}) {
        p.drawLine(QPointF(x, 2), QPointF(x, 14));
    }
    // The filled knobs are drawn after the tracks to cover them; each is 3 wide and starts 1.5
    // left of its track.
    p.setBrush(enabled ? QColor(0x20, 0x70, 0xC0) : kGrey);
    p.drawRect(QRectF(2.5, 9, 3, 2.5));
    p.drawRect(QRectF(6.5, 4, 3, 2.5));
    p.drawRect(QRectF(10.5, 7, 3, 2.5));
}

// A cassette: red reels while recording, grey reels while not.
void tape(QPainter& p, bool enabled, bool on) {
    p.setPen(pen(enabled ? kInk : kGrey, 1));
    p.setBrush(enabled ? QColor(0xE8, 0xE8, 0xE8) : QColor(0xF0, 0xF0, 0xF0));
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
    // Disabled is tested first, so a disabled cassette looks the same whether recording or not.
    const QColor reel = !enabled ? kGrey : on ? kRed : QColor(0x80, 0x80, 0x80);
    p.setBrush(reel);
    p.drawEllipse(QPointF(5, 7.5), 2, 2);
    p.drawEllipse(QPointF(11, 7.5), 2, 2);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(5, 11), QPointF(11, 11));
}

void folder(QPainter& p, bool enabled) {
    QPainterPath path;
    path.moveTo(1.5, 4);
    path.lineTo(6, 4);
    path.lineTo(7.5, 5.5);
    path.lineTo(14.5, 5.5);
    path.lineTo(14.5, 13);
    path.lineTo(1.5, 13);
    path.closeSubpath();
    p.setPen(pen(enabled ? QColor(0x90, 0x70, 0x10) : kGrey, 1));
    p.setBrush(enabled ? QColor(0xF2, 0xC8, 0x4B) : QColor(0xE0, 0xE0, 0xE0));
    p.drawPath(path);
}

}  // namespace

QIcon AudioGlyph(std::string_view name) {
    if (name == "VOLEN" || name == "VOLDIS") {
        const bool muted = name == "VOLDIS";
        // Drawing passes only the painter and the enabled flag, so the lambda carries the muted
        // state.
        return icon([muted](QPainter& p, bool enabled) { speaker(p, enabled, muted); });
    }
    if (name == "MICEN" || name == "MICDIS") {
        const bool muted = name == "MICDIS";
        return icon([muted](QPainter& p, bool enabled) { microphone(p, enabled, muted); });
    }
    if (name == "MIXER") {
        return icon(mixer);
    }
    if (name == "BTN_TAPEON" || name == "BTN_TAPEOFF") {
        const bool on = name == "BTN_TAPEON";
        return icon([on](QPainter& p, bool enabled) { tape(p, enabled, on); });
    }
    if (name == "FOLDER") {
        return icon(folder);
    }
    return {};
}

}  // namespace korvane
