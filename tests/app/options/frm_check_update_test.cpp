// The update check window against HTTP servers on this machine: python3's http.server serving
// a history file (newer, same and older versions, a text without version), no server at all,
// and a server that holds its answer while the window is closed. Each outcome shows its state
// with its texts; the offer of a newer version opens the download in the browser.
#include "app/options/frm_check_update.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

#include "app/web_links.h"
#include "controls/message_bridge.h"
#include "platform/base/thread_start.h"
#include "tests/app/main_window_fixture.h"
#include "tests/controls/http_test_server.h"
#include "tests/support/child_process.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

// python3 -m http.server on a port the kernel picks, serving a folder.
class PythonHttpServer {
  public:
    explicit PythonHttpServer(const std::filesystem::path& folder) {
        if (testing::runCommand("command -v python3").status != 0) {
            return;
        }
        // The server's log of each request goes to its standard error, which stays quiet.
        process_ = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "exec python3 -u -m http.server 0 --bind 127.0.0.1 "
                                     "--directory \"$0\" 2>/dev/null",
                                     folder.string()},
            std::vector<std::string>{});
        // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
        if (const auto line = process_->waitForLine("Serving HTTP", 10000)) {
            const auto at = line->find(" port ");
            if (at != std::string::npos) {
                port_ = std::stoi(line->substr(at + 6));
            }
        }
    }
    bool Running() const { return port_ > 0; }
    QString Url(const std::string& path) const {
        return QString::fromStdString("http://127.0.0.1:" + std::to_string(port_) + path);
    }

  private:
    std::unique_ptr<testing::ChildProcess> process_;
    int port_ = 0;
};

// A port on which nothing listens: taken from the kernel and given back.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

class CheckUpdateTest : public ::testing::Test {
  protected:
    CheckUpdateTest() { std::filesystem::create_directories(site.path() / "online" / "de"); }

    void serveHistory(const std::string& text) {
        std::ofstream(site.path() / "online" / "de" / "history.txt", std::ios::binary) << text;
    }
    std::unique_ptr<TfrmCheckUpdate> open(const QString& url, const std::string& installed,
                                          bool httpAvailable = true) {
        auto window = std::make_unique<TfrmCheckUpdate>(
            loop, localize, TfrmCheckUpdate::Settings{url, installed, httpAvailable});
        window->show();
        return window;
    }
    bool pump(const std::function<bool()>& done) { return pumpQtAndLoop(loop, done, 15000); }
    // Runs the check to its end: the state it reached.
    int checkAgainst(PythonHttpServer& server, const std::string& installed) {
        window = open(server.Url("/online/de/history.txt"), installed);
        pump([&] { return window->State() > TfrmCheckUpdate::csLoading; });
        return window->State();
    }
    static bool shows(QWidget* widget) { return widget->isVisibleTo(widget->window()); }

    platform::MessageLoop loop;
    QtMessageBridge bridge{loop};
    TLocalize localize;
    testing::TempFolder site;
    std::unique_ptr<TfrmCheckUpdate> window;
};

