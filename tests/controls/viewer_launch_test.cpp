// Programs that show pages to the user are started as children and reaped when they end,
// against real programs (shell scripts): a failure of the exec is known at once; an end with
// a status other than 0 is reported on Qt's loop, an ordinary end is not; no defunct child
// stays behind; and the program starts with no signal blocked.
#include "controls/viewer_launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>

#include "tests/support/defunct_children.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

// Runs Qt's loop until `done` holds; the bound only keeps a broken test from hanging.
bool pumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

class ViewerLaunchTest : public ::testing::Test {
  protected:
    std::string script(const std::string& name, const std::string& body) {
        const std::string path = folder.write(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    testing::TempFolder folder;
};

TEST_F(ViewerLaunchTest, AFailedEndIsReportedAndEveryChildIsReaped) {
    struct Case {
        const char* name;
        const char* body;
        int reported;  // 0: nothing reported
    };
    const Case cases[] = {
        {"shows the page", "exit 0", 0},
        {"finds no browser", "echo 'no method available' >&2; exit 3", 3},
        {"ends by a signal", "kill -TERM $$", 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = script("viewer", c.body);
        std::vector<std::pair<std::string, int>> failures;
        ASSERT_EQ(LaunchViewer(
                      {program, "page.html"},
                      [&](const std::string& p, int status) { failures.emplace_back(p, status); }),
                  0);
        ASSERT_TRUE(pumpUntil([] { return WatchedViewers() == 0; }));
        if (c.reported == 0) {
            EXPECT_TRUE(failures.empty());
        } else {
            EXPECT_EQ(failures, (std::vector<std::pair<std::string, int>>{{program, c.reported}}));
        }
        EXPECT_EQ(testing::DefunctChildren(), 0);
    }
}

TEST_F(ViewerLaunchTest, AProgramThatCannotStartIsRefusedAtOnce) {
    EXPECT_EQ(LaunchViewer({folder.file("missing")}), ENOENT);
    const std::string plain = folder.write("not-a-program", "text");
    EXPECT_EQ(LaunchViewer({plain}), EACCES);
    EXPECT_EQ(LaunchViewer({}), EINVAL);
    EXPECT_EQ(WatchedViewers(), 0);
    EXPECT_EQ(testing::DefunctChildren(), 0);
}

TEST_F(ViewerLaunchTest, ANameWithoutFolderIsLookedUpOnPath) {
    // "sh" from PATH, as "xdg-open" is found.
    std::vector<std::pair<std::string, int>> failures;
    ASSERT_EQ(
        LaunchViewer({"sh", "-c", "exit 4"},
                     [&](const std::string& p, int status) { failures.emplace_back(p, status); }),
        0);
    ASSERT_TRUE(pumpUntil([] { return WatchedViewers() == 0; }));
    EXPECT_EQ(failures, (std::vector<std::pair<std::string, int>>{{"sh", 4}}));
}

TEST_F(ViewerLaunchTest, TheViewerStartsWithNoSignalBlocked) {
    // The telephone blocks the signals it reads through a descriptor; the browser must not
    // inherit that.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    // awk started as the viewer itself (a shell would reset the mask on its own) writes the
    // line of its status that names the blocked signals.
    const std::string out = folder.file("mask");
    const int started =
        LaunchViewer({"awk", "/^SigBlk/ { print > \"" + out + "\" }", "/proc/self/status"});
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(pumpUntil([] { return WatchedViewers() == 0; }));
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "SigBlk:\t0000000000000000");
}

}  // namespace
}  // namespace korvane
