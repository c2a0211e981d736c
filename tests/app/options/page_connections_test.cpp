// The network sheet of the external connections: shown only while the remote control is
// switched on, and saying below the listen port, in the dialog's language, that another
// user's program holds it, as the start said; a free port typed there, or the server switched
// off, clears the note. Pictures: build/screenshots/app/options/remote-port-taken-*.png.
#include "app/options/page_connections.h"

#include <QLabel>
#include <QTabBar>
#include <filesystem>

#include "tests/app/options/options_fixture.h"
#include "tests/daemon/links/link_test_support.h"
#include "tests/support/udp_port_of_another_user.h"

namespace korvane::test {
namespace {

class RemotePortTest : public OptionsTest {
  protected:
    // The network sheet, reached by a click on its tab; false when its tab is hidden.
    bool showNetworkSheet() {
        showPage("TSConnections");
        auto* tabs = control<QTabWidget>("PageControlExtCon");
        const int index = tabs->indexOf(control<QWidget>("TSExtConRemoteUDP"));
        if (!tabs->isTabVisible(index)) {
            return false;
        }
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(index).center());
        return tabs->currentIndex() == index;
    }
    void screenshot(const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(KORVANE_SCREENSHOT_DIR) / "options";
        std::filesystem::create_directories(folder);
        QApplication::processEvents();
        const std::string file = (folder / (name + ".png")).string();
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(file), "PNG")) << file;
    }
};

TEST_F(RemotePortTest, TheSheetIsHiddenWhileTheRemoteControlIsOff) {
    start();
    open();
    EXPECT_FALSE(showNetworkSheet());
    clickCancel();
}

TEST_F(RemotePortTest, TheSheetSaysThatAnotherUserHoldsTheListenPort) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's socket needs root";
    }
    const uid_t uid = testing::detail::unusedUserId();
    const testing::UdpPortOfAnotherUser holder(uid);
    ASSERT_TRUE(holder.holds());
    start([&](TEZRegistry& store) {
        store.WriteValue("Remote\\EnableServer", Variant(true));
        store.WriteValue("Remote\\ListenPort", Variant(static_cast<std::int32_t>(holder.port())));
    });
    const QString port = QString::number(holder.port());
    const QString id = QString::number(uid);
    struct Case {
        const char* language;
        QString says;
    };
    const Case cases[] = {
        {"Default", "Der UDP-Port " + port +
                        " kann nicht geöffnet werden: ein Programm der Benutzer-ID " + id +
                        " belegt ihn."},
        {"English",
         "UDP port " + port + " cannot be opened: a program of user id " + id + " holds it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        localize.SetLanguage(c.language);
        open();
        ASSERT_TRUE(showNetworkSheet()) << "the remote control is on: its sheet is shown";
        auto* note = control<QLabel>("LabRemotePortTaken");
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().startsWith(c.says)) << note->text().toStdString();
        screenshot(std::string("remote-port-taken-") + (c.language[0] == 'D' ? "de" : "en"));
        // A port that is free clears the note, the taken one brings it back.
        auto* spin = control<QAbstractSpinBox>("SERemoteListenPort");
        typeInto(spin, QString::number(testing::freeUdpPort()));
        EXPECT_FALSE(note->isVisible());
        typeInto(spin, port);
        EXPECT_TRUE(note->isVisible());
        clickBox("CBRemoteServerEnable");
        EXPECT_FALSE(note->isVisible()) << "no server, no port to open";
        clickCancel();
    }
    localize.SetLanguage("Default");
}

}  // namespace
}  // namespace korvane::test
