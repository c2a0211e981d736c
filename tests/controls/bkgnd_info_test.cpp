// Colour-scheme entries: the six presets, construction at preset 2, load and save through
// the settings store, copy with change tracking, and the XP button colour sets.

#include "controls/bkgnd_info.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

constexpr const char* kSettings = "Software\\Dravenholt Software\\Korvane 2\\Settings";

class SchemeStore : public ::testing::Test {
  protected:
    // Sub keys set later are relative to this key, so a test names just the part below it, such as
    // Color Scheme\MainPanel.
    SchemeStore() { reg.SetKey(kSettings); }
    // The order of the members matters: the store keeps its files in the folder and the registry
    // object works on the store, so they are built in this order and destroyed in reverse.
    testing::TempFolder folder;
    std::shared_ptr<platform::Registry> store =
        std::make_shared<platform::Registry>(platform::RegistryFiles::inFolder(folder.path()));
    TEZRegistry reg{nullptr, store};
};

struct Look {
    std::uint8_t type;
    TColor color, text;
    bool bold;
};

// Takes the base type, so that one check serves display and panel. Arial and the empty bitmap are
// fixed here, which rules it out for entries given another font or picture.
void expectLook(const TCustomBkgndInfo& e, Look want, int preset) {
    EXPECT_EQ(e.BkgType(), want.type) << "preset " << preset;
    EXPECT_EQ(e.BkgColor(), want.color) << "preset " << preset;
    EXPECT_EQ(e.TextColor(), want.text) << "preset " << preset;
    EXPECT_EQ(e.FontBold(), want.bold) << "preset " << preset;
    EXPECT_EQ(e.FontName(), "Arial");
    EXPECT_EQ(e.BkgBitmap(), "");
}

TEST(ColorSchemePresets, EachPresetMatchesDisplayPanelAndButtons) {
    struct Case {
        Look display, panel;
        std::uint8_t buttonStyle;
        int colorSet;  // -1: unchanged
        TColor light, shadow, border;
    };
    const Case cases[6] = {
        {{0, 0x28E060, 0x000000, false}, {0, 0xAAAAAA, 0xFFFFFF, true}, 0, -1, 0, 0, 0},
        {{1, 0x80000018, 0x80000017, false}, {1, 0x8000000F, 0x80000012, false}, 0, -1, 0, 0, 0},
        {{0, 0x28E060, 0x000000, false},
         {1, 0xB6B6B6, 0xFFFFFF, true},
         1,
         4,
         0xC0C0C0,
         0x808080,
         0x000000},
        {{1, 0xC0C0C0, 0x000000, false},
         {0, 0xAAAAAA, 0x505050, true},
         1,
         3,
         0xFFFFFF,
         0xC0C0C0,
         0x808080},
        {{1, 0xECCE94, 0x000000, false},
         {1, 0xC0C0C0, 0x404040, true},
         1,
         1,
         0xFCE6D4,
         0xECCE94,
         0x000000},
        {{1, 0xFFC8A0, 0x000000, false},
         {1, 0xFFC8A0, 0x000000, true},
         1,
         2,
         0xFFD801,
         0xFF8000,
         0xFF0000},
    };
    for (int preset = 0; preset < 6; ++preset) {
        const Case& c = cases[preset];
        TCustomBkgndInfoDisplay display;
        TCustomBkgndInfoPanel panel;
        panel.SetButtonColor(0, 0x111111);  // set 0, so that "unchanged" shows
        // Preset 2 needs the changed start as well: a new panel already has its colour set 4, so
        // without the custom colour a preset that wrote no button colours would pass.
        ApplyColorSchemePreset(preset, &display, &panel);
        expectLook(display, c.display, preset);
        expectLook(panel, c.panel, preset);
        EXPECT_EQ(panel.ButtonStyle(), c.buttonStyle) << preset;
        if (c.colorSet < 0) {
            EXPECT_EQ(panel.XPColorSet(), 0) << preset;
            EXPECT_EQ(panel.XPLight(), 0x111111u) << preset;
        } else {
            EXPECT_EQ(panel.XPColorSet(), c.colorSet) << preset;
            EXPECT_EQ(panel.XPLight(), c.light) << preset;
            EXPECT_EQ(panel.XPShadow(), c.shadow) << preset;
            EXPECT_EQ(panel.XPBorder(), c.border) << preset;
        }
    }
}

