// The painted background of the telephone window and the colour schemes of its two painted
// areas: the main panel (a tiled bitmap, a plain colour, or a bitmap file of the user's)
// and the number display (colour, text colour and font). The window is handed to the theme
// manager, and a theme change paints it anew.
#include <QComboBox>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSlider>

#include "app/main/display_artwork.h"
#include "app/main/frm_main.h"
#include "controls/color_qt.h"
#include "controls/led.h"
#include "controls/mixer_track_bar.h"
#include "controls/qt_text.h"
#include "controls/readable_color.h"
#include "controls/theme_manager.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

constexpr int kTrueColourDepth = 16;

// The standard background tile: the scheme's colour with a soft light from the top and
// fine horizontal grooves, as brushed metal.
QPixmap standardTile(const QColor& base) {
    QPixmap tile(64, 64);
    QPainter p(&tile);
    QLinearGradient light(0, 0, 0, 64);
    light.setColorAt(0, base.lighter(112));
    light.setColorAt(1, base.darker(104));
    p.fillRect(tile.rect(), light);
    for (int y = 0; y < 64; y += 2) {
        p.setPen(QColor(255, 255, 255, y % 4 == 0 ? 18 : 9));
        p.drawLine(0, y, 63, y);
    }
    return tile;
}

void colourLabel(QLabel* label, const QColor& text, const QString& family, bool bold) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
    QFont font = label->font();
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    font.setBold(bold);
    label->setFont(font);
}

// The colour a picture shows from a distance: the mean of its pixels.
QColor meanColour(const QPixmap& picture) {
    constexpr int kSample = 32;  // a large picture is averaged on a small copy
    const QImage image =
        picture.toImage()
            .scaled(kSample, kSample, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    double red = 0, green = 0, blue = 0;
    const double pixels = static_cast<double>(image.width()) * image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    }
    return QColor(static_cast<int>(red / pixels), static_cast<int>(green / pixels),
                  static_cast<int>(blue / pixels));
}

}  // namespace

void TfrmMain::SetThemeManager(TThemeManager* manager) {
    themeManager_ = manager;
    if (themeManager_ != nullptr) {
        themeManager_->CollectForms(this);
    }
}

void TfrmMain::LoadColorSchemes() {
    TEZRegistry& store = daemon_.SettingsStore();
    displayScheme_.LoadFromRegistry(store);
    panelScheme_.LoadFromRegistry(store);
    displayScheme_.SetModified(false);
    panelScheme_.SetModified(false);
    // A screen of fewer than 16 bits a pixel cannot show the modern buttons' shades.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr && screen->depth() < kTrueColourDepth &&
        panelScheme_.ButtonStyle() == 1) {
        ApplyColorSchemePreset(1, &displayScheme_, &panelScheme_);
    }
    applyDisplayScheme();
    ApplyBackground();
    ApplyButtonScheme();
}

void TfrmMain::ApplyBackground() {
    QColor colour = toQColor(panelScheme_.DefaultColor());
    backgroundBitmap_ = QPixmap();
    switch (panelScheme_.BkgType()) {
        case 1:
            colour = toQColor(panelScheme_.BkgColor());
            break;
        case 2:
            if (!backgroundBitmap_.load(toQString(panelScheme_.BkgBitmap()))) {
                DebugWrite("Main:Bkgnd cannot load \"" + panelScheme_.BkgBitmap() + "\"");
            }
            break;
        default:
            backgroundBitmap_ = standardTile(colour);
            break;
    }
    QPalette palette = ClientArea->palette();
    palette.setColor(QPalette::Window, colour);
    ClientArea->setPalette(palette);
    // The volume bars paint the panel's brush behind their channel and tics: the plain
    // colour, or an 8 by 8 piece of the picture's top-left corner.
    const QBrush barBrush = backgroundBitmap_.isNull() || panelScheme_.BkgType() == 1
                                ? QBrush(colour)
                                : QBrush(colour, backgroundBitmap_.copy(0, 0, 8, 8));
    for (QSlider* bar : {static_cast<QSlider*>(TBWaveVol), static_cast<QSlider*>(TBMicVol)}) {
        QPalette own = bar->palette();
        own.setBrush(QPalette::Window, barBrush);
        bar->setPalette(own);
        bar->setAutoFillBackground(true);
        bar->update();
    }
    // The labels on the panel take the scheme's text colour where it can be read on the
    // panel. The standard schemes' white on light grey cannot: it is darkened until it reads
    // well.
    const QColor panel = backgroundBitmap_.isNull() || panelScheme_.BkgType() == 1
                             ? colour
                             : meanColour(backgroundBitmap_);
    QColor text = toQColor(panelScheme_.TextColor());
    if (ContrastRatio(text, panel) < kRecognisableContrast) {
        text = ReadableOn(text, panel, kReadableContrast);
    }
    for (QLabel* label : {LabABAktiv, LabDebugInfo, LabMessageIndication}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, text);
        label->setPalette(p);
    }
    ClientArea->update();
}

void TfrmMain::applyDisplayScheme() {
    QPalette palette = ImgDisplay->palette();
    palette.setColor(QPalette::Window, toQColor(displayScheme_.BkgColor()));
    ImgDisplay->setPalette(palette);
    const QColor text = toQColor(displayScheme_.TextColor());
    const QString family = toQString(displayScheme_.FontName());
    for (QLabel* label : {LabLine, LabStatus, LabDuration, PanelDauer, PanelCharges, LabCalledId}) {
        colourLabel(label, text, family, displayScheme_.FontBold());
    }
    // The state and the caller stay bold: they are what the display is read for.
    for (QLabel* label : {PanelState, LabDispTln, LabMessage}) {
        colourLabel(label, text, family, true);
    }
    ImgIP->setPixmap(DisplayLogo(text, ImgIP->size()));
    ListBoxConnections->viewport()->update();
}

bool TfrmMain::paintBackground(QWidget* client) {
    QPainter painter(client);
    if (!backgroundBitmap_.isNull() && panelScheme_.BkgType() != 1) {
        painter.drawTiledPixmap(client->rect(), backgroundBitmap_);
        return true;
    }
    painter.fillRect(client->rect(), client->palette().color(QPalette::Window));
    return false;
}

}  // namespace korvane
