/*
 * Paints a speed button from its stored properties and turns mouse and shortcut input into down
 * states and clicks. The modern style is rendered ahead by Redraw() into three pictures (up, down,
 * disabled), and paintEvent() only copies one of them; the normal style is drawn live on each
 * paint. Redraw() is what brings a changed property into those pictures, while a change of down or
 * enabled state just selects another one, so an update is enough. ready_ and redrawLocked_ hold
 * rendering back, and event handlers run through Notify(), which keeps their exceptions from
 * reaching Qt.
 */
#include "controls/xp_speed_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "controls/color_qt.h"
#include "controls/trace_exception.h"

namespace korvane {

namespace {

struct ColorPreset {
    TColor color, light, shadow, whenDown;
    bool flat;
    TXPSpeedButtonStyle style;
};

// clNone for whenDown makes Look() leave colorWhenDown empty, so a preset keeps its face colour
// when pressed. The default case gives the plain normal look.
constexpr ColorPreset presetOf(TXPColorStyle style) {
    switch (style) {
        case xpcsYellow:
            return {0x00C0C0, 0x00FFFF, 0x008080, clNone, false, bsModern};
        case xpcsChrome:
            return {0xC0C0C0, 0xFFFFFF, 0x808080, clNone, false, bsModern};
        case xpcsBlue:
            return {0xFF8000, 0x808000, 0xFF0000, clNone, false, bsModern};
        case xpcsRed:
            return {0x0000FF, 0xC0C0FF, 0x0000C0, clNone, false, bsModern};
        case xpcsAqua:
            return {0xECCE94, 0xFCE6D4, 0x000000, clNone, false, bsModern};
        default:
            return {clBtnFace, 0xFFFFFF, 0x808080, clNone, false, bsNormal};
    }
}

}  // namespace

TXPSpeedButton::TXPSpeedButton(QWidget* parent) : TGraphicControl(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    resize(100, 23);
    // Until this is set, Redraw() and paintEvent() return at once, so nothing is rendered from a
    // half-built button.
    ready_ = true;
}

TXPSpeedButton::~TXPSpeedButton() {
    ready_ = false;
}

void TXPSpeedButton::SetAlignment(TAlignment value) {
    alignment_ = value;
    Redraw();
}

void TXPSpeedButton::SetCaption(const QString& value) {
    if (value == caption_) {
        return;
    }
    caption_ = value;
    UpdateAccelerator();
    Redraw();
}

void TXPSpeedButton::SetColor(TColor value) {
    color_ = value;
    parentColor_ = false;
    Redraw();
}

void TXPSpeedButton::SetParentColor(bool value) {
    parentColor_ = value;
    Redraw();
}

void TXPSpeedButton::SetColorWhenDown(TColor value) {
    colorWhenDown_ = value;
    Redraw();
}

void TXPSpeedButton::SetColorStyle(TXPColorStyle value) {
    if (value == xpcsCustom) {
        return;
    }
    const ColorPreset preset = presetOf(value);
    // Without the lock SetColor() would render the new face with the old light and shadow colours.
    // The earlier lock state is put back rather than cleared, so a lock set by the caller outlives
    // this call.
    const bool locked = redrawLocked_;
    redrawLocked_ = true;  // one rendering at the end
    SetColor(preset.color);
    redrawLocked_ = locked;
    lightColor_ = preset.light;
    shadowColor_ = preset.shadow;
    colorWhenDown_ = preset.whenDown;
    flat_ = preset.flat;
    style_ = preset.style;
    Redraw();
}

void TXPSpeedButton::SetDown(bool value) {
    if (value == down_) {
        return;
    }
    // On a press the others go up before down_ is set here, so this button still counts as up when
    // their own loops reach it, and that nested SetDown(false) returns at once.
    if (groupIndex_ != 0 && parentWidget() != nullptr) {
        for (auto* other :
             parentWidget()->findChildren<TXPSpeedButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != this && other->groupIndex_ == groupIndex_) {
                other->SetDown(false);
            }
        }
    }
    down_ = value;
    Repaint();
}

void TXPSpeedButton::SetFlat(bool value) {
    flat_ = value;
    Repaint();
    Redraw();
}

