// The lists window's pictures: simple shapes on a 16-pixel grid, drawn at twice that size so
// that they stay sharp on scaled screens, each with a dark outline where it must read on
// light and dark backgrounds alike.
#include "app/lists/list_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

#include "app/main/glyph_resources.h"

namespace korvane {
namespace {

constexpr int kSize = 32;
// Drawings use grid units from 0 to 16, y pointing down; one unit is 32 / 16 = 2 pixels.
constexpr double kGrid = 16.0;

using Drawing = std::function<void(QPainter&)>;

// Runs a drawing on a transparent picture through a painter that is already scaled. The disabled
// form is derived from the finished pixels, so a drawing need not know about it.
QPixmap draw(const Drawing& drawing, bool enabled = true) {
    QPixmap image(kSize, kSize);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kSize / kGrid, kSize / kGrid);
    drawing(p);
    // Painting must be over before the pixmap is read below or handed back.
    p.end();
    if (!enabled) {
        // ARGB32 keeps colour and alpha apart, 32 bits a pixel, so a scan line can be read as QRgb
        // and both changed independently.
        QImage grey = image.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < grey.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                // Squeezes the brightness into a pale middle range: black becomes 96, white 255 /
                // 2 + 96 = 223. Alpha is halved as well, and transparent pixels stay transparent.
                const int g = qGray(line[x]) / 2 + 96;
                line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
            }
        }
        return QPixmap::fromImage(grey);
    }
    return image;
}

// Supplies both states itself; with the normal picture alone Qt would derive the disabled one in
// the style's own way.
QIcon icon(const Drawing& drawing) {
    QIcon result;
    result.addPixmap(draw(drawing, true), QIcon::Normal);
    result.addPixmap(draw(drawing, false), QIcon::Disabled);
    return result;
}

// The width is in grid units, so 1.0 comes out two pixels wide. Round caps reach half the width
// beyond a line's ends, which counts when a shape lies near the edge.
QPen pen(QColor color, double width = 1.0) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

const QColor kInk(0x30, 0x30, 0x38);
const QColor kGreen(0x1E, 0xA0, 0x32);
const QColor kRed(0xD2, 0x28, 0x1E);
const QColor kBlue(0x2A, 0x5C, 0xB8);
const QColor kPaper(0xFA, 0xF8, 0xF0);
const QColor kYellow(0xF0, 0xC0, 0x30);

