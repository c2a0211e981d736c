// The main window's layouts per display mode. The window has one designed form; each
// display mode rearranges, shows and hides its controls and sets the client size:
//   0 standard, 1 compact, 2 extended with 10 speed-dial keys, 3 (a stored value shown as
//   0), 4 simple, 5 extended with 20 keys, 6 extended with 30 keys.
// The layout finds the controls by their design names below the window's client area, so
// it knows nothing of the window beyond its designed form.
#pragma once

#include <QWidget>

namespace korvane {

// The message-waiting count lies this far right of the mailbox button's left edge: beside
// the LED, which covers the button's first 11 pixels (a 10-pixel lamp). It reaches to a
// pixel before the own-number button.
inline constexpr int kMwiCountOffset = 11;
inline constexpr int kMwiCountWidth = 24;

class TMainWindowLayout {
  public:
    // Remembers what the modes start from: the designed client height, the left edge of
    // BtnDial and the top of BtnMSNExtended.
    void SaveDesignLayout(QWidget& client);
    // Rearranges the client area for `mode` and gives it the mode's client size. Returns
    // the mode applied: 3 becomes 0, and so does compact at a non-standard resolution.
    int ApplyLayout(QWidget& client, int mode);
    // 3 until the first layout is applied.
    int LastAppliedMode() const { return lastMode_; }

    // The form's resolution; compact needs the 96-dpi design.
    int PixelsPerInch = 96;

  private:
    void standard(QWidget& client);
    void extended(QWidget& client);
    void speedDialKeys(QWidget& client, int count);
    void compact(QWidget& client);
    void compactUndo(QWidget& client);
    void simple(QWidget& client);
    void simpleUndo(QWidget& client);
    void placeMwiGroup(QWidget& client, int variant);
    void placeDebugNotice(QWidget& client);

    int designHeight_ = 0;
    int designDialLeft_ = 0;
    int designMsnTop_ = 0;
    int lastMode_ = 3;
};

// True when the resolution is not the 96 dpi the form was designed for.
bool IsNonStandardDpi(int pixelsPerInch);

}  // namespace korvane