void TXPSpeedButton::SetGlyph(const QImage& strip) {
    if (strip.isNull()) {
        glyph_ = QImage();
        numGlyphs_ = 0;
    } else {
        glyph_ = strip.copy();
        // Frames are taken to be square: a strip 64 wide and 16 high holds 4. SetNumGlyphs() can
        // override the count afterwards.
        numGlyphs_ = strip.height() == 0 ? 0 : strip.width() / strip.height();
    }
    Redraw();
}

void TXPSpeedButton::SetGroupIndex(int value) {
    groupIndex_ = value;
    Repaint();
}

void TXPSpeedButton::SetLayout(TXPSpeedButtonLayout value) {
    layout_ = value;
    Redraw();
}

void TXPSpeedButton::SetLightColor(TColor value) {
    lightColor_ = value;
    Redraw();
}

void TXPSpeedButton::SetNumGlyphs(int value) {
    numGlyphs_ = value;
    Redraw();
}

void TXPSpeedButton::SetShadowColor(TColor value) {
    shadowColor_ = value;
    Redraw();
}

void TXPSpeedButton::SetStyle(TXPSpeedButtonStyle value) {
    // The fallback comes before the transparency reset, so on a screen of 8 bits or fewer the
    // button becomes normal and keeps its transparent setting.
    if (value == bsModern && ScreenColorDepth() <= 8) {
        value = bsNormal;
    }
    if (value == bsModern) {
        transparent_ = false;
    }
    style_ = value;
    Redraw();
}

void TXPSpeedButton::SetTransparent(bool value) {
    transparent_ = value;
    Redraw();
}

void TXPSpeedButton::SetWordWrap(bool value) {
    wordWrap_ = value;
    Repaint();
}

void TXPSpeedButton::SetRedrawLocked(bool locked) {
    // The lock is a flag, not a count: one unlock ends it however often it was set, and renders
    // once for all the changes made meanwhile.
    redrawLocked_ = locked;
    if (!locked) {
        Redraw();
    }
}

void TXPSpeedButton::Redraw() {
    if (!ready_ || redrawLocked_) {
        return;
    }
    modernImages_ = {};
    if (style_ == bsModern && width() > 0 && height() > 0) {
        modernImages_[0] = RenderModernImage(true, false);
        modernImages_[1] = RenderModernImage(true, true);
        modernImages_[2] = RenderModernImage(false, false);
    }
    update();
}

QImage TXPSpeedButton::RenderModernImage(bool enabled, bool down) const {
    QImage image(width(), height(), QImage::Format_ARGB32);
    const QRgb key = qRgb(0xFF, 0x00, 0xFF);  // fuchsia: what stays of it is transparent
    image.fill(key);
    {
        // The block ends the painter before MakeTransparent() writes to the same pixels.
        QPainter painter(&image);
        DrawXPButton(painter, Look(enabled, down));
    }
    MakeTransparent(image, key);
    return image;
}

QColor TXPSpeedButton::FaceColor() const {
    if (parentColor_ && parentWidget() != nullptr) {
        return parentWidget()->palette().color(parentWidget()->backgroundRole());
    }
    return toQColor(color_, palette());
}

XPButtonLook TXPSpeedButton::Look(bool enabled, bool down) const {
    XPButtonLook look;
    look.width = width();
    look.height = height();
    look.alignment = alignment_;
    look.caption = caption_;
    look.layout = layout_;
    look.font = font();
    // Taken from the Active group even when disabled, because UseReadableDisabledCaption() needs
    // the enabled caption's colour to keep the greyed one apart from it.
    look.fontColor = palette().color(QPalette::Active, QPalette::WindowText);
    look.shadowColor = toQColor(shadowColor_, palette());
    look.lightColor = toQColor(lightColor_, palette());
    if (colorWhenDown_ != clNone) {
        look.colorWhenDown = toQColor(colorWhenDown_, palette());
    }
    look.color = FaceColor();
    look.style = style_;
    look.wordWrap = wordWrap_;
    look.flat = flat_;
    look.enabled = enabled;
    look.transparent = transparent_;
    look.mouseInControl = mouseInControl_;
    look.down = down;
    look.glyph = glyph_;
    look.numGlyphs = numGlyphs_;
    look.palette = palette();
    UseReadableDisabledCaption(look);
    return look;
}