TEST(ColorSchemePresets, NewEntriesHoldPresetTwoUnmodifiedAndPresetSixChangesNothing) {
    TCustomBkgndInfoDisplay display;
    TCustomBkgndInfoPanel panel;
    expectLook(display, {0, 0x28E060, 0x000000, false}, 2);
    expectLook(panel, {1, 0xB6B6B6, 0xFFFFFF, true}, 2);
    EXPECT_EQ(panel.XPColorSet(), 4);
    EXPECT_FALSE(display.Modified());
    EXPECT_FALSE(panel.Modified());

    // Numbers outside 0 to 5 are ignored on both sides of the range, without marking the entries
    // as modified.
    ApplyColorSchemePreset(6, &display, &panel);
    ApplyColorSchemePreset(-1, &display, &panel);
    expectLook(panel, {1, 0xB6B6B6, 0xFFFFFF, true}, 6);
    EXPECT_FALSE(panel.Modified());
    // A null entry is skipped, so a preset can be applied to the panel alone.
    ApplyColorSchemePreset(0, nullptr, &panel);
    EXPECT_TRUE(panel.Modified());
    EXPECT_FALSE(display.Modified());
}

TEST(ColorScheme, SetSchemeReportsChangesAndComparesFontNamesCaseSensitively) {
    TCustomBkgndInfoDisplay e;
    // The arguments are type, background colour, bold, font name, bitmap and text colour. These
    // are the values a new entry holds, so the call reports no change.
    EXPECT_FALSE(e.SetScheme(0, 0x28E060, false, "Arial", "", 0));
    EXPECT_FALSE(e.Modified());
    EXPECT_TRUE(e.SetScheme(0, 0x28E060, false, "arial", "", 0));
    EXPECT_TRUE(e.Modified());
    // The result tells whether this call changed something, while Modified remembers earlier
    // changes; the two differ here.
    EXPECT_FALSE(e.SetScheme(0, 0x28E060, false, "arial", "", 0));
    EXPECT_TRUE(e.Modified()) << "a modified entry stays modified";
}

TEST(ColorScheme, CopyOntoAnEqualEntryLeavesModifiedAsItWas) {
    TCustomBkgndInfoPanel a, b;
    b.AssignScheme(a);
    EXPECT_FALSE(b.Modified());

    // The first argument picks the colour: 0 is the light one, 1 the shadow and 2 the border.
    a.SetButtonColor(2, 0x123456);  // custom colours: set 0
    b.AssignScheme(a);
    EXPECT_TRUE(b.Modified());
    EXPECT_EQ(b.XPBorder(), 0x123456u);
    EXPECT_EQ(b.XPColorSet(), 0);

    TCustomBkgndInfoPanel c, d;
    // SetButtonStyle picks the colour set that XPColorSet returns; the value of ButtonStyle is set
    // by SetButtonLayout.
    c.SetButtonStyle(2);
    d.SetButtonStyle(2);
    d.SetButtonColor(1, 0x000001);
    // Choosing set 2 again replaces the custom shadow with the set's own, so d equals c once more.
    // As the copy leaves the flag alone, the check below also shows that the button setters do not
    // raise it.
    d.SetButtonStyle(2);
    d.AssignScheme(c);
    EXPECT_FALSE(d.Modified()) << "same set, same colours";
    // Preset 5 uses colour set 2 too, so what the copy finds different is the rest of the look,
    // such as the background going from 0xB6B6B6 to 0xFFC8A0.
    ApplyColorSchemePreset(5, nullptr, &c);
    d.AssignScheme(c);
    EXPECT_TRUE(d.Modified());
    EXPECT_EQ(d.BkgColor(), 0xFFC8A0u);
}

TEST(ColorScheme, ButtonColourSetsAndSingleColours) {
    TCustomBkgndInfoPanel p;
    p.SetButtonColor(1, 0x010203);
    EXPECT_EQ(p.XPShadow(), 0x010203u);
    EXPECT_EQ(p.XPLight(), 0xC0C0C0u) << "only the shadow changes";
    EXPECT_EQ(p.XPColorSet(), 0);
    p.SetButtonStyle(3);
    p.SetButtonColor(3, 0x999999);
    EXPECT_EQ(p.XPLight(), 0xFFFFFFu);
    EXPECT_EQ(p.XPShadow(), 0xC0C0C0u);
    EXPECT_EQ(p.XPBorder(), 0x808080u);
    EXPECT_EQ(p.XPColorSet(), 0) << "which 3 changes no colour but makes the set custom";
    // A set number without colours of its own is kept, but the three colours stay those of set 3.
    p.SetButtonStyle(7);
    EXPECT_EQ(p.XPColorSet(), 7);
    EXPECT_EQ(p.XPLight(), 0xFFFFFFu);
}

