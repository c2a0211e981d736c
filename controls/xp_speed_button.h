// TXPSpeedButton: the push button of every form (keypad keys, call control, toolbars).
//
// Two styles: bsNormal, a flat face with a 3D edge (on a flat button only under the mouse
// or while down), and bsModern, a vertical gradient inside a frame with arced corners,
// rendered ahead into three images (normal, down, disabled) by Redraw. A glyph strip holds
// up to four frames side by side: normal, disabled, down, under the mouse.
//
// Down latches; buttons of one parent with the same non-zero GroupIndex act as radio
// buttons. The forms switch many properties at once inside SetRedrawLocked brackets, so
// that the modern images are rendered once at the end.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <array>
#include <functional>
#include <memory>

#include "controls/colors.h"
#include "controls/graphic_control.h"
#include "controls/xp_button_painter.h"

namespace korvane {

enum TXPColorStyle { xpcsCustom, xpcsYellow, xpcsChrome, xpcsBlue, xpcsRed, xpcsAqua, xpcsDefault };

class TXPSpeedButton : public TGraphicControl {
  public:
    using TNotifyEvent = std::function<void(TXPSpeedButton* sender)>;

    explicit TXPSpeedButton(QWidget* parent = nullptr);
    ~TXPSpeedButton() override;

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value) { allowAllUp_ = value; }
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool value);
    TColor ColorWhenDown() const { return colorWhenDown_; }
    void SetColorWhenDown(TColor value);
    // Applies a preset; reads back as xpcsCustom.
    TXPColorStyle ColorStyle() const { return xpcsCustom; }
    void SetColorStyle(TXPColorStyle value);
    bool Down() const { return down_; }
    void SetDown(bool value);
    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    const QImage& Glyph() const { return glyph_; }
    // Copies the strip; NumGlyphs becomes its width div its height. A null image clears it.
    void SetGlyph(const QImage& strip);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    TXPSpeedButtonLayout Layout() const { return layout_; }
    void SetLayout(TXPSpeedButtonLayout value);
    TColor LightColor() const { return lightColor_; }
    void SetLightColor(TColor value);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int value);
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor value);
    TXPSpeedButtonStyle Style() const { return style_; }
    // bsModern becomes bsNormal on a screen of 8 bits per pixel or fewer; bsModern forces
    // Transparent off.
    void SetStyle(TXPSpeedButtonStyle value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    bool MouseInControl() const { return mouseInControl_; }
    bool RedrawLocked() const { return redrawLocked_; }
    void SetRedrawLocked(bool locked);
    // Renders the modern images again (in bsModern) and invalidates the button.
    void Redraw();
    // The modern image of a state (0 normal, 1 down, 2 disabled); null outside bsModern.
    const QImage& ModernImage(int state) const { return modernImages_.at(state); }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseExit;

    // The click of a press and release inside: pops the menu up, then OnClick.
    void Click();

  protected:
    // Bits per pixel of the screen the button is on.
    virtual int ScreenColorDepth() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    XPButtonLook Look(bool enabled, bool down) const;
    QImage RenderModernImage(bool enabled, bool down) const;
    QColor FaceColor() const;
    void Repaint();
    bool Showing() const;
    void UpdateAccelerator();
    void PressAccelerator();
    void Notify(const TNotifyEvent& event);

    TAlignment alignment_ = taLeftJustify;
    bool allowAllUp_ = false;
    QString caption_;
    TColor color_ = clWindow;
    bool parentColor_ = true;
    TColor colorWhenDown_ = clNone;
    bool down_ = false;
    bool flat_ = false;
    QImage glyph_;
    int groupIndex_ = 0;
    TXPSpeedButtonLayout layout_ = blGlyphLeft;
    TColor lightColor_ = clWhite;
    int numGlyphs_ = 0;
    TColor shadowColor_ = clBlack;
    TXPSpeedButtonStyle style_ = bsNormal;
    bool transparent_ = false;
    bool wordWrap_ = false;
    QPointer<QMenu> popupMenu_;

    bool mouseInControl_ = false;
    bool pressed_ = false;
    bool ready_ = false;
    bool redrawLocked_ = false;
    std::array<QImage, 3> modernImages_;
    std::unique_ptr<QShortcut> accelerator_;
};

}  // namespace korvane
