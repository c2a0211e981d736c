// TLed: a lamp with a caption (the main window's message-waiting indicator). With an
// Interval above 0 it blinks by itself: a timer inverts LedOn at that period, and every
// change of LedOn is reported through OnChange. The parent's background shows around the
// lamp and behind the caption.
#pragma once

#include <QFont>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "controls/colors.h"
#include "controls/graphic_control.h"

namespace korvane {

enum TMyAlignment { laLeft, laRight, laCenter, laTop, laBottom };
enum TBorderStyle { bsRaised, bsLowered };
enum TLedShape { lsRect, lsRndRect, lsRound };

class TLed : public TGraphicControl {
  public:
    using TOnOff = std::function<void(TLed* sender, bool isOn)>;

    explicit TLed(QWidget* parent = nullptr);
    ~TLed() override;

    TMyAlignment Alignment() const { return alignment_; }
    void SetAlignment(TMyAlignment value);
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor value) { SetLedColor(3, value); }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    // 1..5; values outside are brought into the range.
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool value);
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& value);
    // Blink period in ms; 0: no blinking.
    int Interval() const { return interval_; }
    void SetInterval(int value);
    // 5..150; a lamp larger than the control grows the control.
    int LedHeight() const { return ledHeight_; }
    void SetLedHeight(int value) { SetLedDimension(1, value); }
    int LedWidth() const { return ledWidth_; }
    void SetLedWidth(int value) { SetLedDimension(2, value); }
    bool LedOn() const { return ledOn_; }
    void SetLedOn(bool value);
    TLedShape LedShape() const { return ledShape_; }
    void SetLedShape(TLedShape value);
    // 1..10: the gap between lamp and caption.
    int Margin() const { return margin_; }
    void SetMargin(int value);
    TColor OffColor() const { return offColor_; }
    void SetOffColor(TColor value) { SetLedColor(1, value); }
    TColor OnColor() const { return onColor_; }
    void SetOnColor(TColor value) { SetLedColor(2, value); }
    // 1..5: the diameter of the highlight.
    int PhongSize() const { return phongSize_; }
    void SetPhongSize(int value);

    TOnOff OnChange;

    // The blink timer while one runs.
    const QTimer* BlinkTimer() const { return timer_.get(); }
    // One tick of the blink timer: LedOn is inverted.
    void Tick();
    // The lamp's rectangle as the last paint placed it.
    QRect LampRect() const { return lampRect_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void SetLedColor(int index, TColor value);
    void SetLedDimension(int index, int value);
    void Paint(QPainter& painter);

    TMyAlignment alignment_ = laCenter;
    TColor borderColor_ = clGreen;
    TBorderStyle borderStyle_ = bsRaised;
    int borderWidth_ = 2;
    QString caption_ = QStringLiteral("Led");
    bool ctl3D_ = true;
    QFont font_;
    int interval_ = 0;
    int ledHeight_ = 10;
    bool ledOn_ = false;
    TLedShape ledShape_ = lsRect;
    int ledWidth_ = 25;
    int margin_ = 3;
    TColor offColor_ = clGreen;
    TColor onColor_ = clLime;
    int phongSize_ = 2;
    std::unique_ptr<QTimer> timer_;
    QRect lampRect_;
};

}  // namespace korvane
