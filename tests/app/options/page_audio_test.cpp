// The audio page's button that opens the desktop's volume control: it starts the first of the
// usual volume controls that is installed, with nothing of the telephone's but /dev/null as
// its standard three, and when none is, it says so in the dialog's language, naming the
// programs it tried and the one to install.
#include "app/options/page_audio.h"

#include <QComboBox>
#include <QPushButton>
#include <filesystem>

#include "tests/app/options/options_fixture.h"
#include "tests/support/descriptor_report.h"
#include "tests/support/scoped_environment.h"

namespace korvane::test {
namespace {

class VolumeControlTest : public OptionsTest {
  protected:
    // A folder of programs that stands for the whole search path.
    std::filesystem::path programs() {
        const std::filesystem::path folder = home.folder.path() / "programs";
        std::filesystem::create_directories(folder);
        environment.set("PATH", folder.string());
        return folder;
    }
    // Clicks the button on the audio page as a user does; returns the message it showed, or
    // an empty text.
    QString clickVolumeControl() {
        showPage("TSAudio");
        auto* button = control<QPushButton>("BtnSoundcardRunWindowsMixer");
        EXPECT_TRUE(button != nullptr && button->isVisible() && button->isEnabled());
        if (button == nullptr) {
            return {};
        }
        ModalAnswer answer(QMessageBox::Ok);
        QTest::mouseClick(button, Qt::LeftButton);
        return answer.Seen() ? answer.Text() : QString();
    }

    testing::ScopedEnvironment environment;
};

TEST_F(VolumeControlTest, WithoutAVolumeControlTheUserLearnsWhichProgramToInstall) {
    start();
    programs();
    struct Case {
        const char* language;
        const char* says;
    };
    for (const Case c : {Case{"Default", "Die Wiedergabesteuerung kann nicht geöffnet werden"},
                         Case{"English", "The volume control cannot be opened"}}) {
        SCOPED_TRACE(c.language);
        localize.SetLanguage(c.language);
        open();
        const QString message = clickVolumeControl();
        EXPECT_TRUE(message.startsWith(c.says)) << message.toStdString();
        for (const char* program : {"pavucontrol", "gnome-control-center", "kmix"}) {
            EXPECT_TRUE(message.contains(program)) << message.toStdString();
        }
        EXPECT_TRUE(dialog->isVisible());
        clickCancel();
    }
    localize.SetLanguage("Default");
}

TEST_F(VolumeControlTest, AnInstalledVolumeControlIsStartedWithoutAWord) {
    start();
    const std::filesystem::path folder = programs();
    const std::filesystem::path started = home.folder.path() / "started.txt";
    const std::filesystem::path program = folder / "gnome-control-center";
    home.folder.write("programs/gnome-control-center",
                      "#!/bin/sh\necho \"$@\" > '" + started.string() + ".part'\n/bin/mv '" +
                          started.string() + ".part' '" + started.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    open();
    EXPECT_EQ(clickVolumeControl(), QString());
    EXPECT_TRUE(pump([&] { return std::filesystem::exists(started); }, 30000));
    EXPECT_EQ(testing::TempFolder::read(started.string()), "sound\n");
    clickCancel();
}

// The volume control may stay open long after the telephone ended: it must not keep the
// telephone's connection to the CAPI server, a pipe or its terminal.
TEST_F(VolumeControlTest, TheVolumeControlGetsNoDescriptorOfTheTelephones) {
    start();
    const testing::InheritablePipe leftOpen;
    ASSERT_TRUE(leftOpen.valid());
    const std::filesystem::path folder = programs();
    const std::filesystem::path report = home.folder.path() / "descriptors";
    const std::filesystem::path program = folder / "pavucontrol";
    home.folder.write(
        "programs/pavucontrol",
        "#!/bin/sh\nexec '" + testing::descriptorReportProgram() + "' '" + report.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    open();
    EXPECT_EQ(clickVolumeControl(), QString());
    const auto seen = testing::reportedDescriptors(report);
    ASSERT_TRUE(seen) << "the volume control reported what it was given";
    EXPECT_TRUE(seen->onlyNullStandardDescriptors()) << seen->describe();
    clickCancel();
}

// The system's default device stands in both device lists under its own name, never under
// the name of the device it stands for: no list names one device twice.
TEST_F(VolumeControlTest, TheDeviceListsNameTheDefaultDeviceAsSuch) {
    environment.set("KORVANE_SOUND", "virtual");
    start();
    struct Case {
        const char* language;
        const char* defaultDevice;
    };
    for (const Case c : {Case{"Default", "Standardger\u00e4t des Systems"},
                         Case{"English", "The system's default device"}}) {
        SCOPED_TRACE(c.language);
        localize.SetLanguage(c.language);
        open();
        showPage("TSAudio");
        for (const char* name : {"CBAudioDevicePlay", "CBAudioDeviceRec"}) {
            SCOPED_TRACE(name);
            auto* list = control<QComboBox>(name);
            ASSERT_GE(list->count(), 2);
            EXPECT_EQ(list->itemData(0).toInt(), -1);
            EXPECT_EQ(list->itemText(0), QString::fromUtf8(c.defaultDevice));
            QStringList names;
            for (int i = 0; i < list->count(); ++i) {
                EXPECT_FALSE(names.contains(list->itemText(i)))
                    << list->itemText(i).toStdString() << " stands twice";
                names << list->itemText(i);
            }
        }
        SaveScreenshot(*dialog, std::string("options-sound-devices-") + c.language);
        clickCancel();
    }
    localize.SetLanguage("Default");
}

}  // namespace
}  // namespace korvane::test