TEST_F(CheckUpdateTest, ANewerVersionOnTheServerIsOfferedForDownload) {
    serveHistory("Korvane history\n>>>2.4.1<<<\n2.4.1: options dialog\n2.4.0: first\n");
    PythonHttpServer server(site.path());
    if (!server.Running()) {
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps installs it)";
    }
    EXPECT_EQ(checkAgainst(server, "2.4.0.17"), TfrmCheckUpdate::csNewerAvailable);
    EXPECT_TRUE(shows(window->LabKVVerNewAvailable));
    EXPECT_FALSE(shows(window->LabKVVerMostCurrent));
    EXPECT_TRUE(shows(window->LabSuccess));
    EXPECT_TRUE(shows(window->ImgSuccess));
    EXPECT_FALSE(shows(window->ImgError));
    EXPECT_TRUE(shows(window->PanelNewVersionAvailable));
    EXPECT_TRUE(shows(window->BtnDownload));
    EXPECT_EQ(window->LabServerVer->text(), "2.4.1");
    EXPECT_EQ(window->LabInstalledVer->text(), "Korvane 2.4.0.17");
    EXPECT_EQ(window->LabKVVerNewAvailable->text(),
              "Es ist eine aktuellere Version auf dem Korvane-Server verfügbar!");
    // The history with its line breaks made CR LF, as the memo shows it.
    EXPECT_EQ(window->HistoryText(),
              "Korvane history\r\n>>>2.4.1<<<\r\n2.4.1: options dialog\r\n2.4.0: first\r\n");
    EXPECT_TRUE(window->MemoHistory->toPlainText().contains("2.4.1: options dialog"));

    // The offer opens the download of the same server in the browser (a stand-in xdg-open).
    testing::TempFolder bin;
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (bin.path() / "opened").string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
    SetOnlineServer(server.Url(""));
    SetOnlineLanguage(false);  // German, whatever a test before left
    QTest::mouseClick(window->BtnDownload, Qt::LeftButton);
    std::string opened;
    pump([&] {
        std::ifstream in(bin / "opened");
        return static_cast<bool>(std::getline(in, opened));
    });
    ::setenv("PATH", path.c_str(), 1);
    SetOnlineServer(QString());
    EXPECT_EQ(opened, server.Url("/online/de/korvane21.zip").toStdString());
    EXPECT_TRUE(window->isVisible());  // the window stays open
}

TEST_F(CheckUpdateTest, TheSameOrAnOlderVersionSaysTheInstalledOneIsCurrent) {
    serveHistory(">>>2.4.1<<<\r\n");
    PythonHttpServer server(site.path());
    if (!server.Running()) {
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps installs it)";
    }
    for (const char* installed : {"2.4.1.3", "2.4.1", "2.5.0.1", "10.0"}) {
        EXPECT_EQ(checkAgainst(server, installed), TfrmCheckUpdate::csMostCurrent) << installed;
        EXPECT_TRUE(shows(window->LabKVVerMostCurrent)) << installed;
        EXPECT_FALSE(shows(window->PanelNewVersionAvailable)) << installed;
        EXPECT_TRUE(shows(window->PanelVersion)) << installed;
    }
    // 1.0.4095 is older than 1.1.0, though a packed value would make them equal.
    serveHistory(">>>1.1.0<<<");
    EXPECT_EQ(checkAgainst(server, "1.0.4095"), TfrmCheckUpdate::csNewerAvailable);
}

TEST_F(CheckUpdateTest, AHistoryWithoutVersionIsInvalidData) {
    PythonHttpServer server(site.path());
    if (!server.Running()) {
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps installs it)";
    }
    for (const char* text : {"no version here\n", "<<<2.4.1>>>", "before >>><<< after"}) {
        serveHistory(text);
        EXPECT_EQ(checkAgainst(server, "2.4.0"), TfrmCheckUpdate::csInvalidData) << text;
        EXPECT_TRUE(shows(window->LabDownloadError)) << text;
        EXPECT_TRUE(shows(window->ImgError)) << text;
        EXPECT_FALSE(shows(window->PanelVersion)) << text;
    }
    // A missing history (404) is a failure of the request, not a text.
    std::filesystem::remove(site.path() / "online" / "de" / "history.txt");
    EXPECT_EQ(checkAgainst(server, "2.4.0"), TfrmCheckUpdate::csHttpError);
}

