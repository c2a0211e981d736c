// What the options dialog checks before it applies, and what it lets through: a stored value
// out of its range on a control the user cannot edit does not block "OK"; a folder typed on
// the files page must be an absolute path and is made private to the user, in the letters
// the user typed; the log switches name the files the program writes; choosing a speech
// processor of an ISDN card switches the messages after the call on with the set-up's.
#include <sys/stat.h>
#include <unistd.h>

#include <QFontDatabase>
#include <QFontDialog>
#include <QListView>

#include "app/options/page_audio.h"
#include "app/options/page_communication.h"
#include "app/options/page_files.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/professional_options.h"
#include "daemon/settings_values.h"
#include "tests/app/options/options_fixture.h"

namespace korvane::test {
namespace {

// The working directory, changed for the test's life (a relative folder would be made in it).
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::filesystem::path& folder)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingDirectory() { std::filesystem::current_path(before_); }

  private:
    std::filesystem::path before_;
};

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The volume record of an ISDN card's speech processor, with the headset microphone's
// level (0..8) at `level`.
std::vector<std::uint8_t> divaVolumes(std::uint8_t level) {
    std::vector<std::uint8_t> record(13, 0);
    record[3] = level;
    return record;
}

TEST_F(OptionsTest, AStoredValueOutOfRangeThatTheUserCannotEditDoesNotBlockOk) {
    struct Case {
        std::function<void(TEZRegistry&)> store;  // the value out of range
        std::function<bool(TEZRegistry&)> kept;   // it is stored as it was
        const char* sheet;
        const char* spin;
        const char* enabler;  // the box that makes the control editable, if any
        const char* caption;
    };
    const Case cases[] = {
        // The pause with the melody played once: disabled.
        {[](TEZRegistry& s) { s.WriteValue("Audio\\RingInPCSpkPause", Variant(9000)); },
         [](TEZRegistry& s) { return ReadSettingInt(s, "Audio\\RingInPCSpkPause", 0) == 9000; },
         "TSRingIn", "SERingInPCSpeakerPause", "CBRingInPCSpeakerLoop", "Pause"},
        // The number length without a private exchange: disabled.
        {[](TEZRegistry& s) { s.WriteValue("Location\\NsExternLength", Variant(25)); },
         [](TEZRegistry& s) { return ReadSettingInt(s, "Location\\NsExternLength", 0) == 25; },
         "TSTelefon", "SENsExternalLen", "CBNebenstelleUse",
         "Länge der Rufnummern, die ein Amt benötigen"},
        // A level of the card's speech processor, whose sub-page the sound card hides.
        {[](TEZRegistry& s) { s.WriteBinary("Audio\\EiconDivaEx_Volume", divaVolumes(20)); },
         [](TEZRegistry& s) {
             std::vector<std::uint8_t> record(13);
             s.ReadBinary("Audio\\EiconDivaEx_Volume", record);
             return record[3] == 20;
         },
         "TSAudio", "SEEiconVol_HeadsetMicLevel", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        dialog.reset();  // it goes before the window it belongs to
        restart([&](TEZRegistry& s) {
            s.WriteValue("Audio\\RingInPCSpkLoop", Variant(false));
            s.WriteValue("Location\\Nebenstelle", Variant(false));
            c.store(s);
        });
        open();
        showPage("TSISDN");
        clickBox("CBCLIR");
        showPage(c.sheet);
        auto* spin = control<TRangeSpinEdit>(c.spin);
        ASSERT_NE(spin, nullptr);
        ASSERT_FALSE(spin->ValueInRange()) << c.spin;
        ASSERT_TRUE(!spin->isEnabled() || !spin->isVisibleTo(dialog.get())) << c.spin;
        {
            ModalAnswer answer(QMessageBox::Ok);
            QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);
            EXPECT_FALSE(answer.Seen()) << c.spin << ": " << answer.Text().toStdString();
            EXPECT_FALSE(dialog->isVisible()) << c.spin << " blocked OK";
        }
        EXPECT_TRUE(daemon->Telephony().Clir()) << c.spin;
        // The stored value is kept as it was.
        EXPECT_TRUE(c.kept(daemon->SettingsStore())) << c.spin;
        if (c.enabler == nullptr) {
            continue;
        }
        // Made editable, the value is checked and named.
        open();
        showPage(c.sheet);
        clickBox(c.enabler);
        ASSERT_TRUE(control(c.spin)->isEnabled()) << c.spin;
        ModalAnswer refusal(QMessageBox::Ok);
        QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);
        EXPECT_TRUE(refusal.Seen()) << c.spin;
        EXPECT_TRUE(refusal.Text().contains(QString("\"%1\"").arg(c.caption)))
            << refusal.Text().toStdString();
        EXPECT_TRUE(dialog->isVisible());
        clickCancel();
    }
}

