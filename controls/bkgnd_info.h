// Colour schemes of the main window's two painted areas: the number display and the main
// panel with its buttons. An entry holds its area's background (type, colour, bitmap
// file), text colour and font, and for the panel the style and three colours of the
// XP-style buttons. Entries load from and save to the settings store under
// "Color Scheme\<section>", compare and copy themselves with change tracking, and take one
// of six presets in which display and panel are matched.
//
// Texts (font name, bitmap file) are Windows-1252, as the settings store keeps them.
#pragma once

#include <cstdint>
#include <string>

#include "controls/colors.h"
#include "foundation/ez_registry.h"

namespace korvane {

class TCustomBkgndInfo {
  public:
    virtual ~TCustomBkgndInfo() = default;

    // Slot operations, in the order of the base class.
    virtual TColor DefaultColor() const { return 0xAAAAAA; }
    virtual TColor DefaultTextColor() const { return 0xFFFFFF; }
    virtual std::string DefaultFontName() const { return "Arial"; }
    virtual bool DefaultFontBold() const { return true; }
    virtual std::string SectionName() const = 0;
    // Applies a preset (0..5) to this entry alone; other numbers change nothing.
    virtual void ApplyPreset(int preset) = 0;
    // Reads the values that exist; a missing or unreadable value leaves its field.
    virtual void LoadFromRegistry(TEZRegistry& store);
    virtual void SaveToRegistry(TEZRegistry& store) const;
    virtual void AssignScheme(const TCustomBkgndInfo& other);

    // Assigns all six values; true (and modified set) when any of them differed. Texts
    // compare case-sensitively.
    bool SetScheme(std::uint8_t type, TColor color, bool bold, const std::string& fontName,
                   const std::string& bitmapFile, TColor textColor);

    std::uint8_t BkgType() const { return type_; }
    const std::string& BkgBitmap() const { return bitmap_; }
    TColor BkgColor() const { return color_; }
    TColor TextColor() const { return textColor_; }
    const std::string& FontName() const { return fontName_; }
    bool FontBold() const { return fontBold_; }
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }

  protected:
    TCustomBkgndInfo() = default;
    // "Color Scheme\" + the section name, the key below the store's Key.
    std::string SchemeKey() const;

    bool modified_ = false;

  private:
    std::uint8_t type_ = 0;
    std::string bitmap_;
    TColor color_ = 0xAAAAAA;
    TColor textColor_ = 0xFFFFFF;
    std::string fontName_ = "Arial";
    bool fontBold_ = true;
};

class TCustomBkgndInfoDisplay : public TCustomBkgndInfo {
  public:
    TCustomBkgndInfoDisplay();

    TColor DefaultColor() const override { return 0x28E060; }
    TColor DefaultTextColor() const override { return 0x000000; }
    bool DefaultFontBold() const override { return false; }
    std::string SectionName() const override { return "Display"; }
    void ApplyPreset(int preset) override;
};

class TCustomBkgndInfoPanel : public TCustomBkgndInfo {
  public:
    TCustomBkgndInfoPanel();

    std::string SectionName() const override { return "MainPanel"; }
    void ApplyPreset(int preset) override;
    void LoadFromRegistry(TEZRegistry& store) override;
    void SaveToRegistry(TEZRegistry& store) const override;
    void AssignScheme(const TCustomBkgndInfo& other) override;

    // Fills the three XP colours from a predefined set (1..4) and keeps the set number;
    // 0 and numbers above 4 leave the colours as they are.
    void SetButtonStyle(std::uint8_t colorSet);
    // Sets one XP colour (0 light, 1 shadow, 2 border; others none); the set becomes 0,
    // custom, in every case.
    void SetButtonColor(int which, TColor color);

    // The button style: 0 standard buttons, 1 modern (the options dialog's layout flag).
    std::uint8_t ButtonStyle() const { return buttonStyle_; }
    void SetButtonLayout(std::uint8_t style) { buttonStyle_ = style; }
    TColor XPLight() const { return xpLight_; }
    TColor XPShadow() const { return xpShadow_; }
    TColor XPBorder() const { return xpBorder_; }
    std::uint8_t XPColorSet() const { return xpColorSet_; }

  private:
    friend void ApplyColorSchemePreset(int, TCustomBkgndInfoDisplay*, TCustomBkgndInfoPanel*);

    std::uint8_t buttonStyle_ = 0;
    TColor xpLight_ = 0xFFFFFF;
    TColor xpShadow_ = 0x808080;
    TColor xpBorder_ = 0x000000;
    std::uint8_t xpColorSet_ = 0;
};

// Applies preset 0..5 to the entries given (either may be null); other numbers change
// nothing.
void ApplyColorSchemePreset(int preset, TCustomBkgndInfoDisplay* display,
                            TCustomBkgndInfoPanel* panel);

}  // namespace korvane
