// Waiting for a process that is no child of the waiter to end: a running program asked to end
// by a second start of it. Here the process is a cat of this test's own, which ends when its
// input closes.
#include "platform/base/process_end.h"

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace korvane::platform {
namespace {

TEST(ProcessEnd, AWaitEndsWhenTheProcessEndsAndNotBefore) {
    testing::ChildProcess cat({"/bin/cat"}, {});
    EXPECT_FALSE(waitForProcessEnd(cat.pid(), 0)) << "it still runs";
    cat.closeInput();
    // Ended, though its parent has not taken its exit status yet.
    EXPECT_TRUE(waitForProcessEnd(cat.pid(), 30000));
    EXPECT_EQ(cat.wait(), 0);
    EXPECT_TRUE(waitForProcessEnd(cat.pid(), 0)) << "a process that is gone has ended";
}

TEST(ProcessEnd, NoProcessHasEnded) {
    EXPECT_TRUE(waitForProcessEnd(0, 0));
    EXPECT_TRUE(waitForProcessEnd(-1, 0));
}

}  // namespace
}  // namespace korvane::platform
