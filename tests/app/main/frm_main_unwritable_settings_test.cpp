// The telephone window when its settings folder cannot be written (read-only, also to root):
// the answering machine's item and the tape button pressed during a call switch at once and
// keep the call and the window's marks; each says once, in the window's language, that it
// was not saved; and the windows' end throws nothing out of a destructor and leaves one
// message for the program's last word.
#include <QAction>
#include <filesystem>
#include <optional>

#include "daemon/settings_values.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/permission_checks.h"

namespace korvane::test {
namespace {

namespace fs = std::filesystem;

class UnwritableSettingsTest : public MainWindowTest {
  protected:
    ~UnwritableSettingsTest() override { settingsWritable(); }

    // Starts the telephone with the machine off; what the form would show goes to `shown`.
    void startCounting() {
        start([](TEZRegistry& store) { store.WriteValue("StartupVoiceboxOn", Variant(false)); });
        hidden->ShowError = [this](const QString& caption, const QString& text) {
            shown.push_back(caption + ": " + text);
        };
    }
    // The settings folder refuses every write from now on: read-only, and this thread gives
    // up the rights that let root write past a folder's mode.
    void settingsReadOnly() {
        fs::permissions(home.configFolder(), fs::perms::owner_read | fs::perms::owner_exec);
        checks.emplace();
    }
    void settingsWritable() {
        checks.reset();
        std::error_code ignored;
        fs::permissions(home.configFolder(), fs::perms::owner_all, ignored);
    }
    bool recording() const { return daemon->Engine().IsRecording(window->GetActiveLineEntry()); }
    // What the form showed, one line each, for a failure's message.
    std::string shownText() const { return shown.join("\n").toStdString(); }

    std::optional<testing::PermissionChecks> checks;
    QStringList shown;
};

TEST_F(UnwritableSettingsTest, SwitchesPressedDuringACallTakeEffectAndSayTheyWereNotSaved) {
    startCounting();
    dialAndWait("100");
    settingsReadOnly();

    // Ctrl+F10, the telephone window's item: the machine is on and the window shows it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F10, Qt::ControlModifier);
    EXPECT_TRUE(daemon->VoiceBoxEnabled());
    ASSERT_TRUE(pump([&] { return window->LabABAktiv->isVisibleTo(window); }));
    EXPECT_TRUE(window->miABOnOff->isChecked());
    ASSERT_EQ(shown.size(), 1) << shownText();
    EXPECT_TRUE(
        shown[0].startsWith("Settings: Der Anrufbeantworter ist jetzt eingeschaltet, das "
                            "konnte aber nicht für den nächsten Start gespeichert werden"))
        << shownText();
    EXPECT_TRUE(shown[0].contains("Bitte machen Sie den Ordner \"" +
                                  QString::fromStdString(home.configFolder().string()) +
                                  "\" beschreibbar"))
        << shownText();

    // The tape button records the call at once; the window says, in English now, that the
    // switch was not kept.
    localize.SetLanguage("English");
    click("BtnTapeDisabled");
    EXPECT_TRUE(recording());
    EXPECT_TRUE(window->BtnTapeEnabled->isVisibleTo(window));
    ASSERT_EQ(shown.size(), 2) << shownText();
    EXPECT_TRUE(shown[1].startsWith(
        "Settings: Recording is switched on, but this could not be saved for the next start"))
        << shownText();

    // The call went on through both, on the line and in the network.
    EXPECT_EQ(state(), kLineConnected);
    EXPECT_TRUE(simSays("call 1 ", "state=active")) << sim.command("status").front();
    EXPECT_FALSE(daemon->SavedEverything());

    // Once the folder takes writes again, the end keeps the machine's switch for the next
    // start: it was on in memory all along.
    settingsWritable();
    hidden.reset();
    EXPECT_TRUE(daemon->SavedEverything());
    EXPECT_TRUE(ReadSettingBool(daemon->SettingsStore(), "StartupVoiceboxOn", false));
}

TEST_F(UnwritableSettingsTest, TheWindowsEndWithoutThrowingAndTheFailureIsKeptForTheLastWord) {
    startCounting();
    // A window's place that differs from the stored one, so that the end has to write it.
    window->move(window->x() + 17, window->y() + 11);
    settingsReadOnly();
    hidden.reset();  // the windows and the daemon's stop: none throws
    EXPECT_TRUE(shown.isEmpty()) << "the end showed: " << shownText();
    EXPECT_FALSE(daemon->SavedEverything());
    // The first failure of the end (the settings' save, or the windows' places after it).
    // In the user's language from end to end: the settings file and why, not the store's
    // English "Registry-Fehler: 5 (Access is denied.)".
    const std::string settingsFile = (home.configFolder() / "HKEY_CURRENT_USER.kvreg").string();
    EXPECT_NE(daemon->SettingsFailureAtEnd().find(
                  " konnten nicht gespeichert werden: Korvane darf die Einstellungsdatei \"" +
                  settingsFile + "\" nicht benutzen (Zugriff verweigert)."),
              std::string::npos)
        << daemon->SettingsFailureAtEnd();
    EXPECT_EQ(daemon->SettingsFailureAtEnd().find("Access"), std::string::npos);
}

}  // namespace
}  // namespace korvane::test