TEST_F(OptionsTest, AFolderTypedMustBeAbsoluteAndIsMadePrivateInTheLettersTyped) {
    start();
    const std::filesystem::path base = home.folder.path() / "ordner";
    std::filesystem::create_directories(base / "start");
    const WorkingDirectory workingDirectory(base / "start");
    struct Case {
        const char* edit;
        std::string* setting;
    };
    const Case cases[] = {{"EditMessageDir", &daemon->MessageDir},
                          {"EditDatabaseDir", &daemon->DatabaseDir}};
    for (const Case& c : cases) {
        const std::string before = *c.setting;
        // A relative folder is refused, made nowhere and stored nowhere.
        open();
        showPage("TSAb");
        typeInto(control(c.edit), "aufnahmen");
        ModalAnswer refusal(QMessageBox::Ok);
        QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);
        EXPECT_TRUE(refusal.Seen()) << c.edit;
        EXPECT_TRUE(refusal.Text().contains("\"aufnahmen\"")) << refusal.Text().toStdString();
        EXPECT_TRUE(refusal.Text().contains("\"/\"")) << refusal.Text().toStdString();
        EXPECT_TRUE(dialog->isVisible()) << c.edit;
        EXPECT_FALSE(std::filesystem::exists(base / "start" / "aufnahmen")) << c.edit;
        EXPECT_EQ(*c.setting, before) << c.edit;
        clickCancel();
        // New folders, with and without umlauts, are made with their parents, private to the
        // user, under the name the user typed.
        for (const char* name : {"neu/aufnahmen", "Gespräche/Müller"}) {
            const std::filesystem::path wanted = base / c.edit / name;  // UTF-8, as typed
            open();
            showPage("TSAb");
            QWidget* edit = control(c.edit);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            typeText(edit, QString::fromStdString(wanted.string()));
            ASSERT_TRUE(clickOk()) << c.edit << " " << name;
            ASSERT_TRUE(std::filesystem::is_directory(wanted)) << wanted;
            for (std::filesystem::path part = wanted; part != base; part = part.parent_path()) {
                EXPECT_EQ(modeOf(part), 0700u) << part;
            }
            EXPECT_EQ(*c.setting, wanted.string()) << c.edit;
            open();
            showPage("TSAb");
            EXPECT_EQ(control<QLineEdit>(c.edit)->text(), QString::fromStdString(wanted.string()));
            clickCancel();
        }
    }
}

