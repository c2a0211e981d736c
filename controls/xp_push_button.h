// TXPPushButton: a push button that paints itself as an XP-style speed button (both styles
// of DrawXPButton), for forms whose buttons keep the push button's behaviour (click,
// pressed, icon, checkable) and take the look of a colour scheme at run time.
//
// The button's icon is its glyph: the icon's normal picture while enabled, its disabled
// picture otherwise, beside the caption or above or below it. The caption is the button's text; a
// caption too wide for the button is drawn in a smaller font (down to 6.5 points) rather than cut.
#pragma once

#include <QPushButton>

#include "controls/colors.h"
#include "controls/xp_button_painter.h"

namespace korvane {

// The scheme part of an XP-style button's look.
struct XPButtonScheme {
    TXPSpeedButtonStyle Style = bsNormal;
    bool Flat = false;
    bool Transparent = false;
    TColor LightColor = clWhite;
    TColor ShadowColor = clBlack;
    TColor Color = clBtnFace;  // the face (modern: the gradient's middle)
    TColor TextColor = clBtnText;

    bool operator==(const XPButtonScheme&) const = default;
};

class TXPPushButton : public QPushButton {
  public:
    explicit TXPPushButton(QWidget* parent = nullptr);

    const XPButtonScheme& Scheme() const { return scheme_; }
    // Where the glyph lies against the caption: left of it unless set otherwise.
    void SetGlyphLayout(TXPSpeedButtonLayout layout);
    TXPSpeedButtonLayout GlyphLayout() const { return glyphLayout_; }
    // Takes the look; repaints only when it changed.
    void SetScheme(const XPButtonScheme& scheme);

    // What a paint draws now, for tests and for the forms' pictures.
    XPButtonLook Look() const;
    // The room the caption is drawn in: the button less its margins and its glyph.
    QRect CaptionRoom() const;
    // `caption` as the button can show it whole, at the smallest size if need be; a caption
    // too long even for that ends in an ellipsis.
    QString ShowableCaption(const QString& caption) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    XPButtonScheme scheme_;
    TXPSpeedButtonLayout glyphLayout_ = blGlyphLeft;
};

}  // namespace korvane