// A history far larger than any history can be (2 MB; the window reads up to 1 MB) is neither
// read nor shown: the check fails and the window says why. Nothing of a text of any size
// holds up the window's thread, which carries the voice of the calls.
TEST_F(CheckUpdateTest, AnAnswerLongerThanAHistoryCanBeIsRefusedAndTheWindowSaysSo) {
    std::string history = ">>>9.9.9<<<\n";
    while (history.size() < 2 * 1024 * 1024) {
        history += "9.9.9: a line of a history that goes on and on and on\n";
    }
    serveHistory(history);
    PythonHttpServer server(site.path());
    if (!server.Running()) {
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps installs it)";
    }
    EXPECT_EQ(checkAgainst(server, "2.4.0"), TfrmCheckUpdate::csHttpError);
    EXPECT_TRUE(shows(window->LabError));
    EXPECT_TRUE(shows(window->LabTooLarge));
    EXPECT_TRUE(shows(window->ImgError));
    EXPECT_FALSE(shows(window->PanelVersion));
    EXPECT_EQ(window->LabTooLarge->text(),
              "Die Antwort des Servers ist größer als 1 MB und wurde nicht gelesen (die "
              "Änderungshistorie ist viel kleiner). Bitte prüfen Sie die Adresse des Servers "
              "oder besuchen Sie die Korvane-Homepage.");
    EXPECT_TRUE(window->HistoryText().empty());
    EXPECT_TRUE(window->MemoHistory->toPlainText().isEmpty());

    // Another failure says nothing of the size.
    window = open(QString("http://127.0.0.1:%1/online/de/history.txt").arg(closedPort()), "2.4.0");
    ASSERT_TRUE(pump([&] { return window->State() > TfrmCheckUpdate::csLoading; }));
    EXPECT_EQ(window->State(), TfrmCheckUpdate::csHttpError);
    EXPECT_FALSE(shows(window->LabTooLarge));
}