int TXPSpeedButton::ScreenColorDepth() const {
    const QScreen* s = screen();
    return s != nullptr ? s->depth() : 32;
}

void TXPSpeedButton::Repaint() {
    update();
}

bool TXPSpeedButton::Showing() const {
    return isEnabled() && isVisible() && parentWidget() != nullptr && parentWidget()->isVisible();
}

void TXPSpeedButton::UpdateAccelerator() {
    // The old shortcut goes before a new one is made, and a caption without a mnemonic ends with
    // none. "&Save" gives Alt+S.
    accelerator_.reset();
    const QKeySequence key = QKeySequence::mnemonic(caption_);
    if (key.isEmpty()) {
        return;
    }
    accelerator_ = std::make_unique<QShortcut>(key, this);
    accelerator_->setContext(Qt::WindowShortcut);
    QObject::connect(accelerator_.get(), &QShortcut::activated, [this] { PressAccelerator(); });
}

void TXPSpeedButton::PressAccelerator() {
    if (!Showing()) {
        return;
    }
    const bool was = down_;
    // down_ is set directly, not through SetDown(), so group neighbours stay as they are.
    // repaint() paints at once, where update() would wait until after Click().
    down_ = true;
    repaint();
    Click();
    down_ = was;
    repaint();
}

void TXPSpeedButton::Notify(const TNotifyEvent& event) {
    if (!event) {
        return;
    }
    try {
        event(this);
    } catch (...) {
        TraceCurrentException("TXPSpeedButton event");
    }
}

void TXPSpeedButton::Click() {
    if (popupMenu_ != nullptr) {
        popupMenu_->popup(mapToGlobal(QPoint(0, height())));
    }
    Notify(OnClick);
}

void TXPSpeedButton::paintEvent(QPaintEvent*) {
    if (!ready_) {
        return;
    }
    try {
        QPainter painter(this);
        if (style_ == bsModern) {
            const QImage& image = modernImages_[!isEnabled() ? 2 : down_ ? 1 : 0];
            if (!image.isNull()) {
                painter.drawImage(0, 0, image);
            }
        } else {
            DrawXPButton(painter, Look(isEnabled(), down_));
        }
    } catch (...) {
        TraceCurrentException("TXPSpeedButton paint");
    }
}

void TXPSpeedButton::resizeEvent(QResizeEvent*) {
    Redraw();
}

void TXPSpeedButton::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::ParentChange:
            Redraw();
            break;
        case QEvent::EnabledChange:
            update();
            break;
        default:
            break;
    }
    TGraphicControl::changeEvent(event);
}

void TXPSpeedButton::enterEvent(QEnterEvent*) {
    if (!Showing()) {
        return;
    }
    mouseInControl_ = true;
    // The modern pictures are not rendered anew for the mouse, so only the normal style, whose
    // flat edge depends on it, needs a paint.
    if (style_ == bsNormal) {
        Repaint();
    }
    Notify(OnMouseEnter);
}

void TXPSpeedButton::leaveEvent(QEvent*) {
    mouseInControl_ = false;
    if (style_ == bsNormal) {
        Repaint();
    }
    if (Showing()) {
        Notify(OnMouseExit);
    }
}

void TXPSpeedButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = true;
    // A grouped button stays down after the release and, pressed again, goes up only if
    // allowAllUp_ is set. An ungrouped one is down just until mouseReleaseEvent().
    if (groupIndex_ != 0) {
        if (!down_) {
            SetDown(true);
        } else if (allowAllUp_) {
            SetDown(false);
        }
    } else {
        SetDown(true);
    }
}

void TXPSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
    if (groupIndex_ == 0) {
        SetDown(false);
    }
    // A click needs a left press that began here and a release inside the button; dragging out and
    // letting go cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
    }
    if (click) {
        Click();
    }
}

void TXPSpeedButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click as this event, so it is passed on as a press;
    // the release that follows then clicks again.
    mousePressEvent(event);
    Notify(OnDblClick);
}

}  // namespace korvane