// A page of paper with lines of writing.
void paper(QPainter& p, QRectF r) {
    p.setPen(pen(kInk, 0.8));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(pen(QColor(0x90, 0x90, 0x98), 0.7));
    // Stops short of the lower edge: a sheet from 1.5 to 13.5 gets lines at 4.5, 7 and 9.5, and 12
    // is left out.
    for (double y = r.top() + 3; y < r.bottom() - 1.5; y += 2.5) {
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

// A telephone handset, its mouth at the lower left.
void handset(QPainter& p, QColor color) {
    QPainterPath path;
    path.moveTo(3, 5);
    path.cubicTo(3, 11, 6, 13.5, 11, 13.5);
    // The same curve is stroked twice, dark and then narrower in colour, which leaves (4.2 - 2.8)
    // / 2 = 0.7 units of outline on each side.
    p.setPen(pen(kInk, 4.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(pen(color, 2.8));
    p.drawPath(path);
    p.setPen(pen(kInk, 0.8));
    p.setBrush(color);
    // The two end pieces come last because they cover the round ends of the curve.
    p.drawRoundedRect(QRectF(1.2, 2.2, 4, 4), 1, 1);
    p.drawRoundedRect(QRectF(9.8, 11.2, 4, 4), 1, 1);
}

// An arrow from `from` to `to` with a head at `to`.
void arrow(QPainter& p, QPointF from, QPointF to, QColor color) {
    const QLineF line(from, to);
    // Runs backwards from the tip: setLength and setAngle keep a line's first point, so both barbs
    // stay fixed to `to`. They are 4 units long however long the arrow is.
    QLineF head1 = QLineF(to, from);
    head1.setLength(4);
    QLineF head2 = head1;
    head1.setAngle(head1.angle() + 35);
    head2.setAngle(head2.angle() - 35);
    // The whole arrow is inked before any of it is coloured; part by part, the outline of one line
    // would cut across the colour of another.
    for (const auto& [c, w] : {std::pair{kInk, 3.2}, std::pair{color, 1.8}}) {
        p.setPen(pen(c, w));
        p.drawLine(line);
        p.drawLine(head1);
        p.drawLine(head2);
    }
}

void magnifier(QPainter& p) {
    p.setPen(pen(kInk, 3.4));
    // The handle goes first: its round end reaches under the lens, which then covers it.
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.setPen(pen(kInk, 1.2));
    p.setBrush(QColor(0xC8, 0xE0, 0xF8));
    p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
}

void plus(QPainter& p, QPointF at, QColor color) {
    // Both bars are inked before either is coloured, so no dark edge crosses the middle. `at` is
    // the centre.
    for (const auto& [c, w] : {std::pair{kInk, 3.6}, std::pair{color, 2.0}}) {
        p.setPen(pen(c, w));
        p.drawLine(at + QPointF(-3, 0), at + QPointF(3, 0));
        p.drawLine(at + QPointF(0, -3), at + QPointF(0, 3));
    }
}

void cross(QPainter& p, QRectF r, QColor color) {
    for (const auto& [c, w] : {std::pair{kInk, 3.6}, std::pair{color, 2.2}}) {
        p.setPen(pen(c, w));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    }
}

void tick(QPainter& p, QColor color) {
    QPainterPath path;
    path.moveTo(2.5, 8.5);
    path.lineTo(6.5, 12.5);
    path.lineTo(13.5, 3.5);
    for (const auto& [c, w] : {std::pair{kInk, 4.0}, std::pair{color, 2.4}}) {
        p.setPen(pen(c, w));
        p.drawPath(path);
    }
}

// A glyph twice, smaller, the second below and right of the first: the answering machine's
// switch, on or off.
void twice(QPainter& p, const std::function<void(QPainter&)>& glyph) {
    // At 0.68 a full glyph measures 16 * 0.68 = 10.88 units, so the second copy, moved by 5, ends
    // at 15.88 and still fits the grid.
    for (const QPointF at : {QPointF(0, 0), QPointF(5, 5)}) {
        p.save();
        // Moving before scaling keeps the offset in full grid units; save and restore let the
        // second copy start from the unchanged transform.
        p.translate(at);
        p.scale(0.68, 0.68);
        glyph(p);
        p.restore();
    }
}

void pencil(QPainter& p) {
    p.save();
    // The pencil is drawn upright about its own origin and turned as a whole. The turn is
    // clockwise, so the tip at (0, 6) lands near (4.8, 11.2), pointing to the lower left.
    p.translate(9, 7);
    p.rotate(45);
    p.setPen(pen(kInk, 0.8));
    p.setBrush(kYellow);
    p.drawRect(QRectF(-1.6, -6.5, 3.2, 9));
    QPainterPath tip;
    tip.moveTo(-1.6, 2.5);
    tip.lineTo(1.6, 2.5);
    tip.lineTo(0, 6);
    tip.closeSubpath();
    p.setBrush(QColor(0xE8, 0xC8, 0x98));
    p.drawPath(tip);
    p.restore();
}

void trash(QPainter& p, bool full) {
    p.setPen(pen(kInk, 0.9));
    p.setBrush(QColor(0xB8, 0xC0, 0xC8));
    QPainterPath bin;
    bin.moveTo(3.5, 5);
    bin.lineTo(12.5, 5);
    bin.lineTo(11.5, 15);
    bin.lineTo(4.5, 15);
    bin.closeSubpath();
    p.drawPath(bin);
    p.drawRect(QRectF(2.5, 3.5, 11, 1.5));
    // The sheets are drawn after the lid, so that they overlap its upper edge.
    if (full) {
        p.setBrush(kPaper);
        p.drawRect(QRectF(5, 1, 3.5, 3));
        p.drawRect(QRectF(8.5, 0.5, 3, 3.5));
    }
    p.setPen(pen(QColor(0x60, 0x68, 0x70), 0.8));
    for (double x : {6.2, 8.0, 9.8}) {
        p.drawLine(QPointF(x, 7), QPointF(x, 13.5));
    }
}

void gear(QPainter& p) {
    p.setPen(pen(kInk, 0.9));
    p.setBrush(QColor(0x98, 0xA0, 0xB0));
    QPainterPath teeth;
    // Eight teeth, 45 degrees apart, reach from 4.2 to 7.2 units off the centre. The disc of
    // radius 5 is drawn after them and hides their inner ends.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(8, 8);
        p.rotate(45.0 * i);
        p.drawRect(QRectF(-1.4, -7.2, 2.8, 3));
        p.restore();
    }
    p.drawEllipse(QPointF(8, 8), 5, 5);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(8, 8), 2, 2);
}

void book(QPainter& p, QColor cover) {
    p.setPen(pen(kInk, 0.9));
    p.setBrush(cover);
    p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 3.5, 7, 3));
    p.setPen(pen(kPaper, 1.0));
    p.drawLine(QPointF(3.5, 2.5), QPointF(3.5, 13.5));
}

