// Qt's own texts in the program's language: which file each language needs, and that a
// missing file leaves Qt's English texts in place instead of failing.
#include "controls/qt_translation.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

namespace korvane {
namespace {

QString yesText() {
    QMessageBox box(QMessageBox::Question, "Korvane", "?", QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

TEST(QtTranslation, EachLanguageNamesTheFileOfQtsTexts) {
    const struct {
        const char* language;
        const char* file;
    } cases[] = {{"Default", "qtbase_de"}, {"English", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(QtTranslation::FileFor(c.language), QString(c.file)) << c.language;
    }
}

TEST(QtTranslation, WithoutTheFileQtsTextsStayEnglish) {
    QtTranslation texts(QStringLiteral("/nonexistent/translations"));
    EXPECT_FALSE(texts.Apply("Default"));
    EXPECT_TRUE(texts.Installed().isEmpty());
    EXPECT_EQ(yesText(), "&Yes");
    EXPECT_TRUE(texts.Apply("English"));
}

TEST(QtTranslation, GermanIsInstalledAndRemovedAgain) {
    if (!QFile::exists(QtTranslation::DefaultFolder() + "/qtbase_de.qm")) {
        GTEST_SKIP() << "Qt's German texts (qtbase_de.qm) are not installed in "
                     << QtTranslation::DefaultFolder().toStdString()
                     << " (Debian package qt6-translations-l10n)";
    }
    {
        QtTranslation texts;
        ASSERT_TRUE(texts.Apply("Default"));
        EXPECT_EQ(texts.Installed(), "qtbase_de");
        EXPECT_EQ(yesText(), "&Ja");
        ASSERT_TRUE(texts.Apply("English"));
        EXPECT_EQ(yesText(), "&Yes");
        ASSERT_TRUE(texts.Apply("Default"));
        EXPECT_EQ(yesText(), "&Ja");
    }
    // Its end takes Qt's German texts away with it.
    EXPECT_EQ(yesText(), "&Yes");
}

}  // namespace
}  // namespace korvane
