// The help system: requests with a help-context id open the right page of data/help/ with
// the viewer (the command is caught, no browser starts), and the debug log "HHDebug.txt".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "controls/help_log.h"
#include "controls/hook_help_system.h"
#include "controls/html_help.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

// Checks the path from a help request to the started viewer or the message box, and the debug log
// written along the way. The HelpTest fixture replaces the launcher and the message box with
// recorders, so a request made through the application and its THookHelpSystem ends in launched or
// boxes. Viewer, launcher, message box and log are set through free functions and are not owned by
// the fixture, so each test sets them up and takes them down again. The log tests write into a
// temporary folder and read the file back as lines, with the time stamps removed.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    // A file that cannot be opened gives an empty list, just as an empty file does, so the
    // caller's comparison fails instead of throwing.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Strips the "dd.mm.yyyy hh:mm:ss   " time stamp; "" when the line has none.
std::string withoutTimeStamp(const std::string& line) {
    // The length is tested first, which keeps the fixed positions in range. The stamp takes 19
    // characters and the blanks three, so the text starts at 22; the dots stand at 2 and 5, the
    // first colon at 13.
    if (line.size() < 22 || line[2] != '.' || line[5] != '.' || line[13] != ':' ||
        line.compare(19, 3, "   ") != 0) {
        return {};
    }
    return line.substr(22);
}

class HelpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        viewer = folder.write("viewer", "#!/bin/sh\nexit 0\n");
        ::chmod(viewer.c_str(), 0755);
        // Drops any viewer still loaded, so that the next line really tests loading this one.
        UnloadHtmlHelp();
        ASSERT_TRUE(LoadHtmlHelp(viewer));
        // The recorder holds a pointer to this fixture, so TearDown must remove it before the
        // fixture is destroyed. It returns launchResult, which lets a test make the launch fail.
        SetHelpLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return launchResult;
        });
        SetHelpMessageBox([this](const std::string& text) { boxes.push_back(text); });
    }
    void TearDown() override {
        // The log is stopped while its folder still exists; the folder member is destroyed only
        // after TearDown.
        StopHelpLog();
        SetHelpLauncher({});
        SetHelpMessageBox({});
        UnloadHtmlHelp();
    }
    // Starts the log with the given parameters; the log and temp folders are the test's.
    std::string startLog(std::vector<std::string> args) {
        // The program path goes first, as in argv, so the caller passes only the parameters.
        args.insert(args.begin(), "/opt/korvane/bin/korvane2");
        const THelpLogSettings settings{args, "/opt/korvane/bin/korvane2", folder.file("logs"),
                                        folder.file("tmp"), folder.file("settings")};
        // The log folder must exist beforehand, or the log would go to a file in the temp folder
        // and not to the path returned here.
        std::filesystem::create_directories(folder.file("logs"));
        std::filesystem::create_directories(folder.file("tmp"));
        StartHelpLog(settings);
        // This is where the log belongs, not a promise that it exists: without the debug switch no
        // file is written.
        return folder.file("logs") + "/HHDebug.txt";
    }

    // Declared first and so destroyed last, after the members that may refer to files in it.
    testing::TempFolder folder;
    std::string viewer;
    std::vector<std::vector<std::string>> launched;
    // Zero means a successful launch; other values are error numbers such as ENOENT.
    int launchResult = 0;
    std::vector<std::string> boxes;
    TApplicationHelp application;
};

TEST(HelpPath, MakeHelpPathCleansTheTextsAndJoinsThem) {
    struct Case {
        const char* file;
        const char* topic;
        const char* window;
        int prefix;
        const char* want;
    };
    // The cases fix these rules: outer blanks go, %20 becomes a blank, backslashes become slashes
    // and a topic gets exactly one leading slash. "::" appears only between a file and a topic,
    // and ">" only before a window name.
    const Case cases[] = {
        {"  /usr/share/Korvane%20Help  ", "", "", 0, "/usr/share/Korvane Help"},
        {"help", "folder\\page.htm", "", 0, "help::/folder/page.htm"},
        {"help", "/page.htm", "main", 0, "help::/page.htm>main"},
        {"", "page.htm", "", 0, "/page.htm"},
        {"help", "", " main ", 1, "mk:@MSITStore:help>main"},
        {"help", "", "", 2, "ms-its:help"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeHelpPath(c.file, c.topic, c.window, c.prefix), c.want) << c.file << c.topic;
    }
}

