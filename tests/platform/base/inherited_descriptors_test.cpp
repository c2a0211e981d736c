// What a started program inherits: the descriptors a library opens meanwhile are marked
// close-on-exec (those open before are left alone), and the child of a start closes every
// descriptor above the standard three but the one it keeps, with /dev/null as the three.
#include "platform/base/inherited_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "tests/support/descriptor_report.h"
#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

bool closeOnExec(int fd) {
    return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

bool isOpen(const std::vector<int>& open, int fd) {
    return std::find(open.begin(), open.end(), fd) != open.end();
}

TEST(InheritedDescriptors, TheOpenDescriptorsAreListed) {
    const testing::InheritablePipe pipe;
    ASSERT_TRUE(pipe.valid());
    const std::vector<int> open = openDescriptors();
    EXPECT_TRUE(std::is_sorted(open.begin(), open.end()));
    EXPECT_TRUE(isOpen(open, pipe.readEnd()));
    EXPECT_TRUE(isOpen(open, pipe.writeEnd()));
    const int readEnd = pipe.readEnd();
    {
        const testing::InheritablePipe gone;
        EXPECT_TRUE(isOpen(openDescriptors(), gone.readEnd()));
    }
    EXPECT_TRUE(isOpen(openDescriptors(), readEnd));
}

TEST(InheritedDescriptors, OnlyWhatWasOpenedMeanwhileBecomesCloseOnExec) {
    const testing::InheritablePipe before;
    ASSERT_TRUE(before.valid());
    std::optional<testing::InheritablePipe> meanwhile;
    {
        const DescriptorsOpenedMeanwhile library;
        meanwhile.emplace();
        ASSERT_TRUE(meanwhile->valid());
        EXPECT_FALSE(closeOnExec(meanwhile->readEnd()));
    }
    EXPECT_TRUE(closeOnExec(meanwhile->readEnd()));
    EXPECT_TRUE(closeOnExec(meanwhile->writeEnd()));
    EXPECT_FALSE(closeOnExec(before.readEnd()));
    EXPECT_FALSE(closeOnExec(before.writeEnd()));
    EXPECT_FALSE(markCloseOnExec(-1));
}

// A child that closes what it does not keep and points the standard three at /dev/null, then
// runs the stand-in, which reports what it got.
std::optional<testing::DescriptorReport> startReporting(const std::string& report, int keep) {
    const std::string program = testing::descriptorReportProgram();
    const pid_t child = ::fork();
    if (child == 0) {
        standardDescriptorsToNull();
        closeDescriptorsAboveStandard(keep);
        ::execl(program.c_str(), program.c_str(), report.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return testing::reportedDescriptors(report, 0);
}

TEST(InheritedDescriptors, AStartedProgramGetsTheStandardThreeOnNullAndWhatIsKept) {
    testing::TempFolder folder;
    const testing::InheritablePipe left;
    const testing::InheritablePipe kept;
    ASSERT_TRUE(left.valid() && kept.valid());
    const auto nothingKept = startReporting(folder.file("none"), -1);
    ASSERT_TRUE(nothingKept);
    EXPECT_TRUE(nothingKept->onlyNullStandardDescriptors()) << nothingKept->describe();
    const auto oneKept = startReporting(folder.file("one"), kept.writeEnd());
    ASSERT_TRUE(oneKept);
    const std::map<int, std::string> want{
        {0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}, {kept.writeEnd(), kept.target()}};
    EXPECT_EQ(oneKept->descriptors, want) << oneKept->describe();
}

}  // namespace
}  // namespace korvane::platform
