// The button scheme of the telephone window: every button takes the look of the main
// panel's colour scheme, standard or modern, and the panel's font, except a button that
// shows the symbols of a symbol font.
#include "controls/xp_push_button.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

TEST(ButtonScheme, ThePanelSchemeDecidesTheButtonsLook) {
    struct Case {
        int preset;
        TXPSpeedButtonStyle style;
        bool flat;
        bool transparent;
        TColor light, face, shadow, text;
    };
    const Case cases[] = {
        // Standard: flat buttons on the panel, white and grey edges, the panel's text colour.
        {0, bsNormal, true, true, 0xFFFFFF, clBtnFace, 0x808080, 0xFFFFFF},
        // Modern: light, face and border of the scheme's colour set; dark text on a light
        // face, white text on a dark one.
        {3, bsModern, false, false, 0xFFFFFF, 0xC0C0C0, 0x808080, clBlack},
        {4, bsModern, false, false, 0xFCE6D4, 0xECCE94, 0x000000, clBlack},
        {5, bsModern, false, false, 0xFFD801, 0xFF8000, 0xFF0000, clWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        TCustomBkgndInfoPanel panel;
        ApplyColorSchemePreset(c.preset, nullptr, &panel);
        const XPButtonScheme s = ButtonSchemeOf(panel);
        EXPECT_EQ(s.Style, c.style);
        EXPECT_EQ(s.Flat, c.flat);
        EXPECT_EQ(s.Transparent, c.transparent);
        EXPECT_EQ(s.LightColor, c.light);
        EXPECT_EQ(s.Color, c.face);
        EXPECT_EQ(s.ShadowColor, c.shadow);
        EXPECT_EQ(s.TextColor, c.text);
    }
}

TEST_F(MainWindowTest, EveryButtonTakesTheSchemeAndASymbolFontStays) {
    start();
    QPushButton* symbol = button("BtnKeyR");
    QFont marlett = symbol->font();
    marlett.setFamily("Marlett");
    symbol->setFont(marlett);
    TCustomBkgndInfoDisplay display;
    TCustomBkgndInfoPanel panel;
    ApplyColorSchemePreset(5, &display, &panel);
    display.SaveToRegistry(daemon->SettingsStore());
    panel.SaveToRegistry(daemon->SettingsStore());
    window->LoadColorSchemes();
    const XPButtonScheme want = ButtonSchemeOf(panel);
    const auto buttons = window->findChildren<TXPPushButton*>();
    ASSERT_GT(buttons.size(), 60);  // keypad, call control, side and speed-dial keys
    for (TXPPushButton* b : buttons) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_TRUE(b->Scheme() == want);
        EXPECT_EQ(b->font().family(), b == symbol ? "Marlett" : "Arial");
        if (b != symbol) {
            EXPECT_TRUE(b->font().bold());
        }
    }
}

}  // namespace
}  // namespace korvane::test
