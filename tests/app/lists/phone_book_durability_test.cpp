// A phone-book entry added in the lists window is on the disk when its editor closes: the
// telephone killed with SIGKILL right after leaves a phone book that holds it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "foundation/records/phone_book_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/daemon/daemon_fixture.h"
#include "tests/support/child_process.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

const char* const kNetwork = R"(
[controller 1]
channels = 2
msn = 5551
)";

TEST(PhoneBookDurability, AnEntryAddedInTheListsWindowSurvivesAKill) {
    isdnsim::test::SimProcess sim{kNetwork};
    DaemonHome home;
    std::vector<std::string> environment = home.environment();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    ::korvane::testing::ChildProcess telephone({KORVANE_LISTS_HELPER, "Anna Becker", "0301234"},
                                               environment);
    ASSERT_TRUE(telephone.started());
    const auto added = telephone.waitForLine("added", 60000);
    ASSERT_TRUE(added.has_value()) << "the helper said nothing";
    EXPECT_EQ(*added, "added 1");
    ASSERT_EQ(::kill(telephone.pid(), SIGKILL), 0);
    telephone.wait();
    TJTelefonbuchTable book;
    book.LoadFromFile((home.dataFolder() / "adrbook.dat").string());
    ASSERT_EQ(book.RecordCount(), 1u);
    EXPECT_EQ(book.GetRecord(0).Name(), "Anna Becker");
    EXPECT_EQ(book.GetRecord(0).Number(), "0301234");
}

// An answering-machine profile made on its page is on the disk when its editor closes.
TEST(PhoneBookDurability, AProfileAddedOnTheAnsweringMachinesPageSurvivesAKill) {
    isdnsim::test::SimProcess sim{kNetwork};
    DaemonHome home;
    std::vector<std::string> environment = home.environment();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    ::korvane::testing::ChildProcess telephone({KORVANE_LISTS_HELPER, "--profile", "Urlaub"},
                                               environment);
    ASSERT_TRUE(telephone.started());
    const auto added = telephone.waitForLine("added", 60000);
    ASSERT_TRUE(added.has_value()) << "the helper said nothing";
    EXPECT_EQ(*added, "added 2");  // beside the profile of the first start
    ASSERT_EQ(::kill(telephone.pid(), SIGKILL), 0);
    telephone.wait();
    TJVoiceBoxTable profiles;
    profiles.LoadFromFile((home.dataFolder() / "voicebox.dat").string());
    ASSERT_EQ(profiles.RecordCount(), 2u);
    bool found = false;
    for (std::size_t i = 0; i < profiles.RecordCount(); ++i) {
        found = found || static_cast<const TJVoiceBoxData&>(profiles.GetRecord(i)).Name == "Urlaub";
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace korvane::test