void person(QPainter& p, QColor color) {
    p.setPen(pen(kInk, 0.9));
    p.setBrush(color);
    p.drawEllipse(QPointF(8, 5), 3, 3);
    QPainterPath body;
    body.moveTo(2.5, 15);
    // The control points at 9 pull the curve up only to 10.5, which keeps the shoulders clear of
    // the head, whose circle ends at 8.
    body.cubicTo(2.5, 9, 13.5, 9, 13.5, 15);
    body.closeSubpath();
    p.drawPath(body);
}

void tape(QPainter& p, QColor body) {
    p.setPen(pen(kInk, 0.9));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1, 4, 14, 9), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(5, 8.5), 2, 2);
    p.drawEllipse(QPointF(11, 8.5), 2, 2);
    p.setPen(pen(kInk, 0.8));
    // Touches both reels at their lowest point, 8.5 + 2 = 10.5.
    p.drawLine(QPointF(5, 10.5), QPointF(11, 10.5));
}

void envelope(QPainter& p) {
    p.setPen(pen(kInk, 0.9));
    p.setBrush(kPaper);
    p.drawRect(QRectF(1.5, 4, 13, 9));
    p.drawLine(QPointF(1.5, 4), QPointF(8, 9.5));
    p.drawLine(QPointF(14.5, 4), QPointF(8, 9.5));
}

// With half its pen the dot reaches 2.6 + 0.4 = 3 units from `at`, so a centre at (13, 3) just
// fits into the upper right corner.
void dot(QPainter& p, QPointF at, QColor color) {
    p.setPen(pen(kInk, 0.8));
    p.setBrush(color);
    p.drawEllipse(at, 2.6, 2.6);
}

// A folder, opened by its tab.
void folder(QPainter& p) {
    p.setPen(pen(kInk, 0.9));
    p.setBrush(QColor(0xE8, 0xB8, 0x40));
    QPainterPath path;
    path.moveTo(1.5, 13.5);
    path.lineTo(1.5, 3.5);
    path.lineTo(6, 3.5);
    path.lineTo(7.5, 5);
    path.lineTo(14.5, 5);
    path.lineTo(14.5, 13.5);
    path.closeSubpath();
    p.drawPath(path);
    // The front covers the back from 7 downwards and leaves the tab showing above it.
    p.setBrush(kYellow);
    p.drawRect(QRectF(1.5, 7, 13, 6.5));
}

// A clock face with its hands at ten past ten.
void clock(QPainter& p, QColor face) {
    p.setPen(pen(kInk, 0.9));
    p.setBrush(face);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setPen(pen(kInk, 1.3));
    p.drawLine(QPointF(8, 8), QPointF(8, 3.5));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}

// Holds drawings and not finished pictures: the table is built during static initialisation, when
// there is no QGuiApplication yet, and a QPixmap needs one. Names are compared exactly, case
// included.
const std::pair<std::string_view, Drawing> kGlyphs[] = {
    {"BTN_FILTER", [](QPainter& p) { magnifier(p); }},
    {"BTN_DIAL1", [](QPainter& p) { handset(p, kGreen); }},
    {"BTN_NEW",
     [](QPainter& p) {
         // The sheet comes first in these combined glyphs, as the mark has to lie over its corner.
         paper(p, QRectF(2.5, 1.5, 9, 12));
         plus(p, QPointF(11.5, 11.5), kGreen);
     }},
    {"BTN_EDIT",
     [](QPainter& p) {
         paper(p, QRectF(1.5, 1.5, 9, 12));
         pencil(p);
     }},
    {"BTN_DEL",
     [](QPainter& p) {
         paper(p, QRectF(2.5, 1.5, 9, 12));
         cross(p, QRectF(8.5, 8.5, 5.5, 5.5), kRed);
     }},
    {"BTN_XFER",
     [](QPainter& p) {
         book(p, kBlue);
         arrow(p, QPointF(1, 12), QPointF(9, 12), kGreen);
     }},
    {"BTN_TRASH_FULL", [](QPainter& p) { trash(p, true); }},
    {"BTN_SAVEHTML",
     [](QPainter& p) {
         paper(p, QRectF(2.5, 1.5, 9, 12));
         arrow(p, QPointF(12, 2), QPointF(12, 12), kBlue);
     }},
    {"FOLDER", [](QPainter& p) { folder(p); }},
    {"BTN_WORK", [](QPainter& p) { gear(p); }},
    {"BTN_YES1", [](QPainter& p) { tick(p, kGreen); }},
    {"BTN_NO1", [](QPainter& p) { cross(p, QRectF(3.5, 3.5, 9, 9), kRed); }},
    {"BTN_YES2_DOUBLE", [](QPainter& p) { twice(p, [](QPainter& q) { tick(q, kGreen); }); }},
    {"BTN_NO2_DOUBLE",
     [](QPainter& p) { twice(p, [](QPainter& q) { cross(q, QRectF(3.5, 3.5, 9, 9), kRed); }); }},
    {"PFEIL_RIGHT", [](QPainter& p) { arrow(p, QPointF(2, 8), QPointF(14, 8), kBlue); }},
};

