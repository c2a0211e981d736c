// Start-up time of korvane2 against the simulator: from launching the program until it
// reports its telephone window shown (a fresh process each time, on Qt's offscreen
// platform, without the splash screen). Ten repetitions; the median is the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace {

const char* const kNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
)";

void BM_Korvane2StartUntilWindowShown(benchmark::State& state) {
    isdnsim::test::SimProcess sim(kNetwork, true);
    const std::string home = sim.folder();
    const std::vector<std::string> env{
        "QT_QPA_PLATFORM=offscreen", "KORVANE_SOUND=virtual", "XDG_DATA_HOME=" + home + "/data",
        "XDG_CONFIG_HOME=" + home + "/config", "XDG_RUNTIME_DIR=" + home + "/run"};
    std::filesystem::create_directories(home + "/run");
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        korvane::testing::ChildProcess program({std::string(KORVANE_BIN_DIR) + "/korvane2", "-Q"},
                                               env);
        bool shown = false;
        while (auto line = program.readLine(30000)) {
            if (line->find("telephone window is shown") != std::string::npos) {
                shown = true;
                break;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        if (!shown) {
            state.SkipWithError("korvane2 did not show its window within 30 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
}
BENCHMARK(BM_Korvane2StartUntilWindowShown)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10);

}  // namespace
