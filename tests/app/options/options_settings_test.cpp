// The settings behind the options dialog: what OK stores is on disk when OK ends (a telephone
// killed with SIGKILL right after it keeps it), and the export of the "Erweitert" page is a
// REGEDIT4 file of every setting that kvreg reads back into a store and exports again, byte
// for byte the same.
#include <signal.h>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <fstream>
#include <sstream>

#include "daemon/settings_values.h"
#include "tests/app/options/options_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/run_command.h"

namespace korvane::test {
namespace {

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

TEST(OptionsKillTest, WhatOkStoredSurvivesAKillRightAfterIt) {
    isdnsim::test::SimProcess sim{kNetwork};
    DaemonHome home;  // the child's folders: it inherits the environment
    testing::ChildProcess child({KORVANE_OPTIONS_APPLY_CHILD}, {});
    ASSERT_TRUE(child.started());
    const auto line = child.waitForLine("applied", 60000);
    ASSERT_TRUE(line.has_value()) << "the child did not apply its changes";
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    child.wait();

    TEZRegistry store;
    store.SetKey("Software\\Dravenholt Software\\Korvane 2\\Settings");
    EXPECT_TRUE(ReadSettingBool(store, "Numbers\\CLIR", false));
    EXPECT_EQ(ReadSettingText(store, "Location\\CountryCode", ""), "41");
}

// The ring tone's "..." opens where the sound it names lies: the default "ringin.wav" is the
// program's own sound, not a file of the folder the program was started in.
TEST_F(OptionsTest, TheRingToneChooserOpensWhereTheSoundLies) {
    start();
    open();
    showPage("TSRingIn");
    ASSERT_EQ(control<QLineEdit>("EditSoundRingIn")->text(), "ringin.wav");
    const QFileInfo sound(QDir(QString::fromStdString(daemon->SoundDir)).filePath("ringin.wav"));
    ASSERT_TRUE(sound.exists()) << sound.filePath().toStdString();
    ASSERT_NE(QDir::current().canonicalPath(), sound.canonicalPath());
    QString folder;
    QString offered;
    ModalAnswer chooser(
        [&](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            folder = dialog->directory().canonicalPath();
            SaveScreenshot(*dialog, "options-ring-tone-chooser");
            offered = QFileInfo(dialog->selectedFiles().value(0)).canonicalFilePath();
            dialog->reject();
        },
        [](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; });
    QTest::mouseClick(control<QPushButton>("BtnWavSoundRing"), Qt::LeftButton);
    ASSERT_TRUE(chooser.Seen());
    EXPECT_EQ(folder.toStdString(), sound.canonicalPath().toStdString());
    EXPECT_EQ(offered.toStdString(), sound.canonicalFilePath().toStdString());
    EXPECT_EQ(control<QLineEdit>("EditSoundRingIn")->text(), "ringin.wav");  // cancelled
    clickCancel();
}

TEST_F(OptionsTest, TheExportIsARegedit4FileThatKvregReadsBackUnchanged) {
    start([](TEZRegistry& s) {
        s.WriteValue("Numbers\\OwnMsn", "5551");
        s.WriteValue("Terminal\\Password", "geheim");
    });
    open();
    ASSERT_TRUE(clickOk());
    open();
    showPage("TSErweitert");
    const std::filesystem::path folder = home.folder.path() / "export";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "Korvane 2.reg";
    QString offered;
    ModalAnswer save(
        [&](QWidget* modal) {
            auto* chooser = static_cast<QFileDialog*>(modal);
            offered = chooser->selectedFiles().value(0);
            // The user goes to the folder and saves under the offered name.
            chooser->setDirectory(QString::fromStdString(folder.string()));
            chooser->selectFile("Korvane 2");  // the extension comes by default
            auto* buttons = chooser->findChild<QDialogButtonBox*>("buttonBox");
            ASSERT_NE(buttons, nullptr);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
        },
        [](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; });
    QTest::mouseClick(control<QPushButton>("BtnSettingsExport"), Qt::LeftButton);
    ASSERT_TRUE(save.Seen());
    // The dialog starts in the data folder with the product's name.
    EXPECT_EQ(offered.toStdString(), (home.dataFolder() / "Korvane 2.reg").string());
    ASSERT_TRUE(std::filesystem::exists(file));
    // Readable by its owner only: the settings hold the master user's password.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
    const std::string exported = fileText(file);
    std::string want;
    for (const std::string& l : settingsExport()) {
        want += l + "\r\n";
    }
    EXPECT_EQ(exported, want);
    EXPECT_NE(exported.find("\"OwnMsn\"=\"5551\""), std::string::npos);

    // kvreg reads the file into a store of its own and exports it again: the same bytes.
    const std::string kvreg = std::string(KORVANE_BIN_DIR) + "/kvreg";
    const std::filesystem::path store = folder / "HKEY_CURRENT_USER.kvreg";
    const auto imported = testing::runCommand(quoted(kvreg) + " --file " + quoted(store.string()) +
                                              " import " + quoted(file.string()) + " 2>&1");
    ASSERT_EQ(imported.status, 0) << imported.text;
    const std::filesystem::path again = folder / "again.reg";
    const auto reexported =
        testing::runCommand(quoted(kvreg) + " --file " + quoted(store.string()) +
                            " export 'Software\\Dravenholt Software\\Korvane 2\\Settings' " +
                            quoted(again.string()) + " 2>&1");
    ASSERT_EQ(reexported.status, 0) << reexported.text;
    EXPECT_EQ(fileText(again), exported);
}

}  // namespace
}  // namespace korvane::test