TEST_F(SchemeStore, AnEmptyStoreLeavesPresetTwo) {
    TCustomBkgndInfoPanel panel;
    panel.LoadFromRegistry(reg);
    expectLook(panel, {1, 0xB6B6B6, 0xFFFFFF, true}, 2);
    EXPECT_EQ(panel.XPLight(), 0xC0C0C0u);
    // Loading moves through the entry's sections and must leave the sub key as it found it, or the
    // caller's next access would land in the wrong section.
    EXPECT_EQ(reg.SubKey(), "");
}

TEST_F(SchemeStore, SaveAndLoadKeepEveryValueUnderItsName) {
    TCustomBkgndInfoPanel saved;
    // The values differ from those of a new panel, so one that was not loaded would show below.
    // The byte E4 before the n is not valid UTF-8, so the path must pass through the store byte
    // for byte.
    saved.SetScheme(3, 0x8000000F, false, "DejaVu Sans", "/home/u/b\xE4nke.png", 0x00FF00);
    saved.SetButtonLayout(0);
    saved.SetButtonColor(0, 0x0A0B0C);
    saved.SaveToRegistry(reg);
    EXPECT_EQ(reg.SubKey(), "");

    // The names and types in the store.
    reg.SetSubKey("Color Scheme\\MainPanel");
    EXPECT_EQ(reg.ReadValue("BkgCustomType"), Variant(3));
    EXPECT_EQ(reg.ReadValue("BkgCustomBmp"), Variant("/home/u/b\xE4nke.png"));
    // Colours are stored as signed 32-bit numbers: 0x8000000F becomes -2147483633 and must come
    // back as the same unsigned colour on loading.
    EXPECT_EQ(reg.ReadValue("BkgCustomColor"), Variant(static_cast<std::int32_t>(0x8000000F)));
    EXPECT_EQ(reg.ReadValue("CustomTextFontName"), Variant("DejaVu Sans"));
    EXPECT_EQ(reg.ReadValue("CustomTextFontBold"), Variant(0));
    reg.SetSubKey("Color Scheme\\MainPanel\\Buttons");
    EXPECT_EQ(reg.ReadValue("BtnXPLight"), Variant(0x0A0B0C));
    // The name must stay the same letter for letter in saving and loading, because the three
    // colours are taken only when all their names are found.
    EXPECT_TRUE(reg.ValueExists("", "BtnXPShaddow"));
    reg.SetSubKey("");

    TCustomBkgndInfoPanel loaded;
    loaded.LoadFromRegistry(reg);
    EXPECT_EQ(loaded.BkgType(), 3);
    EXPECT_EQ(loaded.BkgColor(), 0x8000000Fu);
    EXPECT_EQ(loaded.TextColor(), 0x00FF00u);
    EXPECT_EQ(loaded.FontName(), "DejaVu Sans");
    EXPECT_FALSE(loaded.FontBold());
    EXPECT_EQ(loaded.BkgBitmap(), "/home/u/b\xE4nke.png");
    EXPECT_EQ(loaded.ButtonStyle(), 0);
    EXPECT_EQ(loaded.XPLight(), 0x0A0B0Cu);
    // The saved panel had set 0 for its custom light colour; the loaded one shows the 4 it was
    // constructed with, next to the loaded colours.
    EXPECT_EQ(loaded.XPColorSet(), 4) << "the set is not stored";

    TCustomBkgndInfoDisplay display;  // another section: untouched
    display.LoadFromRegistry(reg);
    EXPECT_EQ(display.BkgColor(), 0x28E060u);
}

TEST_F(SchemeStore, XPColoursLoadOnlyWhenAllThreeExistAndBadValuesAreSkipped) {
    reg.SetSubKey("Color Scheme\\MainPanel\\Buttons");
    // Light and shadow are there but the border is not, so neither is taken and the panel keeps
    // the colours of its set 4. The button style beside them does not depend on them and is
    // loaded.
    reg.WriteValue("BtnXPLight", Variant(0x111111));
    reg.WriteValue("BtnXPShaddow", Variant(0x222222));
    reg.WriteValue("BtnStyle", Variant(0));
    reg.SetSubKey("Color Scheme\\MainPanel");
    reg.WriteValue("BkgCustomColor", Variant("not a colour"));
    reg.WriteValue("CustomTextColor", Variant("255"));
    reg.SetSubKey("");

    TCustomBkgndInfoPanel panel;
    panel.LoadFromRegistry(reg);
    EXPECT_EQ(panel.XPLight(), 0xC0C0C0u);
    EXPECT_EQ(panel.XPShadow(), 0x808080u);
    EXPECT_EQ(panel.ButtonStyle(), 0);
    EXPECT_EQ(panel.BkgColor(), 0xB6B6B6u) << "an unreadable value leaves the field";
    EXPECT_EQ(panel.TextColor(), 255u) << "a number stored as text is read";
}

}  // namespace
}  // namespace korvane
