// A planned call that the user re-planned or completed is on the disk when the click ends:
// the telephone killed with SIGKILL right after it loses nothing.
#include <signal.h>

#include "daemon/isdn_daemon_ex.h"
#include "foundation/records/call_planner_records.h"
#include "tests/daemon/daemon_telephone.h"
#include "tests/support/child_process.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

const char* const kPlannerKillNetwork = R"(
[controller 1]
channels = 2
msn = 5551
options = internal
)";

TEST(PlannerKill, ARePlannedAndACompletedCallSurviveAKill) {
    isdnsim::test::SimProcess sim(kPlannerKillNetwork);
    DaemonHome home;
    // The same moment at which the probe stops its planner's clock; the due times expected below
    // are counted from it.
    const TDateTime now = EncodeDateTime(2024, 3, 11, 9, 0);
    const std::filesystem::path file = home.dataFolder() / kCallPlannerFileName;
    std::filesystem::create_directories(home.dataFolder());
    {
        // The table lives only in this block: the call is posted, saved and let go before the
        // probe starts and loads the file. It is due in two days, so both steps visibly move its
        // time.
        TJCallPlannerTable plans;
        auto& call = static_cast<TJCallPlannerData&>(*plans.Append());
        call.SetProject("Angebot");
        call.Entry().SetName("Anna Berg");
        call.Entry().SetNumber("030 1234567");
        call.SetDueTime(now + 2);
        plans.PostCurrent();
        plans.SaveToFile(file.string());
    }
    // Loads the file anew each time. If it does not hold exactly one call, the check fails and an
    // empty call is returned, so callers never get a null pointer.
    auto onDisk = [&] {
        TJCallPlannerTable saved;
        saved.LoadFromFile(file.string());
        EXPECT_EQ(saved.RecordCount(), 1u);
        auto call = std::make_unique<TJCallPlannerData>();
        if (saved.RecordCount() == 1) {
            call->Assign(saved.GetRecord(0));
        }
        return call;
    };
    std::vector<std::string> environment = home.environment();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    testing::ChildProcess probe({KORVANE_PLANNER_PROBE}, environment);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.waitForLine("replanned", 60000)) << "the probe did not get that far";
    // Re-planned: on the disk while the program still runs.
    EXPECT_DOUBLE_EQ(onDisk()->DueTime(), now + 1.0 / 24);
    // The probe waits for this line before its second step, so the look at the disk above cannot
    // see the completed state.
    probe.writeLine("next");
    ASSERT_TRUE(probe.waitForLine("completed", 30000));
    ::kill(probe.pid(), SIGKILL);
    const std::unique_ptr<TJCallPlannerData> call = onDisk();
    EXPECT_EQ(call->Project(), "Angebot");
    EXPECT_EQ(call->Done(), 1);
    // Completing a call also sets its time to the moment of completion, here an hour before the
    // re-planned one.
    EXPECT_DOUBLE_EQ(call->DueTime(), now);
}

}  // namespace
}  // namespace korvane::test
