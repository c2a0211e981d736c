// The program's help: F1 on a window, the help menu's contents item, the clipboard dialog's
// Help button and the full-duplex question's Help button each open the page of their help
// context in the program's language; every context the windows use has its page in both
// languages; shutdown takes the help down. A stand-in xdg-open early on PATH records the
// arguments it was started with.
#include "app/help_wiring.h"

#include <QAction>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/frm_splash.h"
#include "app/main/frm_clipboard_number.h"
#include "app/options/frm_optionen.h"
#include "controls/help_log.h"
#include "controls/html_help.h"
#include "daemon/sound_handler.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/defunct_children.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

class HelpWiringTest : public MainWindowTest {
  protected:
    HelpWiringTest() {
        const std::filesystem::path opener = bin.path() / "xdg-open";
        // One line per start: the number of arguments, then each argument.
        std::ofstream(opener)
            << "#!/bin/sh\n{ printf '%s' \"$#\"; printf ' %s' \"$@\"; echo; } >> '"
            << (bin.path() / "opened").string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath = path != nullptr ? path : "";
        ::setenv("PATH", (bin.path().string() + ":" + oldPath).c_str(), 1);
        UnloadHtmlHelp();  // the viewer is looked up again, and finds the stand-in
        SetHelpMessageBox([this](const std::string& text) { errors.push_back(text); });
    }
    ~HelpWiringTest() override {
        SetHelpMessageBox({});
        UnloadHtmlHelp();
        ::setenv("PATH", oldPath.c_str(), 1);
    }
    // Runs `ask` and waits until the stand-in has written what it was given: "1 <page>".
    std::string opened(const std::function<void()>& ask) {
        std::filesystem::remove(bin.path() / "opened");
        ask();
        // The stand-in writes its line in parts: it is whole once its end has come.
        std::string text;
        pump([&] {
            std::ifstream in(bin.path() / "opened");
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return text.find('\n') != std::string::npos;
        });
        return text.substr(0, text.find('\n'));
    }
    // What the stand-in is given for a page of a language's help folder.
    std::string page(const char* language, const char* file) const {
        return "1 " + daemon->ProgramDir + "/help/" + language + "/" + file;
    }

    testing::TempFolder bin;
    std::string oldPath;
    std::vector<std::string> errors;
};

TEST_F(HelpWiringTest, EachHelpRequestOpensThePageOfItsContextInTheProgramsLanguage) {
    start();
    ASSERT_NE(ProgramHelp(), nullptr);
    EXPECT_TRUE(ProgramHelp()->HookInstalled());
    QAction* contents = window->findChild<QAction*>("miHelpContents");
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->text(), "&Inhalt");

    TfrmClipboardNumber clipboard(loop, localize, window);
    clipboard.show();
    struct Case {
        const char* language;
        const char* request;
        std::function<void()> ask;
        const char* page;
    };
    const Case cases[] = {
        {"Default", "F1 on the telephone window", [&] { QTest::keyClick(window, Qt::Key_F1); },
         "index.html"},
        {"Default", "help contents", [&] { contents->trigger(); }, "index.html"},
        {"Default", "the clipboard dialog's Help button",
         [&] { QTest::mouseClick(clipboard.BtnHelp, Qt::LeftButton); }, "clipboard.html"},
        {"Default", "F1 in the clipboard dialog's memo",
         [&] { QTest::keyClick(clipboard.MemoClipboard, Qt::Key_F1); }, "clipboard.html"},
        {"English", "help contents", [&] { contents->trigger(); }, "index.html"},
        {"English", "F1 in the clipboard dialog's memo",
         [&] { QTest::keyClick(clipboard.MemoClipboard, Qt::Key_F1); }, "clipboard.html"},
        {"Default", "F1 on the telephone window, German again",
         [&] { QTest::keyClick(window, Qt::Key_F1); }, "index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.request);
        localize.SetLanguage(c.language);
        EXPECT_EQ(opened(c.ask), page(c.language == std::string("English") ? "en" : "de", c.page));
    }
    EXPECT_EQ(clipboard.BtnHelp->text(), "Hilfe");
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
}

// xdg-open without a browser writes its complaint and ends with status 3: F1 then says in
// the window, in the program's language, that no program shows the page, and the viewer,
// once ended, is no defunct child of the telephone. The web pages of the help menu go the
// same way.
TEST_F(HelpWiringTest, AViewerThatFindsNoBrowserIsSaidInTheWindowAndReaped) {
    std::ofstream(bin.path() / "xdg-open")
        << "#!/bin/sh\necho 'xdg-open: no method available for opening' \"$1\" >&2\nexit 3\n";
    start();
    struct Case {
        const char* language;
        const char* request;
        std::function<void()> ask;
        const char* says;
    };
    const Case cases[] = {
        {"Default", "F1", [&] { QTest::keyClick(window, Qt::Key_F1); },
         "Die Seite kann nicht angezeigt werden"},
        {"English", "F1", [&] { QTest::keyClick(window, Qt::Key_F1); }, "The page cannot be shown"},
        {"Default", "the homepage item",
         [&] { window->findChild<QAction*>("miOnlineKorvaneHomepage")->trigger(); },
         "Die Seite kann nicht angezeigt werden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.request);
        localize.SetLanguage(c.language);
        errors.clear();
        c.ask();
        ASSERT_TRUE(pump([&] { return !errors.empty(); }));
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors.front().rfind(c.says, 0), 0u) << errors.front();
        // It names the viewer and its status.
        EXPECT_NE(errors.front().find("xdg-open"), std::string::npos) << errors.front();
        EXPECT_NE(errors.front().find(" 3)"), std::string::npos) << errors.front();
        EXPECT_EQ(testing::DefunctChildren(), 0);
    }
    localize.SetLanguage("Default");
}

