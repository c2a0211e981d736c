// The folder dialog: the chosen folder, a cancel, and a choice that is no folder. A timer
// answers the modal dialog as a user would.
#include "controls/open_directory_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

// Answers the next modal folder dialog with `answer` once it is up.
void answerDialog(std::function<void(QFileDialog&)> answer) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(*dialog);
        }
    });
    poll->start(10);
}

TEST(OpenDirectoryDialog, TheChosenFolderBecomesDirectoryName) {
    testing::TempFolder folder;
    const std::string chosen = folder.file("Aufnahmen");
    std::filesystem::create_directories(chosen);
    TOpenDirectoryDialog dialog;
    answerDialog([&](QFileDialog& d) {
        EXPECT_EQ(d.fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(d.testOption(QFileDialog::ShowDirsOnly));
        d.setDirectory(QString::fromStdString(folder.path().string()));
        d.selectFile(QString::fromStdString(chosen));
        static_cast<QDialog&>(d).done(QDialog::Accepted);
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.DirectoryName, chosen);
}

TEST(OpenDirectoryDialog, CancelOrAChoiceThatIsNoFolderKeepsDirectoryName) {
    testing::TempFolder folder;
    TOpenDirectoryDialog dialog;
    dialog.DirectoryName = "/var/lib/korvane";
    answerDialog([](QFileDialog& d) { d.reject(); });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.DirectoryName, "/var/lib/korvane");

    const std::string file = folder.write("not-a-folder.txt", "x");
    answerDialog([&](QFileDialog& d) {
        d.selectFile(QString::fromStdString(file));
        static_cast<QDialog&>(d).done(QDialog::Accepted);
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.DirectoryName, "/var/lib/korvane");
}

}  // namespace
}  // namespace korvane
