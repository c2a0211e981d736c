// The look of the telephone window's buttons, from the main panel's colour scheme: the
// standard style draws flat buttons straight on the panel, with a white and grey edge under
// the mouse and the panel's text colour; the modern style draws each button as a gradient
// from the scheme's light colour into its face colour inside a border. Every button takes
// the panel's font, except one that shows the symbols of a symbol font.
#include <QStringList>

#include "app/main/frm_main.h"
#include "controls/color_qt.h"
#include "controls/qt_text.h"
#include "controls/xp_push_button.h"

namespace korvane {
namespace {

constexpr TColor kStandardLight = 0xFFFFFF;
constexpr TColor kStandardShadow = 0x808080;

bool usesSymbolFont(const QWidget* button) {
    static const QStringList kSymbolFonts{"Marlett", "Webdings", "Wingdings", "Symbol"};
    return kSymbolFonts.contains(button->font().family(), Qt::CaseInsensitive);
}

// Black or white, whichever reads better on the face: black down to a mid grey.
TColor textColourOn(const QColor& face) {
    constexpr int kDarkFace = 110;  // of 255
    const int luminance = (299 * face.red() + 587 * face.green() + 114 * face.blue()) / 1000;
    return luminance < kDarkFace ? clWhite : clBlack;
}

}  // namespace

XPButtonScheme ButtonSchemeOf(const TCustomBkgndInfoPanel& panel) {
    XPButtonScheme scheme;
    if (panel.ButtonStyle() == 1) {
        // The three colours of the scheme: the light top, the face ("shadow") and the border.
        scheme.Style = bsModern;
        scheme.LightColor = panel.XPLight();
        scheme.Color = panel.XPShadow();
        scheme.ShadowColor = panel.XPBorder();
        scheme.TextColor = textColourOn(toQColor(scheme.Color));
    } else {
        scheme.Style = bsNormal;
        scheme.Flat = true;
        scheme.Transparent = true;
        scheme.LightColor = kStandardLight;
        scheme.ShadowColor = kStandardShadow;
        scheme.TextColor = panel.TextColor();
    }
    return scheme;
}

void TfrmMain::ApplyButtonScheme() {
    const XPButtonScheme scheme = ButtonSchemeOf(panelScheme_);
    const QString family = toQString(panelScheme_.FontName());
    for (auto* button : ClientArea->findChildren<TXPPushButton*>()) {
        button->SetScheme(scheme);
        if (!usesSymbolFont(button)) {
            QFont font = button->font();
            if (!family.isEmpty()) {
                font.setFamily(family);
            }
            font.setBold(panelScheme_.FontBold());
            button->setFont(font);
        }
    }
}

}  // namespace korvane
