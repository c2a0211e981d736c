// Pictures of every page of the options dialog, in German and in English, for the developer
// to look at: build/screenshots/app/options/<language>-<page>.png.
#include <QTabWidget>
#include <filesystem>

#include "tests/app/options/options_fixture.h"

namespace korvane::test {
namespace {

class OptionsScreenshotTest : public OptionsTest {};

TEST_F(OptionsScreenshotTest, EveryPageInBothLanguages) {
    start();
    const std::filesystem::path folder = std::filesystem::path(KORVANE_SCREENSHOT_DIR) / "options";
    std::filesystem::create_directories(folder);
    // The language is set before the dialog opens, and each pass opens and cancels its own dialog.
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        TfrmOptionen& options = open();
        // `language` is a plain C string, so the std::string makes this compare the characters,
        // not the addresses.
        const std::string prefix = language == std::string("Default") ? "de-" : "en-";
        for (int index = 0; index < options.PageControl->count(); ++index) {
            QWidget* page = options.PageControl->widget(index);
            showPage(page->objectName().toLatin1().constData());
            const std::string file =
                (folder / (prefix + page->objectName().toStdString() + ".png"));
            // EXPECT rather than ASSERT: a picture that cannot be saved is reported with its path
            // and the rest are still taken.
            EXPECT_TRUE(options.grab().save(QString::fromStdString(file), "PNG")) << file;
            // The pages with sub-pages show each of them too.
            for (auto* tabs : page->findChildren<QTabWidget*>()) {
                // Starts at 1 because the picture of the page itself stands for sheet 0; three
                // visible sheets add two pictures.
                for (int sub = 1; sub < tabs->count(); ++sub) {
                    // A hidden tab still counts and keeps its index, so it has to be skipped here.
                    if (!tabs->isTabVisible(sub)) {
                        continue;
                    }
                    tabs->setCurrentIndex(sub);
                    const std::string subFile =
                        folder / (prefix + page->objectName().toStdString() + "-" +
                                  tabs->widget(sub)->objectName().toStdString() + ".png");
                    EXPECT_TRUE(options.grab().save(QString::fromStdString(subFile), "PNG"));
                }
                // Back to the first sheet, so that pictures of another tab widget on the same page
                // do not show this one's last sheet.
                tabs->setCurrentIndex(0);
            }
        }
        clickCancel();
    }
}

}  // namespace
}  // namespace korvane::test
