// The help menu's outside links: each web page item opens its page with the language code
// of the program's language, and the trace file item shows only while the trace is written.
// A stand-in xdg-open early on PATH records the argument it was started with.
#include <QAction>
#include <QMenu>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/trace.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

class OnlineMenuTest : public MainWindowTest {
  protected:
    OnlineMenuTest() {
        const std::filesystem::path opener = bin.path() / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '"
                              << (bin.path() / "opened").string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (bin.path().string() + ":" + (path ? path : "")).c_str(), 1);
    }
    // Triggers the item and waits until the stand-in has written what it was given.
    std::string open(const char* item) {
        QAction* action = window->findChild<QAction*>(item);
        if (action == nullptr) {
            return std::string("no item ") + item;
        }
        std::filesystem::remove(bin.path() / "opened");
        action->trigger();
        std::string line;
        pump([&] {
            std::ifstream in(bin.path() / "opened");
            return static_cast<bool>(std::getline(in, line));
        });
        return line;
    }
    // An http(s) address whose path is "/online/<language>/<page>".
    static bool isPage(const std::string& url, const std::string& language,
                       const std::string& page) {
        const std::string path = "/online/" + language + "/" + page;
        return url.rfind("http", 0) == 0 && url.size() > path.size() &&
               url.compare(url.size() - path.size(), path.size(), path) == 0 &&
               url.find("/online/", url.find("://") + 3) == url.size() - path.size();
    }
    testing::TempFolder bin;
};

TEST_F(OnlineMenuTest, EachPageOpensInTheProgramsLanguage) {
    start();
    EXPECT_FALSE(window->findChild<QAction*>("miOpenDebugTxt")->isVisible());  // no trace
    const struct {
        const char* item;
        const char* page;
    } pages[] = {
        {"miOnlineKorvaneHomepage", "homepage.htm"}, {"miOnlineCallcenter", "callcenter.htm"},
        {"miOnlineEiconDIVA", "eicondivact.htm"},    {"miOnlineReferences", "references.htm"},
        {"miOnlineProgInfos", "proginfo.htm"},       {"miOnlineNeuigkeiten", "news.htm"},
        {"miOnlineSupport", "support.htm"},
    };
    for (const auto& p : pages) {
        EXPECT_TRUE(isPage(open(p.item), "de", p.page)) << p.item;
    }
    localize.SetLanguage("English");
    EXPECT_EQ(window->findChild<QMenu*>("miKorvaneOnline")->title(), "Korvane Online");
    EXPECT_EQ(window->findChild<QAction*>("miOnlineNeuigkeiten")->text(), "News");
    EXPECT_TRUE(isPage(open("miOnlineSupport"), "en", "support.htm"));
    localize.SetLanguage("Default");
    EXPECT_TRUE(isPage(open("miOnlineSupport"), "de", "support.htm"));
}

TEST_F(OnlineMenuTest, TheTraceFileItemShowsOnlyWhileTheTraceIsWritten) {
    StartDebug();
    start();
    QAction* item = window->findChild<QAction*>("miOpenDebugTxt");
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(open("miOpenDebugTxt"), DebugFileName());
    StopDebug();
}

}  // namespace
}  // namespace korvane::test