TEST_F(HelpWiringTest, TheFullDuplexQuestionsHelpButtonOpensTheSoundPageAndAsksAgain) {
    start();
    if (daemon->SoundHandler() == nullptr) {
        GTEST_SKIP() << "the daemon started without a sound card";
    }
    int questions = 0;
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            QTimer::singleShot(5, answer);
            return;
        }
        ++questions;
        if (questions == 1) {
            QTest::mouseClick(box->button(QMessageBox::Help), Qt::LeftButton);
            QTimer::singleShot(0, answer);
        } else {
            box->done(QMessageBox::Cancel);
        }
    };
    QTimer::singleShot(0, answer);
    std::string line = opened([&] { EXPECT_EQ(window->TestFullDuplex(), -1); });
    EXPECT_EQ(line, page("de", "sound.html"));
    EXPECT_EQ(questions, 2);  // asked again after the help, then cancelled
}

// Every help context of the windows names a page of its own in both languages, and the page
// is there.
TEST_F(HelpWiringTest, EveryContextTheWindowsUseHasItsPageInBothLanguages) {
    start();
    TfrmClipboardNumber clipboard(loop, localize);
    TfrmSplash splash(daemon->Product(), localize.GetResModule(), false);
    struct Case {
        const char* user;
        int context;
        const char* page;
    };
    const Case cases[] = {
        {"telephone window", HelpContextOf(window), "index.html"},
        {"about box", HelpContextOf(&splash), "index.html"},
        {"clipboard dialog", HelpContextOf(&clipboard), "clipboard.html"},
        {"full-duplex question", kHelpSoundSystem, "sound.html"},
    };
    const std::vector<std::string> languages{"de", "en"};
    for (const Case& c : cases) {
        for (const std::string& language : languages) {
            SCOPED_TRACE(std::string(c.user) + ", " + language);
            const std::string folder = daemon->ProgramDir + "/help/" + language;
            EXPECT_NE(c.context, 0);
            EXPECT_EQ(HelpPageForContext(folder, c.context), c.page);
            EXPECT_TRUE(std::filesystem::exists(folder + "/" + c.page));
        }
    }
}

// The options dialog: F1 on any page, and its "Hilfe" button, open the options' help page at
// the page's own part (the pages without a context of their own at its top), in the
// program's language; every part named exists in its page.
TEST_F(HelpWiringTest, EachOptionsPageOpensItsPartOfTheOptionsHelp) {
    start();
    TOptionsContext context{*daemon, localize, window, {}};
    TfrmOptionen dialog(context, hidden->ThemeManager(), window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    struct Case {
        const char* sheet;
        const char* german;   // the part of the German page, "" for its top
        const char* english;  // and of the English one
    };
    const Case cases[] = {
        {"TSTelefon", "telefon", "telephone"},
        {"TSAudio", "sprachprozessor", "speech"},
        {"TSISDN", "msn", "msn"},
        {"TSCallAccept", "rufannahme", "acceptance"},
        {"TSRingIn", "", ""},
        {"TSAllgemein", "anzeige", "display"},
        {"TSAb", "dateien", "files"},
        {"TSConnections", "verbindungen", "connections"},
        {"TSCapi", "capi", "capi"},
        {"TSCommunication", "kommunikation", "communication"},
        {"TSErweitert", "", ""},
    };
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        const bool english = std::string(language) == "English";
        const std::string folder = daemon->ProgramDir + "/help/" + (english ? "en" : "de");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + ", " + c.sheet);
            const std::string part = english ? c.english : c.german;
            const std::string want = part.empty() ? "1 " + folder + "/options.html"
                                                  : "1 file://" + folder + "/options.html#" + part;
            QWidget* page = dialog.Page(c.sheet);
            ASSERT_NE(page, nullptr);
            dialog.ShowPage(page);
            // F1 on the first control of the page that takes the focus.
            QWidget* control = page;
            for (QWidget* child : page->findChildren<QWidget*>()) {
                if (child->focusPolicy() != Qt::NoFocus && child->isVisibleTo(page)) {
                    control = child;
                    break;
                }
            }
            EXPECT_EQ(opened([&] { QTest::keyClick(control, Qt::Key_F1); }), want);
            EXPECT_EQ(opened([&] { QTest::mouseClick(dialog.BtnHelp, Qt::LeftButton); }), want);
            if (!part.empty()) {
                std::ifstream in(folder + "/options.html");
                const std::string html((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
                EXPECT_NE(html.find("id=\"" + part + "\""), std::string::npos);
            }
        }
    }
    localize.SetLanguage("Default");
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
}

TEST_F(HelpWiringTest, ShutdownTakesTheHelpDown) {
    start();
    ASSERT_NE(ProgramHelp(), nullptr);
    hidden.reset();
    EXPECT_EQ(ProgramHelp(), nullptr);
    std::filesystem::remove(bin.path() / "opened");
    EXPECT_FALSE(ShowHelpContext(kHelpContents));
    pump([] { return false; }, 100);
    EXPECT_FALSE(std::filesystem::exists(bin.path() / "opened"));
}

// A program folder without help pages: no hook, requests go to the default help, which
// opens nothing.
TEST_F(HelpWiringTest, WithoutHelpPagesNoRequestOpensAnything) {
    testing::TempFolder programDir;
    TLocalize language;
    TProgramHelp help(programDir.path().string(), language);
    EXPECT_FALSE(help.HookInstalled());
    std::filesystem::remove(bin.path() / "opened");
    EXPECT_FALSE(help.HelpContext(kHelpContents));
    EXPECT_FALSE(std::filesystem::exists(bin.path() / "opened"));
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace korvane::test
