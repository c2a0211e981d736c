// The painted background of the telephone window: the panel scheme's kind decides what is
// painted, and a theme change paints it anew.
#include <QImage>
#include <QSlider>
#include <filesystem>

#include "controls/bkgnd_info.h"
#include "controls/color_qt.h"
#include "controls/led.h"
#include "controls/readable_color.h"
#include "controls/theme_manager.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

// A place of the client area that no control covers: left of the keypad, below the
// number box.
constexpr QPoint kBare{3, 165};

QColor bareColour(TfrmMain* window) {
    return window->ClientArea->grab().toImage().pixelColor(kBare);
}

// A blue 8 by 8 picture in `folder`, for a scheme's bitmap file; empty when it was not saved.
std::string blueTile(const std::filesystem::path& folder) {
    const std::string file = (folder / "blue.png").string();
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(QColor(0, 0, 255));
    return tile.save(QString::fromStdString(file)) ? file : std::string();
}

TEST_F(MainWindowTest, TheBackgroundFollowsThePanelSchemesKind) {
    start();
    const std::string blue = blueTile(home.folder.path());
    ASSERT_FALSE(blue.empty());
    struct Case {
        const char* name;
        std::uint8_t type;
        TColor colour;
        std::string file;
        QColor want;
    };
    const Case cases[] = {
        {"plain colour", 1, rgbColor(200, 30, 30), "", QColor(200, 30, 30)},
        {"bitmap file", 2, rgbColor(200, 30, 30), blue, QColor(0, 0, 255)},
        {"bitmap file that is missing", 2, rgbColor(200, 30, 30), "/no/such/file.png",
         QColor(0xAA, 0xAA, 0xAA)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCustomBkgndInfoPanel panel;
        panel.SetScheme(c.type, c.colour, true, "Arial", c.file, clBlack);
        panel.SaveToRegistry(daemon->SettingsStore());
        window->LoadColorSchemes();
        EXPECT_EQ(bareColour(window), c.want);
    }
    // The standard kind tiles the program's own grey bitmap.
    TCustomBkgndInfoPanel standard;
    standard.SetScheme(0, rgbColor(200, 30, 30), true, "Arial", "", clBlack);
    standard.SaveToRegistry(daemon->SettingsStore());
    window->LoadColorSchemes();
    EXPECT_FALSE(window->BackgroundBitmap().isNull());
    const QColor grey = bareColour(window);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
}

// The volume bars take the panel's brush behind their channel and tics: the scheme's colour,
// or a small piece of the background's picture from its top-left corner, so that they do
// not stand on the panel as boxes of another colour.
TEST_F(MainWindowTest, TheVolumeBarsTakeThePanelsBrush) {
    start();
    const std::string blue = blueTile(home.folder.path());
    ASSERT_FALSE(blue.empty());
    struct Case {
        const char* name;
        std::uint8_t type;
        std::string file;
        QColor want;  // invalid: the standard grey picture's
    };
    const Case cases[] = {
        {"plain colour", 1, "", QColor(200, 30, 30)},
        {"bitmap file", 2, blue, QColor(0, 0, 255)},
        {"bitmap file that is missing", 2, "/no/such/file.png", QColor(0xAA, 0xAA, 0xAA)},
        {"standard", 0, "", QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCustomBkgndInfoPanel panel;
        panel.SetScheme(c.type, rgbColor(200, 30, 30), true, "Arial", c.file, clBlack);
        panel.SaveToRegistry(daemon->SettingsStore());
        window->LoadColorSchemes();
        for (QSlider* bar :
             {static_cast<QSlider*>(window->TBWaveVol), static_cast<QSlider*>(window->TBMicVol)}) {
            SCOPED_TRACE(bar->objectName().toStdString());
            ASSERT_TRUE(bar->isVisible());
            const QImage shown = bar->grab().toImage();
            // The top-left and bottom-right corners: neither channel nor handle lies there.
            for (const QPoint corner :
                 {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1)}) {
                const QColor seen = shown.pixelColor(corner);
                if (c.want.isValid()) {
                    EXPECT_EQ(seen, c.want);
                } else {
                    const QImage piece = window->BackgroundBitmap().copy(0, 0, 8, 8).toImage();
                    const QPoint onPanel = bar->mapTo(window->ClientArea, corner);
                    EXPECT_EQ(seen.rgb(), piece.pixel(onPanel.x() % 8, onPanel.y() % 8));
                }
            }
        }
    }
}

// The texts on the panel (the message count, "AB aktiv") take the scheme's text colour
// where it can be read on the panel, and are darkened only where it cannot.
TEST_F(MainWindowTest, TheMessageCountCanBeReadInEveryScheme) {
    start();
    struct Case {
        int preset;
        bool kept;
    };
    const Case cases[] = {
        {0, false},  // white on the grey tile
        {1, true},   // button text on the button face
        {2, false},  // white on light grey: the first start's scheme
        {3, true},  {4, true}, {5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        TCustomBkgndInfoDisplay display;
        TCustomBkgndInfoPanel panel;
        ApplyColorSchemePreset(c.preset, &display, &panel);
        panel.SaveToRegistry(daemon->SettingsStore());
        window->LoadColorSchemes();
        const QColor text = window->LabMessageIndication->palette().color(QPalette::WindowText);
        EXPECT_EQ(text == toQColor(panel.TextColor()), c.kept) << text.name().toStdString();
        EXPECT_GE(ContrastRatio(text, bareColour(window)), kRecognisableContrast)
            << text.name().toStdString() << " on " << bareColour(window).name().toStdString();
        EXPECT_EQ(window->LabABAktiv->palette().color(QPalette::WindowText), text);
    }
    // The lamp beside the count shows no text of its own under it.
    EXPECT_TRUE(window->LedMWI->Caption().trimmed().isEmpty());
}

TEST_F(MainWindowTest, AThemeChangeOfTheThemeManagerRepaintsTheBackground) {
    start();
    TThemeManager* manager = hidden->ThemeManager();
    ASSERT_NE(manager, nullptr);
    TCustomBkgndInfoPanel standard;  // the kind with a bitmap of the program's own
    standard.SetScheme(0, rgbColor(200, 30, 30), true, "Arial", "", clBlack);
    standard.SaveToRegistry(daemon->SettingsStore());
    window->LoadColorSchemes();
    ASSERT_FALSE(window->BackgroundBitmap().isNull());
    const qint64 before = window->BackgroundBitmap().cacheKey();
    manager->DoOnThemeChange();
    EXPECT_TRUE(pump([&] { return window->BackgroundBitmap().cacheKey() != before; }));
}

}  // namespace
}  // namespace korvane::test
