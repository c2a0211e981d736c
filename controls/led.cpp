/*
 * Draws a lamp with an optional caption and can blink it from a timer. Setters store a value and
 * ask for a repaint; they don't draw. Every switch of the lamp, by a caller or by the timer's
 * Tick, goes through SetLedOn, so OnChange reports both alike. Paint works out the geometry afresh
 * each time, in the order body, highlight, caption and bevel, where later steps draw over earlier
 * ones.
 */
#include "controls/led.h"

#include <QPainter>
#include <algorithm>

#include "controls/color_qt.h"
#include "foundation/trace.h"

namespace korvane {

TLed::TLed(QWidget* parent) : TGraphicControl(parent) {
    // The parent's own background shows around the lamp and behind the caption: a parent
    // in Qt may paint more than one plain colour, which no fill of the LED could match.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    resize(66, 42);
}

TLed::~TLed() = default;

void TLed::SetAlignment(TMyAlignment value) {
    if (value != alignment_) {
        alignment_ = value;
        update();
    }
}

void TLed::SetBorderStyle(TBorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        update();
    }
}

void TLed::SetBorderWidth(int value) {
    // Clamped before the comparison, so a request for 9 is stored as 5, and repeating it causes no
    // repaint.
    value = std::clamp(value, 1, 5);
    if (value != borderWidth_) {
        borderWidth_ = value;
        update();
    }
}

void TLed::SetCaption(const QString& value) {
    if (value != caption_) {
        caption_ = value;
        update();
    }
}

void TLed::SetCtl3D(bool value) {
    if (value != ctl3D_) {
        ctl3D_ = value;
        update();
    }
}

void TLed::SetFont(const QFont& value) {
    if (value != font_) {
        font_ = value;
        update();
    }
}

void TLed::SetLedShape(TLedShape value) {
    if (value != ledShape_) {
        ledShape_ = value;
        update();
    }
}

void TLed::SetMargin(int value) {
    value = std::clamp(value, 1, 10);
    if (value != margin_) {
        margin_ = value;
        update();
    }
}

void TLed::SetPhongSize(int value) {
    value = std::clamp(value, 1, 5);
    if (value != phongSize_) {
        phongSize_ = value;
        update();
    }
}

void TLed::SetLedOn(bool value) {
    if (value == ledOn_) {
        return;
    }
    // The new state is stored before the handler runs, so a handler that sets the same value again
    // returns at once instead of recursing. An exception from it is only traced, and the repaint
    // below still happens.
    ledOn_ = value;
    if (OnChange) {
        try {
            OnChange(this, value);
        } catch (const std::exception& e) {
            DebugWrite(std::string("EXCEPTION TRACED: TLed OnChange: ") + e.what());
        }
    }
    update();
}

// Index 1 is the colour when off, 2 when on and 3 the border; another index changes nothing and
// asks for no repaint.
void TLed::SetLedColor(int index, TColor value) {
    switch (index) {
        case 1:
            offColor_ = value;
            break;
        case 2:
            onColor_ = value;
            break;
        case 3:
            borderColor_ = value;
            break;
        default:
            return;
    }
    update();
}

// Index 1 sets the lamp's height and any other index its width. The control grows to hold the lamp
// but never shrinks with it: at 66 wide, a lamp width of 80 widens it to 80, and going back to 20
// leaves it at 80.
void TLed::SetLedDimension(int index, int value) {
    value = std::clamp(value, 5, 150);
    if (index == 1) {
        ledHeight_ = value;
        if (value > height()) {
            resize(width(), value);
        }
    } else {
        ledWidth_ = value;
        if (value > width()) {
            resize(value, height());
        }
    }
    update();
}

// A negative interval counts as 0, which stops the blinking and leaves the lamp in its present
// state. Setting the same interval again returns early, so the running period isn't restarted.
void TLed::SetInterval(int value) {
    value = std::max(value, 0);
    if (value == interval_) {
        return;
    }
    interval_ = value;
    if (value > 0) {
        if (!timer_) {
            timer_ = std::make_unique<QTimer>();
            QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
        }
        timer_->start(value);
    } else {
        timer_.reset();
    }
}

void TLed::Tick() {
    SetLedOn(!ledOn_);
}

void TLed::paintEvent(QPaintEvent*) {
    // Qt doesn't support exceptions that leave an event handler, so a failure in painting has to
    // end here.
    try {
        QPainter painter(this);
        Paint(painter);
    } catch (const std::exception& e) {
        DebugWrite(std::string("EXCEPTION TRACED: TLed paint: ") + e.what());
    }
}