TEST(HelpPath, CommandNamesForTheLog) {
    EXPECT_EQ(HelpCommandName(1), "HELP_CONTEXT (1)");
    EXPECT_EQ(HelpCommandName(3), "HELP_INDEX or HELP_CONTENTS (3)");
    EXPECT_EQ(HelpCommandName(515), "HELP_SETWINPOS (515)");
    EXPECT_EQ(HelpCommandName(7), "?? (7)");
}

TEST_F(HelpTest, AContextIdOpensItsPageInTheViewer) {
    struct Case {
        const char* language;
        int id;
        const char* page;
    };
    const Case cases[] = {
        {"de", 1, "index.html"},    {"de", 30, "phonebook.html"}, {"de", 100, "deflection.html"},
        {"en", 40, "journal.html"}, {"en", 82, "sound.html"},     {"en", 9999, "index.html"},
    };
    for (const auto& c : cases) {
        launched.clear();
        const std::string helpFolder = HelpFolderForLanguage(c.language);
        // Made anew in each round, so the hook of one language is gone before the next one
        // attaches.
        THookHelpSystem hook(application, helpFolder, "", kHostHtmlHelp);
        EXPECT_TRUE(application.HelpContext(c.id));
        ASSERT_EQ(launched.size(), 1u) << c.language << " " << c.id;
        // The viewer is expected to get an absolute path even if the help folder is a relative
        // one. The id 9999 has no page of its own and leads to index.html.
        const std::string want = std::filesystem::absolute(helpFolder + "/" + c.page).string();
        EXPECT_EQ(launched[0], (std::vector<std::string>{viewer, want}));
        EXPECT_TRUE(std::filesystem::exists(want)) << want;
        EXPECT_NE(want.find("/help/" + std::string(c.language) + "/"), std::string::npos);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpTest, OtherCommandsPassToTheDefaultHelpAndPopupsShowTheTopic) {
    THookHelpSystem hook(application, HelpFolderForLanguage("en"), "", kHostHtmlHelp);
    for (std::uint32_t command : {HELP_QUIT, HELP_FINDER}) {
        // Starts as false, so a true afterwards can only come from HelpHook.
        bool callHelp = false;
        hook.HelpHook(command, 0, callHelp);
        EXPECT_TRUE(callHelp) << command;
    }
    EXPECT_FALSE(application.HelpCommand(HELP_FINDER, 0));
    EXPECT_TRUE(launched.empty());

    // The position is packed into one number with y in the upper 16 bits: 20 * 65536 + 10 is
    // 1310730, which must come back as x 10 and y 20.
    EXPECT_TRUE(application.HelpCommand(HELP_SETPOPUP_POS, (20 << 16) | 10));
    EXPECT_EQ(hook.PopupPos().x, 10);
    EXPECT_EQ(hook.PopupPos().y, 20);
    EXPECT_TRUE(application.HelpCommand(HELP_CONTEXTPOPUP, 50));
    ASSERT_EQ(launched.size(), 1u);
    // Element 0 of the arguments is the viewer, element 1 the page.
    EXPECT_EQ(std::filesystem::path(launched[0][1]).filename(), "forwarding.html");
}

TEST_F(HelpTest, TheHookGivesTheOldHelpEventBack) {
    int oldCalls = 0;
    // Set before the hook is created, so that there is an old handler to put aside and give back.
    application.OnHelp = [&](std::uint32_t, std::intptr_t, bool& callHelp) {
        ++oldCalls;
        callHelp = false;
        return true;
    };
    {
        THookHelpSystem hook(application, HelpFolderForLanguage("de"), "", kHostHtmlHelp);
        application.HelpContext(1);
        // While the hook lives, its own handler takes the request and the old one stays silent.
        EXPECT_EQ(oldCalls, 0);
    }
    application.HelpContext(1);
    EXPECT_EQ(oldCalls, 1);
    // The single launch is the one made under the hook. The second request went to the old
    // handler, which cleared callHelp and opened nothing.
    EXPECT_EQ(launched.size(), 1u);
}

TEST_F(HelpTest, FailuresAreShownOnce) {
    THookHelpSystem hook(application, HelpFolderForLanguage("de"), "", kHostHtmlHelp);
    // ENOENT is 2 on Linux, hence the "[Error:2]" expected in the text.
    launchResult = ENOENT;
    application.HelpContext(30);
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 tests for a prefix: it returns 0 only if the text starts with the
    // pattern.
    EXPECT_EQ(boxes[0].rfind("Function ShellExecute(" + viewer + ", ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("\rReturned: [Error:2] File Not Found"), std::string::npos);

    boxes.clear();
    // With no viewer loaded the request ends before the launcher, so the text differs although
    // launchResult still holds ENOENT.
    UnloadHtmlHelp();
    application.HelpContext(30);
    EXPECT_EQ(boxes, std::vector<std::string>{"MS Html Help is not installed on this PC."});
}

TEST_F(HelpTest, TheViewerGetsThePageAsOneArgumentWithoutAShell) {
    // A viewer that writes its arguments, one a line, and a help folder whose name a shell
    // would split and run.
    const std::string out = folder.file("args.txt");
    // The script writes to a ".tmp" file and then renames it, so the file polled for below appears
    // only when it is complete.
    const std::string script =
        folder.write("print-args", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out + ".tmp\"\nmv \"" +
                                       out + ".tmp\" \"" + out + "\"\n");
    ::chmod(script.c_str(), 0755);
    // In an unquoted shell command the blank would split this name and the semicolon would start a
    // second command.
    const std::string helpFolder = folder.file("help dir; touch x");
    std::filesystem::create_directories(helpFolder);
    folder.write("help dir; touch x/contexts.txt", "30=phonebook.html\n");
    folder.write("help dir; touch x/phonebook.html", "<html></html>");
    UnloadHtmlHelp();
    ASSERT_TRUE(LoadHtmlHelp(script));
    // An empty launcher removes the fixture's recorder, so the script is really started.
    SetHelpLauncher({});

    EXPECT_EQ(ShowContext(helpFolder, 30, kHostHtmlHelp), kHelpOk);
    // The viewer runs on its own after ShowContext returns, so the test waits up to 1000 times 10
    // ms, about ten seconds. After that readLines finds no file and the comparison fails.
    for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Each argument is printed on its own line, so a single line with the whole path shows that it
    // arrived unsplit.
    EXPECT_EQ(readLines(out), std::vector<std::string>{helpFolder + "/phonebook.html"});
    EXPECT_FALSE(std::filesystem::exists(folder.file("x")));
}

TEST(HelpDebugSwitch, FileOrParameterSwitchesDebuggingOn) {
    testing::TempFolder folder;
    // The file is empty: its presence in the folder is enough to switch debugging on.
    folder.write("debug.debug", "");
    struct Case {
        std::vector<std::string> args;
        bool withFile;
        bool want;
    };
    const Case cases[] = {
        {{"korvane2"}, false, false},
        {{"korvane2", "-DEBUG"}, false, true},
        {{"korvane2", "/Debug"}, false, true},
        {{"korvane2", "debug"}, false, false},
        {{"-debug"}, false, false},  // the program path is no parameter
        {{"korvane2"}, true, true},
    };
    for (const auto& c : cases) {
        const std::string dir = c.withFile ? folder.path().string() : "/nonexistent";
        EXPECT_EQ(HelpDebugSwitch(dir, "", c.args), c.want)
            << (c.args.size() > 1 ? c.args[1] : c.args[0]);
    }
}

TEST_F(HelpTest, WithoutDebuggingNoLogIsWrittenButErrorsAreStillShown) {
    const std::string log = startLog({"/minimized"});
    ReportError("Something failed");
    DebugOut("not written");
    EXPECT_FALSE(std::filesystem::exists(log));
    // The folder must be empty as well, which also rules out a log under another name.
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("logs")));
    EXPECT_EQ(boxes, std::vector<std::string>{"Something failed"});
}

TEST_F(HelpTest, WithDebuggingTheLogHasTheHeaderAndTheHelpLines) {
    const std::string log = startLog({"-debug"});
    {
        // The inner block ends the hook's life before the log is read, so the lines from its
        // destruction are part of the body.
        THookHelpSystem hook(application, HelpFolderForLanguage("de"), "", kHostHtmlHelp);
        application.HelpContext(30);
    }
    // A lone "-" is written as a rule of 79 dashes.
    DebugOut("-");
    ReportError("Shown and logged");

    const auto lines = readLines(log);
    // Stops the test here if the header is incomplete, since the fixed indexes below would
    // otherwise read past the end.
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines[0], std::string(79, '='));
    EXPECT_EQ(lines[1], "Log File:             \t" + log);
    EXPECT_EQ(lines[2].rfind("Date:                 \t", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Operating System:      \tLinux ", 0), 0u);
    EXPECT_EQ(lines[8], std::string(79, '-'));
    EXPECT_EQ(lines[11], "Cmdline Param(s) =  \t-debug");
    EXPECT_EQ(lines[13], "_RunDir =           \t/opt/korvane/bin");
    EXPECT_EQ(lines[14], "_ModuleName =       \tkorvane2");
    EXPECT_EQ(lines[18], "_hhInstalled =      \tYES");
    EXPECT_EQ(lines[19], "_hhVerStr =         \t" + viewer);

    std::vector<std::string> body;
    for (std::size_t i = 24; i < lines.size(); ++i) {
        body.push_back(withoutTimeStamp(lines[i]));
    }
    const std::string folderPath = HelpFolderForLanguage("de");
    const std::vector<std::string> want = {
        "THookHelpSystem.Create(\"" + folderPath + "\",\"\", 0)",
        "THookHelpSystem.HelpHook(HELP_CONTEXT (1), 30)",
        "HHHelpContext(\"" + folderPath + "\", 30, \"\", 0)",
        "ShowContext(\"" + folderPath + "\", 30)",
        "  returned - 0",
        "HHCloseAll: help pages stay open in the browser",
        "THookHelpSystem.Destroy",
    };
    // Seven expected lines, then the rule and the error text, make at least nine.
    ASSERT_GE(body.size(), want.size() + 2);
    EXPECT_EQ(std::vector<std::string>(body.begin(), body.begin() + 7), want);
    // Checked on the raw line, because withoutTimeStamp turns a line without a stamp into an empty
    // text.
    EXPECT_EQ(lines[24 + 7], std::string(79, '-'));  // a rule has no time stamp
    EXPECT_EQ(body.back(), "Shown and logged");
}

// A log whose folder cannot be written goes to a file of its own in the temp folder, made for
// it alone: never to one of a fixed name there, which another user may have made first to
// read what this user's program writes (its command line, its paths).
TEST(HelpLogFile, ALogWhoseFolderCannotBeWrittenGoesToAFileOfItsOwnInTheTempFolder) {
    testing::TempFolder folder;
    const std::string planted = folder.write("HHDebug.txt", "another user's\n");
    ::chmod(planted.c_str(), 0666);
    const THelpEnvironment environment;
    // The folder "missing" was never created, so the first choice fails, while the temp folder
    // already holds a file of the usual name.
    TDLogFile log(folder.file("missing/HHDebug.txt"), true, false, false, false, environment, "",
                  folder.path().string());
    const std::filesystem::path file(log.FileName());
    EXPECT_EQ(file.parent_path(), folder.path());
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(HHDebug-\w{6}\.txt)")))
        << file;
    log.WriteLine("plain line");
    EXPECT_EQ(readLines(log.FileName()), std::vector<std::string>{"plain line"});
    struct stat info {};
    ASSERT_EQ(::stat(log.FileName().c_str(), &info), 0);
    // The mask leaves the permission bits only; 0600 lets just the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::TempFolder::read(planted), "another user's\n");
}

// -debug with a data folder that cannot be written: the log of the whole start goes to a file
// of its own in the temp folder, and a file "HHDebug.txt" there is left as it is.
TEST_F(HelpTest, TheDebugLogOfAStartWhoseDataFolderCannotBeWrittenTakesNoFileOfAFixedName) {
    // A regular file stands where the folder should be, so nothing can be created below it, even
    // by root, whom permission bits would not stop.
    const std::string notAFolder = folder.write("data", "a file where the data folder was");
    std::filesystem::create_directories(folder.file("tmp"));
    const std::string planted = folder.write("tmp/HHDebug.txt", "another user's\n");
    ::chmod(planted.c_str(), 0666);
    // Called directly, because startLog would create a usable log folder.
    StartHelpLog(THelpLogSettings{{"/opt/korvane/bin/korvane2", "-debug"},
                                  "/opt/korvane/bin/korvane2",
                                  notAFolder,
                                  folder.file("tmp"),
                                  folder.file("settings")});
    ASSERT_NE(HelpLog(), nullptr);
    EXPECT_TRUE(HelpLog()->Enabled());
    EXPECT_NE(HelpLog()->FileName(), planted);
    EXPECT_EQ(std::filesystem::path(HelpLog()->FileName()).parent_path(), folder.file("tmp"));
    DebugOut("a line");
    EXPECT_EQ(testing::TempFolder::read(planted), "another user's\n");
    // Searched for rather than compared, as the file also holds the header and the line has a time
    // stamp.
    EXPECT_NE(testing::TempFolder::read(HelpLog()->FileName()).find("a line"), std::string::npos);
}

}  // namespace
}  // namespace korvane
