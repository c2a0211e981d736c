// Opening the options dialog on the running telephone (daemon, hidden main form and telephone
// window against the simulator, on Qt's offscreen platform): from the dialog's creation until
// it is shown with every page loaded. Each iteration opens a new dialog, as the menu does.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <memory>

#include "app/frm_korvane.h"
#include "app/options/frm_optionen.h"
#include "controls/message_bridge.h"
#include "daemon/kv20_daemon.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane {
namespace {

const char* const kNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
)";

// The simulator (which gives the process its HOME and CAPI), folders of its own, and the
// telephone started as korvane2 starts it.
struct Telephone {
    Telephone() {
        const std::string home = sim.folder();
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
        ::setenv("KORVANE_SOUND", "virtual", 1);
        std::filesystem::create_directories(home + "/run");
        std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
        daemon = std::make_unique<TISDNDmnKV20>(
            nullptr, TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
        hidden = std::make_unique<TfrmKorvane>(loop, *daemon, localize,
                                               TfrmKorvane::Options{{"-Q"}, false});
        started = hidden->FormCreate() == kDaemonStarted;
    }
    ~Telephone() {
        hidden.reset();
        daemon.reset();
    }
    isdnsim::test::SimProcess sim{kNetwork, true};
    platform::MessageLoop loop;
    QtMessageBridge bridge{loop};
    TLocalize localize;
    std::unique_ptr<TISDNDmnKV20> daemon;
    std::unique_ptr<TfrmKorvane> hidden;
    bool started = false;
};

void BM_OptionsDialogOpen(benchmark::State& state) {
    Telephone telephone;
    if (!telephone.started) {
        state.SkipWithError("the telephone did not start against the simulator");
        return;
    }
    TfrmMain* window = telephone.hidden->MainForm();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        auto dialog = std::make_unique<TfrmOptionen>(
            TOptionsContext{*telephone.daemon, telephone.localize, window, {}},
            telephone.hidden->ThemeManager(), window);
        dialog->show();
        QApplication::processEvents();  // the dialog is laid out and painted
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        dialog.reset();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_OptionsDialogOpen)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(5);

}  // namespace
}  // namespace korvane