// `index` must be 0 to 6; it is not checked here.
QPixmap page(int index) {
    static const Drawing kPages[] = {
        [](QPainter& p) { book(p, kBlue); },
        [](QPainter& p) { person(p, QColor(0xE0, 0x90, 0x40)); },
        [](QPainter& p) {
            paper(p, QRectF(2.5, 1.5, 11, 13));
            handset(p, kGreen);
        },
        [](QPainter& p) { tape(p, QColor(0x50, 0x58, 0x68)); },
        [](QPainter& p) { arrow(p, QPointF(2, 8), QPointF(14, 8), kBlue); },
        [](QPainter& p) {
            // The second arrow starts at the tip of the first, so the pair reads as one way with a
            // stop in the middle.
            arrow(p, QPointF(2, 12), QPointF(8, 6), kBlue);
            arrow(p, QPointF(8, 6), QPointF(14, 12), kBlue);
        },
        [](QPainter& p) { envelope(p); },
    };
    return draw(kPages[index]);
}

}  // namespace

// A drawing in kGlyphs takes precedence over a resource of the same name. The icon is painted anew
// at each call, so a caller that needs it often should keep it.
QIcon ListsGlyph(std::string_view name) {
    for (const auto& [glyph, drawing] : kGlyphs) {
        if (glyph == name) {
            return icon(drawing);
        }
    }
    return GlyphResource(name);
}

std::unique_ptr<TImageList> MakeListsTabImages() {
    auto images = std::make_unique<TImageList>();
    // The count must equal the number of entries in kPages, and their order gives the image
    // indexes.
    for (int i = 0; i < 7; ++i) {
        images->Add(page(i));
    }
    return images;
}

std::unique_ptr<TImageList> MakeAdrImages() {
    auto images = std::make_unique<TImageList>();
    images->Add(draw([](QPainter& p) { person(p, kBlue); }));
    images->Add(draw([](QPainter& p) { person(p, QColor(0xA0, 0xA8, 0xB0)); }));
    return images;
}

// The order is fixed by JournalStateImage, which returns these positions; a picture put in between
// would shift the meaning of those after it.
std::unique_ptr<TImageList> MakeLogImages() {
    auto images = std::make_unique<TImageList>();
    // Position 0, for a call of unknown class: fully transparent, but as large as the others.
    images->Add(draw([](QPainter&) {}));
    // Into the telephone: incoming; out of it: outgoing. Green reached, red not.
    images->Add(draw([](QPainter& p) { arrow(p, QPointF(14, 2), QPointF(4, 12), kGreen); }));
    images->Add(draw([](QPainter& p) { arrow(p, QPointF(14, 2), QPointF(4, 12), kRed); }));
    images->Add(draw([](QPainter& p) { arrow(p, QPointF(3, 13), QPointF(13, 3), kGreen); }));
    images->Add(draw([](QPainter& p) { arrow(p, QPointF(3, 13), QPointF(13, 3), kRed); }));
    // Position 5, a deflected call: it comes in and goes on elsewhere.
    images->Add(draw([](QPainter& p) {
        arrow(p, QPointF(2, 13), QPointF(8, 5), kBlue);
        arrow(p, QPointF(8, 5), QPointF(14, 13), kBlue);
    }));
    return images;
}

std::unique_ptr<TImageList> MakeCallPlanImages() {
    auto images = std::make_unique<TImageList>();
    images->Add(draw([](QPainter& p) { tick(p, kGreen); }));
    images->Add(draw([](QPainter& p) { clock(p, kPaper); }));
    // The third picture differs from the second by both its red face and a dot, so the difference
    // does not rest on the face's tint alone.
    images->Add(draw([](QPainter& p) {
        clock(p, QColor(0xF4, 0x9A, 0x90));
        dot(p, QPointF(13, 3), kRed);
    }));
    return images;
}