TEST_F(OptionsTest, TheLogSwitchesNameTheFilesTheProgramWrites) {
    start();
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        open();
        showPage("TSAb");
        EXPECT_TRUE(control<QCheckBox>("CBSaveJournalToDisk")->text().contains(kJournalLogName))
            << language;
        EXPECT_TRUE(control<QCheckBox>("CBSaveErrorsToDisk")->text().contains(kErrorLogName))
            << language;
        clickCancel();
    }
    localize.SetLanguage("Default");
    // The file the switch names is the one that an error goes to.
    open();
    showPage("TSAb");
    clickBox("CBSaveErrorsToDisk");
    ASSERT_TRUE(clickOk());
    const QString caption = LocalizedText(localize, 45164);
    const QString named = caption.section('\'', 1, 1);
    daemon->Options().WriteErrorLine("a test error", EncodeDateTime(2024, 3, 11, 9, 14));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(daemon->Options().LogFolder) /
                                        named.toStdString()))
        << named.toStdString() << " is not in " << daemon->Options().LogFolder;
}

TEST_F(OptionsTest, TheFontDialogOffersScalableFontsOnly) {
    start();
    open();
    showPage("TSAllgemein");
    bool offered = false;
    ModalAnswer look(
        [&](QWidget* modal) {
            auto* fonts = qobject_cast<QFontDialog*>(modal);
            ASSERT_NE(fonts, nullptr);
            offered = true;
            EXPECT_TRUE(fonts->testOption(QFontDialog::ScalableFonts));
            EXPECT_FALSE(fonts->testOption(QFontDialog::NonScalableFonts));
            // Every family in its list scales.
            for (QListView* view : fonts->findChildren<QListView*>()) {
                for (int row = 0; row < view->model()->rowCount(); ++row) {
                    const QString family = view->model()->index(row, 0).data().toString();
                    if (QFontDatabase::families().contains(family)) {
                        EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(family))
                            << family.toStdString();
                    }
                }
            }
            fonts->reject();
        },
        [](QWidget* modal) { return qobject_cast<QFontDialog*>(modal) != nullptr; });
    QTest::mouseClick(control<QPushButton>("BtnTextFont"), Qt::LeftButton);
    EXPECT_TRUE(offered);
    clickCancel();
}

const char* const kBerkomNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
device = berkom
)";

class OptionsOnAnIsdnCardTest : public MainWindowTest {
  protected:
    OptionsOnAnIsdnCardTest() : MainWindowTest(kBerkomNetwork) {}
};

TEST_F(OptionsOnAnIsdnCardTest, ChoosingASpeechProcessorOfTheCardEnablesTheMessagesAfterTheCall) {
    start([](TEZRegistry& s) {
        s.WriteValue("EarlyB3Connect", Variant(false));
        s.WriteValue("LateDisconnect", Variant(false));
    });
    TOptionsContext context{*daemon, localize, window, {}};
    TfrmOptionen dialog(context, hidden->ThemeManager(), window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCheckBox* setUp = dialog.PageCommunication->CBCommEarlyB3Connect;
    QCheckBox* after = dialog.PageCommunication->CBCommEarlyB3LateDisconnect;
    ASSERT_FALSE(setUp->isChecked());
    ASSERT_FALSE(after->isEnabled());
    // The processor is chosen with the keys, as a user does.
    dialog.ShowPage(dialog.PageAudio);
    QComboBox* processors = dialog.PageAudio->CBAudioDeviceSelect;
    processors->setFocus();
    ASSERT_GE(processors->count(), 2);
    // The last entry is one of the card's (a Telekom adapter on this controller).
    QTest::keyClick(processors, Qt::Key_End);
    ASSERT_EQ(processors->currentIndex(), processors->count() - 1);
    dialog.ShowPage(dialog.PageCommunication);
    EXPECT_TRUE(setUp->isChecked());
    EXPECT_TRUE(dialog.PageCommunication->CBCommAutoHoldInactiveConnection->isChecked());
    EXPECT_TRUE(after->isEnabled()) << "\"Mitteilungen nach Gesprächsende\" stays disabled";
    // and it can be ticked.
    QTest::mouseClick(after, Qt::LeftButton, {}, QPoint(after->height() / 2, after->height() / 2));
    EXPECT_TRUE(after->isChecked());
    dialog.reject();
}

}  // namespace
}  // namespace korvane::test
