// The process's end through exit() while threads run: the armed end runs before exit()
// destroys the statics (and not once it is disarmed), and a thread that still waits on the
// steady clock after every static has gone finds a valid clock.
#include "foundation/end_at_exit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "foundation/records/phone_book_records.h"
#include "foundation/win32_thread.h"
#include "tests/support/run_command.h"

namespace korvane {
namespace {

class WaitingThread : public TWin32EventThread {
  protected:
    void Execute() override {
        while (!Terminated()) {
            WaitForEvent(kInfinite);
        }
    }
};

TEST(EndAtExitDeathTest, ExitWhileArmedRunsTheEndAndStopsTheThreads) {
    // The program's loop calls exit() (as the toolkit does when the display goes away): the
    // armed end stops the thread before exit() goes on.
    EXPECT_EXIT(
        {
            auto thread = TWin32Thread::Create<WaitingThread>(false);
            TEndAtExit end([&thread] {
                std::cerr << (thread->Stop(10000) ? "the end stopped the thread\n"
                                                  : "the thread did not stop\n");
            });
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "the end stopped the thread");
}

// A static first built while the end is armed (as a lookup during a call builds its table
// registry) is still there when the end runs: exit() destroys it only after the end.
TEST(EndAtExitDeathTest, TheEndRunsBeforeAStaticBuiltWhileItWasArmed) {
    struct LateStatic {
        ~LateStatic() { std::cerr << "the late static ended\n"; }
    };
    EXPECT_EXIT(
        {
            TEndAtExit end([] { std::cerr << "the end ran\n"; });
            static LateStatic late;
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "^the end ran\nthe late static ended\n$");
}

// A phone-book number's forms that its thread keeps go with the thread's own objects, which
// exit() ends before the end runs; the end still looks the number up.
TEST(EndAtExitDeathTest, TheEndLooksUpANumberWhoseKeptFormsWentBeforeIt) {
    EXPECT_EXIT(
        {
            TJTelefonbuchData entry;
            entry.SetNumber("00493012345678901234");  // longer than a string keeps in itself
            TEndAtExit end(
                [&entry] { std::cerr << "dialled " << entry.DialableNumber(0) << "\n"; });
            entry.DialableNumber(0);  // its forms are kept from now on, after the end was armed
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "^dialled 00493012345678901234\n$");
}

TEST(EndAtExitDeathTest, ADisarmedEndDoesNotRun) {
    EXPECT_EXIT(
        {
            {
                TEndAtExit end([] { std::cerr << "the end ran\n"; });
            }
            std::cerr << "disarmed\n";
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^disarmed\n$");
}

TEST(EndAtExit, OnlyOneEndIsArmedAtATime) {
    TEndAtExit first([] {});
    EXPECT_THROW(TEndAtExit second([] {}), std::logic_error);
}

TEST(EndAtExit, AThreadStillWaitingOnTheClockAfterTheStaticsEndsCleanly) {
    const auto run =
        testing::runCommand(std::string("'") + KORVANE_EXIT_WITH_RUNNING_THREAD + "' 2>&1");
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find("stopped after the statics"), std::string::npos) << run.text;
    EXPECT_EQ(run.text.find("runtime error"), std::string::npos) << run.text;
    EXPECT_EQ(run.text.find("pure virtual"), std::string::npos) << run.text;
}

}  // namespace
}  // namespace korvane
