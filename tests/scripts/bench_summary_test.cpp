// bench/summary.py on small fixture results: a cost over its floor measured in the same run
// ("over:METRIC:REFERENCE") is judged against its goal, the worst matched benchmark decides,
// and a goal whose floor did not run is "not run" rather than met.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

using korvane::testing::runCommand;
using korvane::testing::TempFolder;

const std::string kSummary = KORVANE_TEST_DATA "/../bench/summary.py";

std::string run(const std::string& name, double cpuPercent) {
    return R"({"name": ")" + name + R"(", "run_name": ")" + name +
           R"(", "run_type": "iteration", "real_time": 1, "cpu_time": 1, "time_unit": "s", )" +
           R"("cpu_percent": )" + std::to_string(cpuPercent) + "}";
}

// The goal's row of the summary's table.
std::string goalRow(const std::string& summary) {
    const auto begin = summary.find("call-over-floor");
    return begin == std::string::npos ? std::string{}
                                      : summary.substr(begin, summary.find('\n', begin) - begin);
}

TEST(BenchSummary, CostOverItsFloorFromTheSameRun) {
    struct Case {
        const char* what;
        std::string runs;
        const char* measured;
        const char* verdict;
        const char* decidedBy;
        int status;
    };
    const Case cases[] = {
        {"within the ratio", run("Call", 0.6) + ", " + run("Floor", 0.5), "1.20 x", "met", "Call",
         0},
        {"over the ratio", run("Call", 0.8) + ", " + run("Floor", 0.5), "1.60 x", "missed", "Call",
         1},
        {"the worst call decides",
         run("Call", 0.5) + ", " + run("CallMp3", 1.0) + ", " + run("Floor", 0.5), "2.00 x",
         "missed", "CallMp3", 1},
        {"no floor measured", run("Call", 0.6), " - ", "not run", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("goals.txt",
                     "call-over-floor  Call.*  over:cpu_percent:Floor  <=  1.25  x  the call\n");
        folder.write("bench_call.json", "{\"benchmarks\": [" + c.runs + "]}");
        const auto result = runCommand("python3 '" + kSummary + "' '" + folder.file("goals.txt") +
                                       "' '" + folder.file("bench_call.json") + "' 2>&1");
        EXPECT_EQ(result.status, c.status) << result.text;
        const std::string row = goalRow(result.text);
        for (const char* part : {c.measured, c.verdict, c.decidedBy}) {
            EXPECT_NE(row.find(part), std::string::npos) << part << " in\n" << result.text;
        }
    }
}

}  // namespace