void TLed::Paint(QPainter& painter) {
    const int W = width();
    const int H = height();
    const int LW = ledWidth_;
    const int LH = ledHeight_;
    const QColor lamp = toQColor(ledOn_ ? onColor_ : offColor_, palette());
    // A rectangular 3D lamp gets its edge from the bevel drawn at the end, so its outline takes
    // the lamp's own colour and the border colour goes unused.
    const QColor outline = ctl3D_ && ledShape_ == lsRect ? lamp : toQColor(borderColor_, palette());
    painter.setFont(font_);
    const QFontMetrics metrics(font_);
    const int TW = metrics.horizontalAdvance(caption_);
    const int TH = metrics.height();

    int lampX = 0, lampY = 0, textX = 0, textY = 0;
    // Places lamp and caption side by side or one above the other, with margin_ between them. For
    // laRight with W 66, LW 20, TW 30 and a margin of 5, the lamp starts at 46 and the text at 46
    // - 5 - 30 = 11. laBottom puts the caption above the lamp.
    switch (alignment_) {
        case laLeft:
            lampX = 1;
            lampY = (H - LH) / 2;
            textX = LW + lampX + margin_;
            textY = (H - TH) / 2;
            break;
        case laRight:
            lampX = W - LW;
            lampY = (H - LH) / 2;
            textX = lampX - margin_ - TW;
            textY = (H - TH) / 2;
            break;
        case laCenter:
            lampX = (W - LW) / 2;
            lampY = (H - LH) / 2;
            textX = (W - TW) / 2;
            textY = LH + lampY + margin_;
            break;
        case laTop:
            lampX = (W - LW) / 2;
            lampY = 1;
            textX = (W - TW) / 2;
            textY = LH + lampY + margin_;
            break;
        case laBottom:
            lampX = (W - LW) / 2;
            lampY = H - LH;
            textX = (W - TW) / 2;
            textY = lampY - margin_ - TH;
            break;
    }
    QRect r(lampX, lampY, LW, LH);  // right and bottom exclusive, as a device rectangle
    // Refreshed only by painting, so after a change of size or alignment it holds the old place
    // until the next repaint.
    lampRect_ = r;

    painter.setRenderHint(QPainter::Antialiasing, ledShape_ != lsRect);
    QPen pen(outline);
    pen.setWidth(borderWidth_);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(lamp);
    // Drawn smaller than the lamp because the pen runs along the outline and covers pixels on both
    // sides of it: a 20 x 20 lamp gets a body of 17 x 17, set in by one pixel at the top left.
    const QRect body = r.adjusted(1, 1, -2, -2);
    switch (ledShape_) {
        case lsRect:
            painter.drawRect(body);
            break;
        case lsRndRect:
            painter.drawRoundedRect(body, 5, 5);
            break;
        case lsRound:
            painter.drawEllipse(r.adjusted(0, 0, -1, -1));
            break;
    }

    if ((ctl3D_ && ledShape_ == lsRndRect) || ledShape_ == lsRound) {
        const QColor highlight = ledOn_ ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xC0, 0xC0, 0xC0);
        painter.setPen(QPen(highlight, 1));
        painter.setBrush(highlight);
        // The spot's corner lies a third of the way into the lamp, by integer division: 6 pixels
        // for a width of 20.
        painter.drawEllipse(QRect(r.left() + LW / 3, r.top() + LH / 3, phongSize_, phongSize_));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (!caption_.isEmpty()) {
        const QRect textRect(textX, textY, TW, TH);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, caption_);
    }

    if (ctl3D_ && ledShape_ == lsRect) {
        const QColor white(0xFF, 0xFF, 0xFF);
        const QColor grey(0x80, 0x80, 0x80);
        const QColor topLeft = borderStyle_ == bsRaised ? white : grey;
        const QColor bottomRight = borderStyle_ == bsRaised ? grey : white;
        QRect frame = r;
        // Each pass draws a ring one pixel wide and moves inward, which takes 2 off each
        // dimension. The size test stops it on small lamps: a 5 x 5 lamp with border width 5 gets
        // rings at 5 and 3 and ends at 1. The bottom and right lines come second and so own the
        // two shared corners.
        for (int i = 0; i < borderWidth_ && frame.width() > 1 && frame.height() > 1; ++i) {
            painter.setPen(topLeft);
            painter.drawLine(frame.left(), frame.bottom(), frame.left(), frame.top());
            painter.drawLine(frame.left(), frame.top(), frame.right(), frame.top());
            painter.setPen(bottomRight);
            painter.drawLine(frame.right(), frame.top(), frame.right(), frame.bottom());
            painter.drawLine(frame.right(), frame.bottom(), frame.left(), frame.bottom());
            frame.adjust(1, 1, -1, -1);
        }
    }
}

}  // namespace korvane