// JournalMessageImage picks from these: 0 is a heard recording, 1 a new one with the red dot. A
// call without a recording gets -1, so no blank picture is needed.
std::unique_ptr<TImageList> MakeLogVoicemailImages() {
    auto images = std::make_unique<TImageList>();
    images->Add(draw([](QPainter& p) { tape(p, QColor(0x80, 0x88, 0x98)); }));
    images->Add(draw([](QPainter& p) {
        tape(p, QColor(0x50, 0x58, 0x68));
        dot(p, QPointF(13, 3.5), kRed);
    }));
    return images;
}

std::unique_ptr<TImageList> MakeMwiImages() {
    auto images = std::make_unique<TImageList>();
    images->Add(draw([](QPainter& p) { envelope(p); }));
    images->Add(draw([](QPainter& p) {
        envelope(p);
        dot(p, QPointF(13, 3.5), kRed);
    }));
    return images;
}

std::unique_ptr<TImageList> MakeAwsImages() {
    const QColor grey(0xA0, 0xA8, 0xB0);
    // A forwarding's arrow: blue where the network forwards, grey where it does not; a
    // yellow dot while a request awaits the network, a red cross where one failed.
    auto forwarding = [](QColor color) {
        // `color` is captured by value because the returned drawing outlives the call that made
        // it.
        return [color](QPainter& p) { arrow(p, QPointF(2, 8), QPointF(14, 8), color); };
    };
    // These drawings hold references to the locals `forwarding` and `grey`. That works because the
    // loop below runs them before the function returns; they must not be stored for later.
    const Drawing kStates[] = {
        [&](QPainter& p) {  // 0 active in the network
            forwarding(kBlue)(p);
            tick(p, kGreen);
        },
        [&](QPainter& p) {  // 1 activation failed
            forwarding(kBlue)(p);
            cross(p, QRectF(8.5, 8.5, 6, 6), kRed);
        },
        [&](QPainter& p) {  // 2 activation to be sent or awaited
            forwarding(kBlue)(p);
            dot(p, QPointF(12, 12), kYellow);
        },
        [&](QPainter& p) { forwarding(grey)(p); },  // 3 deactivated in the network
        [&](QPainter& p) {                          // 4 deactivation failed
            forwarding(grey)(p);
            cross(p, QRectF(8.5, 8.5, 6, 6), kRed);
        },
        [&](QPainter& p) {  // 5 deactivation to be sent or awaited
            forwarding(grey)(p);
            dot(p, QPointF(12, 12), kYellow);
        },
        [&](QPainter& p) { paper(p, QRectF(3.5, 2.5, 9, 11)); },  // 6 off
        [&](QPainter& p) {                                        // 7 off, deactivated
            paper(p, QRectF(3.5, 2.5, 9, 11));
            forwarding(grey)(p);
        },
    };
    auto images = std::make_unique<TImageList>();
    for (const Drawing& state : kStates) {
        // A state's place in kStates becomes its image index, so the numbers noted there must stay
        // in step with the order.
        images->Add(draw(state));
    }
    return images;
}

// The remainder lets a caller's frame counter run on without being reset: with eight frames to a
// turn, frame 10 shows the same picture as frame 2.
QPixmap AwsAnimationFrame(int frame) {
    // A magnifier that circles over a telephone line, one eighth of a turn per frame.
    const double angle = (frame % kAwsAnimationStopFrame) * 2 * M_PI / kAwsAnimationStopFrame;
    return draw([angle](QPainter& p) {
        p.setPen(pen(kInk, 1.0));
        // Drawn before the painter is moved, so the telephone line stands still in all frames.
        p.drawLine(QPointF(1, 12.5), QPointF(15, 12.5));
        // Since y points down, a growing angle moves the magnifier clockwise. At a quarter turn
        // the shift is (0, 3 - 2) = (0, 1).
        p.translate(3 * std::cos(angle), 3 * std::sin(angle) - 2);
        p.scale(0.7, 0.7);
        // Already scaled, so this moves by 3 * 0.7 = 2.1 units. The lens thus circles about (6.65,
        // 4.65), as 0.7 * (3 + 6.5) = 6.65 and the shift above takes 2 off the height.
        p.translate(3, 3);
        magnifier(p);
    });
}

}  // namespace korvane
