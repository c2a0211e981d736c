// Programs that show pages to the user are started as children and reaped when they end,
// against real programs (shell scripts): a failure of the exec is known at once; an end with
// a status other than 0 is reported on Qt's loop as a failure, an ordinary end as a success
// once it has ended; what the program prints stays out of the terminal; no defunct child
// stays behind; and the program starts with no signal blocked and with no descriptor of the
// telephone's but /dev/null as its standard three.
#include "controls/viewer_launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/defunct_children.h"
#include "tests/support/descriptor_report.h"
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
        {"shows the page", "sleep 0.2; exit 0", 0},
        {"finds no browser", "echo 'no method available' >&2; exit 3", 3},
        {"ends by a signal", "kill -TERM $$", 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = script("viewer", c.body);
        std::vector<std::pair<std::string, int>> failures;
        int successes = 0;
        ASSERT_EQ(LaunchViewer(
                      {program, "page.html"},
                      [&](const std::string& p, int status) { failures.emplace_back(p, status); },
                      [&] { ++successes; }),
                  0);
        EXPECT_EQ(successes, 0);  // not before it has ended
        ASSERT_TRUE(pumpUntil([] { return WatchedViewers() == 0; }));
        EXPECT_EQ(successes, c.reported == 0 ? 1 : 0);
        if (c.reported == 0) {
            EXPECT_TRUE(failures.empty());
        } else {
            EXPECT_EQ(failures, (std::vector<std::pair<std::string, int>>{{program, c.reported}}));
        }
        EXPECT_EQ(testing::DefunctChildren(), 0);
    }
}

// What the program prints (xdg-open's complaints, a browser's chatter) goes nowhere, not
// into the terminal the telephone was started from, whether it ends well or not.
TEST_F(ViewerLaunchTest, WhatTheProgramPrintsStaysOutOfTheTerminal) {
    const std::string terminal = folder.file("terminal");
    const int saved[2] = {::dup(STDOUT_FILENO), ::dup(STDERR_FILENO)};
    const int into = ::open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(into, 0);
    ::dup2(into, STDOUT_FILENO);
    ::dup2(into, STDERR_FILENO);
    for (const char* end : {"exit 0", "exit 3"}) {
        const std::string program =
            script("viewer", std::string("echo 'on the output'; echo 'on the errors' >&2; ") + end);
        EXPECT_EQ(LaunchViewer({program, "page.html"}, [](const std::string&, int) {}), 0);
        EXPECT_TRUE(pumpUntil([] { return WatchedViewers() == 0; }));
    }
    ::dup2(saved[0], STDOUT_FILENO);
    ::dup2(saved[1], STDERR_FILENO);
    for (int fd : {saved[0], saved[1], into}) {
        ::close(fd);
    }
    EXPECT_EQ(testing::TempFolder::read(terminal), "");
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

// A browser left open must not keep anything of the telephone's: the connection to the CAPI
// server (which the library opens inheritable), a pipe or the terminal. Both ways to start
// it: watched on Qt's loop, and detached where no loop runs on the calling thread.
TEST_F(ViewerLaunchTest, TheViewerGetsNoDescriptorOfTheTelephones) {
    const testing::InheritablePipe leftOpen;
    ASSERT_TRUE(leftOpen.valid());
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched on Qt's loop" : "detached from another thread");
        const auto report = folder.path() / (watched ? "watched" : "detached");
        const std::vector<std::string> argv{testing::descriptorReportProgram(), report.string()};
        if (watched) {
            ASSERT_EQ(LaunchViewer(argv), 0);
        } else {
            int started = -1;
            std::thread([&] { started = LaunchViewer(argv); }).join();
            ASSERT_EQ(started, 0);
        }
        const auto seen = testing::reportedDescriptors(report);
        ASSERT_TRUE(seen) << "the viewer reported what it was given";
        EXPECT_TRUE(seen->onlyNullStandardDescriptors()) << seen->describe();
        ASSERT_TRUE(pumpUntil([] { return WatchedViewers() == 0; }));
    }
}

}  // namespace
}  // namespace korvane
