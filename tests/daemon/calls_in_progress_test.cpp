// The file of the calls in progress: on disk while calls are up, found by a next start only
// once its telephone is gone, and readable after a write that a kill cut short.
#include "daemon/calls_in_progress.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

TCallEntry call(const std::string& remote, std::int32_t seconds) {
    TCallEntry entry;
    entry.Own.Digits = "5551";
    entry.Remote.Digits = remote;
    entry.Start = 45000.5;
    entry.Name = "M\xFCller";
    entry.Direction = 1;
    entry.Duration = seconds;
    entry.RunTime = seconds + 3;
    entry.Charge = 1.5;
    entry.Recording = "REC - tape 7.wav";
    return entry;
}

std::vector<std::filesystem::path> filesIn(const testing::TempFolder& folder) {
    std::vector<std::filesystem::path> out;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        out.push_back(item.path().filename());
    }
    return out;
}

TEST(CallsInProgressFile, LivesWhileCallsAreUpAndIsLeftAloneWhileItsTelephoneRuns) {
    testing::TempFolder folder;
    TCallsInProgressFile file(folder.path().string());
    EXPECT_TRUE(file.Keep({}, true).ok());
    EXPECT_TRUE(filesIn(folder).empty()) << "no file without a call";
    ASSERT_TRUE(file.Keep({call("100", 2), call("0301234", 0)}, true).ok());
    ASSERT_EQ(filesIn(folder).size(), 1u);
    EXPECT_EQ(filesIn(folder)[0].string().rfind("calls-up.", 0), 0u);

    // The telephone runs: a second one on the folder takes nothing.
    TCallsLeftBehind running = TCallsLeftBehind::Find(folder.path().string());
    EXPECT_TRUE(running.Calls().empty());
    EXPECT_TRUE(running.Problems().empty());
    running.Remove();
    EXPECT_EQ(filesIn(folder).size(), 1u);

    ASSERT_TRUE(file.Keep({call("100", 3)}, false).ok());
    ASSERT_TRUE(file.Keep({}, true).ok());
    EXPECT_TRUE(filesIn(folder).empty()) << "removed with the last call";
}

TEST(CallsInProgressFile, AFileWhoseTelephoneIsGoneIsReadAndRemovedAfterTheJournal) {
    testing::TempFolder folder;
    const std::string content = EncodeCallsInProgress({call("100", 2), call("0301234", 0)});
    // A killed telephone's file: nobody holds its lock.
    folder.write("calls-up.4242", content);
    TCallsLeftBehind left = TCallsLeftBehind::Find(folder.path().string());
    ASSERT_EQ(left.Calls().size(), 2u);
    const TCallEntry& first = left.Calls()[0];
    EXPECT_EQ(first.Own.Digits, "5551");
    EXPECT_EQ(first.Remote.Digits, "100");
    EXPECT_EQ(first.Start, 45000.5);
    EXPECT_EQ(first.Name, "M\xFCller");
    EXPECT_EQ(first.Direction, 1);
    EXPECT_EQ(first.Duration, 2);
    EXPECT_EQ(first.RunTime, 5);
    EXPECT_DOUBLE_EQ(first.Charge, 1.5);
    EXPECT_EQ(first.Recording, "REC - tape 7.wav");
    EXPECT_EQ(left.Calls()[1].Duration, 0);
    // Kept until the calls are journaled.
    EXPECT_EQ(filesIn(folder).size(), 1u);
    left.Remove();
    EXPECT_TRUE(filesIn(folder).empty());
}

TEST(CallsInProgressFile, AWriteCutByAKillLeavesTheContentBeforeOrAfterIt) {
    const std::string two = EncodeCallsInProgress({call("100", 2), call("0301234", 9)});
    const std::string one = EncodeCallsInProgress({call("100", 3)});
    ASSERT_LT(one.size(), two.size());
    std::vector<TCallEntry> calls;
    // Killed between the write and the new length: the old content's tail follows.
    ASSERT_TRUE(DecodeCallsInProgress(one + two.substr(one.size()), calls));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Duration, 3);
    // Cut anywhere within the content: not taken as calls.
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{5}, std::size_t{12}, two.size() - 1}) {
        EXPECT_FALSE(DecodeCallsInProgress(two.substr(0, cut), calls)) << cut;
    }

    testing::TempFolder folder;
    folder.write("calls-up.77", two.substr(0, two.size() / 2));
    TCallsLeftBehind left = TCallsLeftBehind::Find(folder.path().string());
    EXPECT_TRUE(left.Calls().empty());
    ASSERT_EQ(left.Problems().size(), 1u);
    EXPECT_EQ(left.Problems()[0].kind, TCallsFileProblem::Kind::Damaged);
    EXPECT_EQ(left.Problems()[0].path, (folder / "calls-up.77").string());
    EXPECT_EQ(left.Problems()[0].aside, (folder / "calls-up.77.bad").string());
    // Set aside, never read again as calls.
    EXPECT_TRUE(std::filesystem::exists(folder / "calls-up.77.bad"));
    EXPECT_FALSE(std::filesystem::exists(folder / "calls-up.77"));
}

// A file larger than any the telephone writes is damaged: it is set aside, never deleted,
// and the calls of the whole write at its start are taken (set aside once they are
// journaled); one whose start holds no calls is set aside at once.
TEST(CallsInProgressFile, AFileTooLargeToBeOneOfOursIsSetAsideWithTheCallsAtItsStart) {
    const std::string content = EncodeCallsInProgress({call("100", 2)});
    const std::string tail(TCallsLeftBehind::kMostBytes, 'x');
    testing::TempFolder folder;
    folder.write("calls-up.5", content + tail);
    folder.write("calls-up.6", tail + content);

    TCallsLeftBehind left = TCallsLeftBehind::Find(folder.path().string());
    ASSERT_EQ(left.Calls().size(), 1u);
    EXPECT_EQ(left.Calls()[0].Remote.Digits, "100");
    ASSERT_EQ(left.Problems().size(), 1u) << "the file without calls at its start";
    const TCallsFileProblem& empty = left.Problems()[0];
    EXPECT_EQ(empty.kind, TCallsFileProblem::Kind::TooLarge);
    EXPECT_EQ(empty.path, (folder / "calls-up.6").string());
    EXPECT_EQ(empty.aside, (folder / "calls-up.6.bad").string());
    EXPECT_EQ(empty.size, tail.size() + content.size());
    EXPECT_EQ(empty.callsRead, 0u);
    EXPECT_TRUE(std::filesystem::exists(folder / "calls-up.5")) << "kept until journaled";

    const std::vector<TCallsFileProblem> setAside = left.Remove();
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(setAside[0].kind, TCallsFileProblem::Kind::TooLarge);
    EXPECT_EQ(setAside[0].path, (folder / "calls-up.5").string());
    EXPECT_EQ(setAside[0].aside, (folder / "calls-up.5.bad").string());
    EXPECT_EQ(setAside[0].callsRead, 1u);
    EXPECT_EQ(testing::TempFolder::read((folder / "calls-up.5.bad").string()), content + tail);
    EXPECT_EQ(testing::TempFolder::read((folder / "calls-up.6.bad").string()), tail + content);
    EXPECT_EQ(filesIn(folder).size(), 2u);
}

}  // namespace
}  // namespace korvane::test
