#include "app/wait_animation.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace korvane {
namespace {

const QColor kCover{0x20, 0x50, 0x90};
const QColor kPage{0xFF, 0xFF, 0xFF};
const QColor kLines{0x9A, 0xB0, 0xC8};
const QColor kTurning{0xE4, 0xEC, 0xF6};

// The printed lines of a page between x0 and x1.
void drawLines(QPainter& p, qreal x0, qreal x1, qreal top, qreal bottom) {
    p.setPen(QPen(kLines, 1));
    for (qreal y = top + 4; y < bottom - 2; y += 3) {
        p.drawLine(QPointF(x0 + 2, y), QPointF(x1 - 2, y));
    }
}

}  // namespace

TAnimateWait::TAnimateWait(const Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    setObjectName("AnimateWait");
    setFixedSize(kSize);
    tick_.setInterval(kFrameInterval);
    connect(&tick_, &QTimer::timeout, this, [this] { update(); });
}

void TAnimateWait::Play() {
    active_ = true;
    started_ = clock_.nowMs();
    tick_.start();
    update();
}

void TAnimateWait::Stop() {
    active_ = false;
    tick_.stop();
    update();
}

int TAnimateWait::Frame() const {
    if (!active_) {
        return kStopFrame;
    }
    const Millis played = clock_.nowMs() - started_;
    return static_cast<int>((played / kFrameInterval) % kFrameCount) + 1;
}

QPixmap TAnimateWait::FramePicture(int frame, QSize size) {
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / 32.0, size.height() / 32.0);
    // An open book seen from above: the cover, two pages and the spine in the middle.
    const qreal top = 7, bottom = 27, spine = 16, left = 3, right = 29;
    p.setPen(Qt::NoPen);
    p.setBrush(kCover);
    p.drawRoundedRect(QRectF(left - 2, top - 1, right - left + 4, bottom - top + 3), 2, 2);
    p.setBrush(kPage);
    p.drawRect(QRectF(left, top, spine - left, bottom - top));
    p.drawRect(QRectF(spine, top, right - spine, bottom - top));
    drawLines(p, left, spine, top, bottom);
    drawLines(p, spine, right, top, bottom);
    // The turning page: its free edge goes from the right over the spine to the left,
    // lifted (and so shorter and higher) on its way; frame 1 lies flat on the right.
    const qreal turned = static_cast<qreal>(frame - 1) / kFrameCount;  // 0 .. 7/8
    const qreal angle = turned * std::numbers::pi;
    const qreal edge = spine + (right - spine) * std::cos(angle);
    const qreal lift = 4 * std::sin(angle);
    QPainterPath page;
    page.moveTo(spine, top);
    page.quadTo((spine + edge) / 2, top - lift, edge, top - lift);
    page.lineTo(edge, bottom - lift);
    page.quadTo((spine + edge) / 2, bottom - lift, spine, bottom);
    page.closeSubpath();
    p.setBrush(kTurning);
    p.setPen(QPen(kCover, 0.8));
    p.drawPath(page);
    // The spine over everything.
    p.setPen(QPen(kCover, 1.2));
    p.drawLine(QPointF(spine, top), QPointF(spine, bottom));
    return picture;
}

void TAnimateWait::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, FramePicture(Frame(), size()));
}

}  // namespace korvane
