/*
 * Keeps the colour schemes of the number display and the main panel, and moves them between
 * memory, the settings store and six built-in presets. Both constructors start from preset 2 and
 * then clear the modified flag. Presets and copies pass through SetScheme, which detects changes;
 * loading writes the fields directly and leaves the flag alone. Store access works through the
 * store's SubKey, which is shared state, so a SubKeyScope surrounds each group of reads or writes
 * and two scopes on one store must not overlap.
 */
#include "controls/bkgnd_info.h"

#include <charconv>
#include <optional>

namespace korvane {

namespace {

constexpr const char* kType = "BkgCustomType";
constexpr const char* kBitmap = "BkgCustomBmp";
constexpr const char* kColor = "BkgCustomColor";
constexpr const char* kTextColor = "CustomTextColor";
constexpr const char* kFontName = "CustomTextFontName";
constexpr const char* kFontBold = "CustomTextFontBold";
constexpr const char* kButtonStyle = "BtnStyle";
constexpr const char* kXPLight = "BtnXPLight";
constexpr const char* kXPShadow = "BtnXPShaddow";
constexpr const char* kXPBorder = "BtnXPBorder";

// Sets the store's SubKey for one scope and clears it again, also when a read fails.
class SubKeyScope {
  public:
    // Keeps a reference, so the store must outlive the scope. The destructor sets the SubKey to
    // empty rather than to its earlier value, so an inner scope would take the key away from an
    // outer one.
    SubKeyScope(TEZRegistry& store, std::string subKey) : store_(store) {
        store_.SetSubKey(std::move(subKey));
    }
    ~SubKeyScope() { store_.SetSubKey(""); }
    SubKeyScope(const SubKeyScope&) = delete;
    SubKeyScope& operator=(const SubKeyScope&) = delete;

