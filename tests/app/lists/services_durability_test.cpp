// A call-deflection rule added in the lists window is on the disk when its editor closes: the
// telephone killed with SIGKILL right after leaves a rules file that holds it.
#include <gtest/gtest.h>
#include <signal.h>

#include "daemon/isdn_daemon_ex.h"
#include "foundation/records/call_deflection_records.h"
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

TEST(ServicesDurability, ADeflectionRuleAddedInTheListsWindowSurvivesAKill) {
    isdnsim::test::SimProcess sim{kNetwork};
    DaemonHome home;
    std::vector<std::string> environment = home.environment();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    ::korvane::testing::ChildProcess telephone(
        {KORVANE_LISTS_HELPER, "--deflection", "5551", "0301234567"}, environment);
    ASSERT_TRUE(telephone.started());
    const auto added = telephone.waitForLine("added", 60000);
    ASSERT_TRUE(added.has_value()) << "the helper said nothing";
    EXPECT_EQ(*added, "added 1");
    ASSERT_EQ(::kill(telephone.pid(), SIGKILL), 0);
    telephone.wait();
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
