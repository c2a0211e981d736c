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
#include "tests/app/options/options_fixture.h"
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

// Without a program for a document xdg-open ends with status 3: the user learns which
// document could not be opened and which kind of program to install for it, in the
// program's language; a browser is asked for only for a page.
TEST_F(OnlineMenuTest, ADocumentNoProgramOpensNamesItAndTheKindOfProgramMissing) {
    std::ofstream(bin.path() / "xdg-open", std::ios::trunc)
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (bin.path() / "opened").string()
        << "'\nexit 3\n";
    StartDebug();
    start();
    struct Case {
        const char* item;
        const char* language;
        const char* file;  // the end of the document's path
        const char* says;
    };
    const Case cases[] = {
        {"miBugreport", "Default", "bugreport.rtf",
         "kann nicht ge\u00f6ffnet werden: Kein installiertes Programm \u00f6ffnet "
         "RTF-Dokumente (xdg-open endete mit dem Status 3). Bitte installieren Sie eine "
         "Textverarbeitung"},
        {"miBugreport", "English", "bugreport.rtf",
         "cannot be opened: no installed program opens RTF documents (xdg-open ended with "
         "status 3). Please install a word processor"},
        {"miSpeechQualityInformation", "Default", "sprachqualitaet.html",
         "Kein installiertes Programm zeigt HTML-Seiten an (xdg-open endete mit dem Status 3). "
         "Bitte installieren Sie einen Webbrowser"},
        {"miOpenDebugTxt", "Default", ".txt",
         "Kein installiertes Programm zeigt Textdateien an (xdg-open endete mit dem Status 3). "
         "Bitte installieren Sie einen Texteditor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.language);
        localize.SetLanguage(c.language);
        ModalAnswer answer(QMessageBox::Ok);
        const std::string opened = open(c.item);
        ASSERT_TRUE(opened.ends_with(c.file)) << opened;
        ASSERT_TRUE(pump([&] { return answer.Seen(); })) << "no message";
        const QString text = answer.Text();
        EXPECT_TRUE(text.contains(QString::fromStdString("\"" + opened + "\"")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        if (std::string(c.file) != "sprachqualitaet.html") {
            EXPECT_FALSE(text.contains("browser", Qt::CaseInsensitive)) << text.toStdString();
        }
    }
    localize.SetLanguage("Default");
    StopDebug();
}

}  // namespace
}  // namespace korvane::test