// Without a thread for the request (the system has none left) the check fails as a request
// that fails, and the window closes.
TEST_F(CheckUpdateTest, WithoutAThreadForTheRequestTheCheckFailsAndTheWindowCloses) {
    {
        const platform::ThreadStartRefusal noThreads;
        window = open(QString("http://127.0.0.1:%1/history.txt").arg(closedPort()), "2.4.0");
        ASSERT_TRUE(pump([&] { return window->State() > TfrmCheckUpdate::csLoading; }));
    }
    EXPECT_EQ(window->State(), TfrmCheckUpdate::csHttpError);
    EXPECT_TRUE(shows(window->LabError));
    EXPECT_FALSE(shows(window->LabTooLarge));
    QTest::mouseClick(window->BtnClose, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CheckUpdateTest, NoServerIsAnHttpFailure) {
    window = open(QString("http://127.0.0.1:%1/online/de/history.txt").arg(closedPort()), "2.4.0");
    ASSERT_TRUE(pump([&] { return window->State() > TfrmCheckUpdate::csLoading; }));
    EXPECT_EQ(window->State(), TfrmCheckUpdate::csHttpError);
    EXPECT_TRUE(shows(window->LabError));
    EXPECT_EQ(window->LabError->text(), "Fehler beim Zugriff auf das Internet!");
    EXPECT_TRUE(shows(window->ImgError));
    EXPECT_FALSE(shows(window->AnimateDownload));
    QTest::mouseClick(window->BtnClose, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CheckUpdateTest, WithoutTheHttpLibraryTheWindowSaysSoAndAsksNothing) {
    window = open("http://127.0.0.1:1/online/de/history.txt", "2.4.0", false);
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        loop.waitAndProcess(1);
    }
    EXPECT_EQ(window->State(), TfrmCheckUpdate::csNoHttpLibrary);
    EXPECT_TRUE(shows(window->LabWininetUnavailable));
    EXPECT_FALSE(shows(window->LabReady));
}

TEST_F(CheckUpdateTest, ClosingDuringTheDownloadWaitsForTheRequestToEnd) {
    testing::HttpTestServer server;
    server.on("/online/de/history.txt",
              [](const testing::HttpTestRequest&, testing::HttpTestConnection& connection) {
                  connection.waitForGate();  // the answer comes only when the test says so
                  connection.respond(200, "OK", ">>>9.9<<<");
              });
    window = open(QString::fromStdString(server.url("/online/de/history.txt")), "2.4.0");
    ASSERT_TRUE(pump([&] { return window->State() == TfrmCheckUpdate::csLoading; }));
    EXPECT_TRUE(shows(window->LabDownload));
    EXPECT_TRUE(shows(window->AnimateDownload));
    QTest::mouseClick(window->BtnClose, Qt::LeftButton);  // refused while loading: aborts
    EXPECT_EQ(window->State(), TfrmCheckUpdate::csAborted);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(shows(window->LabAborted));
    EXPECT_EQ(window->LabAborted->text(), "Der Vorgang wurde abgebrochen. Bitte warten ...");
    window->close();  // a second close changes nothing while the request runs
    EXPECT_TRUE(window->isVisible());
    server.openGate();
    ASSERT_TRUE(pump([&] { return !window->isVisible(); }));
    EXPECT_EQ(window->State(), TfrmCheckUpdate::csReady);
}

// Pictures of each state in both languages: build/screenshots/app/options/update-*.png.
TEST_F(CheckUpdateTest, ScreenshotsOfEachState) {
    PythonHttpServer python(site.path());
    if (!python.Running()) {
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps installs it)";
    }
    testing::HttpTestServer held;
    held.on("/history.txt",
            [](const testing::HttpTestRequest&, testing::HttpTestConnection& connection) {
                connection.waitForGate();
                connection.respond(200, "OK", ">>>9.9<<<");
            });
    const std::filesystem::path folder = std::filesystem::path(KORVANE_SCREENSHOT_DIR) / "options";
    std::filesystem::create_directories(folder);
    std::vector<std::string> languages{kEnglishLanguageLine};
    localize.SetLanguageList(&languages);
    auto shot = [&](const std::string& name) {
        QApplication::processEvents();
        const std::string file = (folder / (name + ".png")).string();
        EXPECT_TRUE(window->grab().save(QString::fromStdString(file), "PNG")) << file;
    };
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        const std::string prefix = std::string("update-") + (language[0] == 'D' ? "de-" : "en-");
        window = open("http://127.0.0.1:1/x", "2.4.0", false);
        shot(prefix + "0-no-library");
        window = std::make_unique<TfrmCheckUpdate>(
            loop, localize, TfrmCheckUpdate::Settings{"http://127.0.0.1:1/x", "2.4.0", true});
        window->show();  // the request starts with the next turn of the loop
        shot(prefix + "1-ready");
        window = open(QString::fromStdString(held.url("/history.txt")), "2.4.0");
        ASSERT_TRUE(pump([&] { return window->State() == TfrmCheckUpdate::csLoading; }));
        shot(prefix + "2-loading");
        window->close();
        shot(prefix + "3-aborted");
        window.reset();
        window = open(QString("http://127.0.0.1:%1/x").arg(closedPort()), "2.4.0");
        ASSERT_TRUE(pump([&] { return window->State() == TfrmCheckUpdate::csHttpError; }));
        shot(prefix + "4-http-error");
        serveHistory(std::string(1100 * 1024, 'x'));
        checkAgainst(python, "2.4.0");
        shot(prefix + "4-too-large");
        serveHistory("Korvane\n");
        checkAgainst(python, "2.4.0");
        shot(prefix + "5-invalid-data");
        serveHistory(
            ">>>2.4.1<<<\n2.4.1 (2026-03-01)\n- the options dialog\n- the update check\n"
            "2.4.0 (2025-11-20)\n- the call planner\n");
        checkAgainst(python, "2.4.1.3");
        shot(prefix + "6-most-current");
        checkAgainst(python, "2.4.0.17");
        shot(prefix + "7-newer-available");
    }
    held.openGate();
}

TEST_F(CheckUpdateTest, TheWindowSpeaksTheProgramsLanguage) {
    std::vector<std::string> languages{kEnglishLanguageLine};
    localize.SetLanguageList(&languages);
    localize.SetLanguage("English");
    window = open("http://127.0.0.1:1/x", "2.4.0", false);
    EXPECT_EQ(window->windowTitle(), "Looking for a program update");
    EXPECT_EQ(window->BtnClose->text(), "Close");
    localize.SetLanguage("Default");
    EXPECT_EQ(window->windowTitle(), "Suche nach Programm-Update");
}

}  // namespace
}  // namespace korvane::test
