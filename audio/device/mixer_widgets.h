#pragma once
// What the mixer controls of a form must offer, so that TAdvancedControlMixer can bind them
// without knowing the widget toolkit. The Qt forms implement these.

#include <functional>
#include <string>

namespace korvane {

enum class TTickStyle { tsManual, tsAuto };

class TMixerTrackBar {
  public:
    virtual ~TMixerTrackBar() = default;
    virtual int Min() const = 0;
    virtual int Max() const = 0;
    virtual int Position() const = 0;
    // A vertical bar has its minimum position at the top.
    virtual bool Vertical() const = 0;
    virtual void SetRange(int Min, int Max) = 0;
    // Does not fire OnChange.
    virtual void SetPosition(int Position) = 0;
    virtual void SetPageSize(int Size) = 0;
    virtual void SetLineSize(int Size) = 0;
    virtual void SetTickFrequency(int Frequency) = 0;
    virtual void SetTickStyle(TTickStyle Style) = 0;
    virtual void SetHint(const std::string& Hint) = 0;  // Windows-1252
    virtual void Show() = 0;

    // Fired when the user moves the bar.
    std::function<void()> OnChange;
};

class TMixerCheckBox {
  public:
    virtual ~TMixerCheckBox() = default;
    virtual bool Checked() const = 0;
    // Fires OnClick when the state changes, as a click would.
    virtual void SetChecked(bool Checked) = 0;
    virtual void Show() = 0;

    std::function<void()> OnClick;
};

class TMixerProgressBar {
  public:
    virtual ~TMixerProgressBar() = default;
    virtual void SetRange(int Min, int Max) = 0;
    virtual void SetPosition(int Position) = 0;
    virtual void Show() = 0;
};

// A button with a bitmap glyph that toggles something.
class TMixerToggleButton {
  public:
    virtual ~TMixerToggleButton() = default;
    // The name of a bitmap resource ("AUD_VOLD").
    virtual void SetGlyph(const std::string& ResourceName) = 0;
    virtual void Show() = 0;

    std::function<void()> OnClick;
};

}  // namespace korvane
