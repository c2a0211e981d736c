// What is added in the lists window is on the disk when its editor closes: the telephone
// killed with SIGKILL right after leaves a file that holds it (a phone-book entry, an
// answering-machine profile, a call-deflection rule).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "daemon/isdn_daemon_ex.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/daemon/daemon_fixture.h"
#include "tests/support/child_process.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

const char* const kDurabilityNetwork = R"(
[controller 1]
channels = 2
msn = 5551
)";

// Starts the telephone helper with `arguments`, waits for its "added" line (which it
// returns) and kills it.
std::string addAndKill(const DaemonHome& home, std::vector<std::string> arguments) {
    std::vector<std::string> environment = home.environment();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    arguments.insert(arguments.begin(), KORVANE_LISTS_HELPER);
    ::korvane::testing::ChildProcess telephone(arguments, environment);
    if (!telephone.started()) {
        ADD_FAILURE() << "the helper did not start";
        return "";
    }
    const auto added = telephone.waitForLine("added", 60000);
    EXPECT_TRUE(added.has_value()) << "the helper said nothing";
    EXPECT_EQ(::kill(telephone.pid(), SIGKILL), 0);
    telephone.wait();
    return added.value_or("");
}

TEST(PhoneBookDurability, AnEntryAddedInTheListsWindowSurvivesAKill) {
    isdnsim::test::SimProcess sim{kDurabilityNetwork};
    DaemonHome home;
    EXPECT_EQ(addAndKill(home, {"Anna Becker", "0301234"}), "added 1");
    TJTelefonbuchTable book;
    book.LoadFromFile((home.dataFolder() / "adrbook.dat").string());
    ASSERT_EQ(book.RecordCount(), 1u);
    EXPECT_EQ(book.GetRecord(0).Name(), "Anna Becker");
    EXPECT_EQ(book.GetRecord(0).Number(), "0301234");
}

// An answering-machine profile made on its page is on the disk when its editor closes.
TEST(PhoneBookDurability, AProfileAddedOnTheAnsweringMachinesPageSurvivesAKill) {
    isdnsim::test::SimProcess sim{kDurabilityNetwork};
    DaemonHome home;
    // Beside the profile of the first start.
    EXPECT_EQ(addAndKill(home, {"--profile", "Urlaub"}), "added 2");
    TJVoiceBoxTable profiles;
    profiles.LoadFromFile((home.dataFolder() / "voicebox.dat").string());
    ASSERT_EQ(profiles.RecordCount(), 2u);
    bool found = false;
    for (std::size_t i = 0; i < profiles.RecordCount(); ++i) {
        found = found || static_cast<const TJVoiceBoxData&>(profiles.GetRecord(i)).Name == "Urlaub";
    }
    EXPECT_TRUE(found);
}

// A call-deflection rule made on its page in its editor.
TEST(PhoneBookDurability, ADeflectionRuleAddedInTheListsWindowSurvivesAKill) {
    isdnsim::test::SimProcess sim{kDurabilityNetwork};
    DaemonHome home;
    EXPECT_EQ(addAndKill(home, {"--deflection", "5551", "0301234567"}), "added 1");
    TJCallDeflectionTable rules;
    rules.LoadFromFile((home.dataFolder() / kCallDeflectionFileName).string());
    ASSERT_EQ(rules.RecordCount(), 1u);
    const auto& rule = static_cast<const TJCallDeflectionData&>(rules.GetRecord(0));
    EXPECT_EQ(rule.Msn, "5551");
    EXPECT_EQ(rule.Target.Digits, "0301234567");
    EXPECT_EQ(rule.Active, 255);
}

}  // namespace
}  // namespace korvane::test
