// Qt's own texts in the telephone's language: the standard buttons of a message box and the
// edit menu of the number box are German in the German window, English after the user
// switches to English in the language menu, and German again after switching back; the
// program's own captions stay its own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <memory>

#include "controls/qt_translation.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

struct QtTexts {
    std::string yes, no, cancel, help, undo;
};

QtTexts qtTextsShown(TfrmMain& window) {
    QMessageBox box(QMessageBox::Question, "Korvane", "?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Help,
                    &window);
    const std::unique_ptr<QMenu> edit(window.NumberBox()->lineEdit()->createStandardContextMenu());
    const auto text = [&](QMessageBox::StandardButton b) {
        return box.button(b)->text().toStdString();
    };
    // The edit menu's first item, without its shortcut ("&Undo\tCtrl+Z").
    return {text(QMessageBox::Yes), text(QMessageBox::No), text(QMessageBox::Cancel),
            text(QMessageBox::Help),
            edit->actions().value(0)->text().section('\t', 0, 0).toStdString()};
}

TEST_F(MainWindowTest, QtsOwnTextsFollowTheLanguageSwitchBothWays) {
    if (!QFile::exists(QtTranslation::DefaultFolder() + "/qtbase_de.qm")) {
        GTEST_SKIP() << "Qt's German texts (qtbase_de.qm) are not installed in "
                     << QtTranslation::DefaultFolder().toStdString()
                     << " (Debian package qt6-translations-l10n)";
    }
    start();
    const QtTexts german{"&Ja", "&Nein", "Abbrechen", "Hilfe", "&Rückgängig"};
    const QtTexts english{"&Yes", "&No", "Cancel", "Help", "&Undo"};
    const struct {
        const char* item;  // the language menu's item the user chooses; none at the start
        const QtTexts& shown;
        const char* quit;  // the program's own caption of its quit item
    } steps[] = {{nullptr, german, "&Beenden"},
                 {"miLangEnglish", english, "&Quit"},
                 {"miLangGerman", german, "&Beenden"}};
    for (const auto& step : steps) {
        if (step.item != nullptr) {
            window->findChild<QAction*>(step.item)->trigger();
        }
        const QtTexts shown = qtTextsShown(*window);
        const std::string at = step.item != nullptr ? step.item : "the start";
        EXPECT_EQ(shown.yes, step.shown.yes) << at;
        EXPECT_EQ(shown.no, step.shown.no) << at;
        EXPECT_EQ(shown.cancel, step.shown.cancel) << at;
        EXPECT_EQ(shown.help, step.shown.help) << at;
        EXPECT_EQ(shown.undo, step.shown.undo) << at;
        EXPECT_EQ(window->findChild<QAction*>("miBeenden")->text().toStdString(), step.quit) << at;
    }
}

}  // namespace
}  // namespace korvane::test