  private:
    TEZRegistry& store_;
};

// The value as a number when it exists and holds one (an ordinal, or a text of digits).
std::optional<std::int32_t> readNumber(TEZRegistry& store, const char* name) {
    if (!store.ValueExists("", name)) {
        return std::nullopt;
    }
    try {
        const Variant v = store.ReadValue(name);
        if (v.IsOrdinal()) {
            return v.AsInteger();
        }
        // The text must be a number from end to end and fit 32 signed bits: "12" gives 12, while
        // "12px" stops early and counts as no value, as does an empty text.
        if (v.Type() == TVarType::String) {
            const std::string& text = v.AsString();
            std::int32_t n = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (ec == std::errc() && end == text.data() + text.size()) {
                return n;
            }
        }
    } catch (const EEzRegistryError&) {
    }
    return std::nullopt;
}

std::optional<std::string> readText(TEZRegistry& store, const char* name) {
    if (!store.ValueExists("", name)) {
        return std::nullopt;
    }
    try {
        const Variant v = store.ReadValue(name);
        if (v.Type() == TVarType::String) {
            return v.AsString();
        }
    } catch (const EEzRegistryError&) {
    }
    return std::nullopt;
}

// Numbers are stored as signed 32-bit values. A system colour such as 0x80000018 is written as
// -2147483624, and the cast back to TColor on loading restores the same bits.
Variant number(std::uint32_t value) {
    return Variant(static_cast<std::int32_t>(value));
}

struct DisplayPreset {
    std::uint8_t type;
    std::optional<TColor> color, textColor;  // none: the entry's default
};
struct PanelPreset {
    std::uint8_t type;
    std::optional<TColor> color, textColor;
    bool bold;
    std::uint8_t buttonStyle;
    std::uint8_t colorSet;  // 0: unchanged
};

// The two tables belong together by index, so an entry moved in one must move in the other. Preset
// 5, for example, gives display and panel the same background 0xFFC8A0.
constexpr DisplayPreset kDisplayPresets[6] = {
    {0, std::nullopt, std::nullopt}, {1, clInfoBk, clInfoText}, {0, std::nullopt, std::nullopt},
    {1, 0xC0C0C0, 0x000000},         {1, 0xECCE94, 0x000000},   {1, 0xFFC8A0, 0x000000}};
constexpr PanelPreset kPanelPresets[6] = {
    {0, std::nullopt, std::nullopt, true, 0, 0}, {1, clBtnFace, clBtnText, false, 0, 0},
    {1, 0xB6B6B6, std::nullopt, true, 1, 4},     {0, std::nullopt, 0x505050, true, 1, 3},
    {1, 0xC0C0C0, 0x404040, true, 1, 1},         {1, 0xFFC8A0, 0x000000, true, 1, 2}};

}  // namespace

std::string TCustomBkgndInfo::SchemeKey() const {
    return "Color Scheme\\" + SectionName();
}

bool TCustomBkgndInfo::SetScheme(std::uint8_t type, TColor color, bool bold,
                                 const std::string& fontName, const std::string& bitmapFile,
                                 TColor textColor) {
    // The comparison must come before the assignments. Equal values leave an earlier modified mark
    // standing; this method never clears it.
    const bool changed = type != type_ || color != color_ || bold != fontBold_ ||
                         fontName != fontName_ || bitmapFile != bitmap_ || textColor != textColor_;
    type_ = type;
    color_ = color;
    fontBold_ = bold;
    fontName_ = fontName;
    bitmap_ = bitmapFile;
    textColor_ = textColor;
    if (changed) {
        modified_ = true;
    }
    return changed;
}

// Each value is read on its own, so a store that holds only the colour changes only the colour.
void TCustomBkgndInfo::LoadFromRegistry(TEZRegistry& store) {
    SubKeyScope scope(store, SchemeKey());
    if (auto v = readNumber(store, kType)) {
        type_ = static_cast<std::uint8_t>(*v);
    }
    if (auto v = readText(store, kBitmap)) {
        bitmap_ = *v;
    }
    if (auto v = readNumber(store, kColor)) {
        color_ = static_cast<TColor>(*v);
    }
    if (auto v = readNumber(store, kTextColor)) {
        textColor_ = static_cast<TColor>(*v);
    }
    if (auto v = readText(store, kFontName)) {
        fontName_ = *v;
    }
    if (auto v = readNumber(store, kFontBold)) {
        fontBold_ = *v != 0;
    }
}

void TCustomBkgndInfo::SaveToRegistry(TEZRegistry& store) const {
    SubKeyScope scope(store, SchemeKey());
    store.WriteValue(kType, number(type_));
    store.WriteValue(kBitmap, Variant(bitmap_));
    store.WriteValue(kColor, number(color_));
    store.WriteValue(kTextColor, number(textColor_));
    store.WriteValue(kFontName, Variant(fontName_));
    store.WriteValue(kFontBold, number(fontBold_ ? 1 : 0));
}

// Copies the six common values only. The section is not among them, so the target still saves
// under its own key.
void TCustomBkgndInfo::AssignScheme(const TCustomBkgndInfo& other) {
    SetScheme(other.type_, other.color_, other.fontBold_, other.fontName_, other.bitmap_,
              other.textColor_);
}

TCustomBkgndInfoDisplay::TCustomBkgndInfoDisplay() {
    // Within this constructor the virtual call reaches this class's version, and the display's own
    // defaults apply: colour 0x28E060 on type 0. That differs from the base fields, so SetScheme
    // marks the entry modified, and the mark is cleared for a fresh entry.
    ApplyPreset(2);
    modified_ = false;
}

void TCustomBkgndInfoDisplay::ApplyPreset(int preset) {
    ApplyColorSchemePreset(preset, this, nullptr);
}

TCustomBkgndInfoPanel::TCustomBkgndInfoPanel() {
    ApplyPreset(2);
    modified_ = false;
}

void TCustomBkgndInfoPanel::ApplyPreset(int preset) {
    ApplyColorSchemePreset(preset, nullptr, this);
}

void TCustomBkgndInfoPanel::LoadFromRegistry(TEZRegistry& store) {
    TCustomBkgndInfo::LoadFromRegistry(store);
    // The base method's scope has ended by now, so this one can set the deeper key "Color
    // Scheme\MainPanel\Buttons".
    SubKeyScope scope(store, SchemeKey() + "\\Buttons");
    if (auto v = readNumber(store, kButtonStyle)) {
        buttonStyle_ = static_cast<std::uint8_t>(*v);
    }
    const auto light = readNumber(store, kXPLight);
    const auto shadow = readNumber(store, kXPShadow);
    const auto border = readNumber(store, kXPBorder);
    // The three colours are taken together or not at all, so a partly stored set never mixes with
    // the colours already held.
    if (light && shadow && border) {
        xpLight_ = static_cast<TColor>(*light);
        xpShadow_ = static_cast<TColor>(*shadow);
        xpBorder_ = static_cast<TColor>(*border);
    }
}

void TCustomBkgndInfoPanel::SaveToRegistry(TEZRegistry& store) const {
    TCustomBkgndInfo::SaveToRegistry(store);
    SubKeyScope scope(store, SchemeKey() + "\\Buttons");
    store.WriteValue(kButtonStyle, number(buttonStyle_));
    store.WriteValue(kXPLight, number(xpLight_));
    store.WriteValue(kXPShadow, number(xpShadow_));
    store.WriteValue(kXPBorder, number(xpBorder_));
}

void TCustomBkgndInfoPanel::AssignScheme(const TCustomBkgndInfo& other) {
    TCustomBkgndInfo::AssignScheme(other);
    // A display entry as source gives null here; the button values then stay as they were.
    const auto* panel = dynamic_cast<const TCustomBkgndInfoPanel*>(&other);
    if (panel == nullptr) {
        return;
    }
    if (buttonStyle_ != panel->buttonStyle_ || xpColorSet_ != panel->xpColorSet_ ||
        xpLight_ != panel->xpLight_ || xpShadow_ != panel->xpShadow_ ||
        xpBorder_ != panel->xpBorder_) {
        modified_ = true;
    }
    buttonStyle_ = panel->buttonStyle_;
    // SetButtonStyle may fill in the colours of the set, so the source's exact colours are
    // assigned after it. They can differ from the set, because loading replaces the colours
    // without touching the set number.
    SetButtonStyle(panel->xpColorSet_);
    xpLight_ = panel->xpLight_;
    xpShadow_ = panel->xpShadow_;
    xpBorder_ = panel->xpBorder_;
}

// The modified flag is not touched here, which is why AssignScheme compares the button values
// before it calls this.
void TCustomBkgndInfoPanel::SetButtonStyle(std::uint8_t colorSet) {
    struct Set {
        TColor light, shadow, border;
    };
    constexpr Set kSets[4] = {{0xFCE6D4, 0xECCE94, 0x000000},
                              {0xFFD801, 0xFF8000, 0xFF0000},
                              {0xFFFFFF, 0xC0C0C0, 0x808080},
                              {0xC0C0C0, 0x808080, 0x000000}};
    // Sets count from 1 and the array from 0: set 4 takes the last row, light 0xC0C0C0, shadow
    // 0x808080, border black.
    if (colorSet >= 1 && colorSet <= 4) {
        xpLight_ = kSets[colorSet - 1].light;
        xpShadow_ = kSets[colorSet - 1].shadow;
        xpBorder_ = kSets[colorSet - 1].border;
    }
    xpColorSet_ = colorSet;
}

void TCustomBkgndInfoPanel::SetButtonColor(int which, TColor color) {
    switch (which) {
        case 0:
            xpLight_ = color;
            break;
        case 1:
            xpShadow_ = color;
            break;
        case 2:
            xpBorder_ = color;
            break;
        default:
            break;
    }
    xpColorSet_ = 0;
}

void ApplyColorSchemePreset(int preset, TCustomBkgndInfoDisplay* display,
                            TCustomBkgndInfoPanel* panel) {
    // Keeps the index inside both six-entry tables.
    if (preset < 0 || preset > 5) {
        return;
    }
    if (display != nullptr) {
        // The display is never bold in a preset, and the empty file name drops a bitmap chosen
        // earlier.
        const DisplayPreset& p = kDisplayPresets[preset];
        display->SetScheme(p.type, p.color.value_or(display->DefaultColor()), false,
                           display->DefaultFontName(), "",
                           p.textColor.value_or(display->DefaultTextColor()));
    }
    if (panel != nullptr) {
        const PanelPreset& p = kPanelPresets[preset];
        panel->SetScheme(p.type, p.color.value_or(panel->DefaultColor()), p.bold,
                         panel->DefaultFontName(), "",
                         p.textColor.value_or(panel->DefaultTextColor()));
        panel->buttonStyle_ = p.buttonStyle;
        // Presets 0 and 1 carry set 0 and keep the button colours in force. Preset 2 carries set
        // 4, so it also replaces them.
        if (p.colorSet != 0) {
            panel->SetButtonStyle(p.colorSet);
        }
    }
}

}  // namespace korvane
