// The CPU an answering-machine call costs: an incoming call from the simulator (real-time B
// channel, the caller speaking all the time) taken by the answering machine's script,
// which plays the announcement and records both sides to MP3 until its limit, then hangs
// up. The counter is what the whole process spends per second of call, in % of one core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "capi/capi_instance.h"
#include "capi/script.h"
#include "platform/msg/message_loop.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace {

using namespace korvane;

// The section name is what "call anna" below refers to, speech.wav is handed to the simulator
// under that same name, and the number called is the controller's msn.
const char* const kNetwork = R"(
[controller 1]
channels = 2
msn = 5551

[caller anna]
from = 5550100
to = 5551
script = loop speech.wav
)";

// A file that cannot be opened gives an empty string, not an error.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// User plus system time over all threads of this process; child processes are not counted.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Hands the script the text in params whichever value the first argument has, so params must be
// set before a call arrives.
class Machine : public TCapiScript {
  public:
    std::string params;
    bool GetScriptParams(std::uint32_t, bool& run, std::string& text) override {
        run = true;
        text = params;
        return true;
    }
    std::uint8_t GetRecordingMode(TCapiLine&) override { return TAlawMixStream::kModeStereo; }
    void DoTrace(const std::string&) override {}
};

void BM_AnsweringMachineCallMp3(benchmark::State& state) {
    isdnsim::test::SimProcess sim(kNetwork, false,
                                  {{"speech.wav", fileBytes(std::string(KORVANE_TEST_DATA) +
                                                            "/capi/data/caller_speech.wav")}});
    platform::MessageLoop loop;
    TCapiInstance<Machine> phone;
    const std::string recording = sim.folder() + "/rec.mp3";
    phone.params = "\"DelayUntilAccept=0\", \"AnnouncementFile=" + std::string(KORVANE_TEST_DATA) +
                   "/../data/isdnsim/announcement.wav\", \"RecordingFile=" + recording +
                   "\", \"MaxRecordTime=3\"";
    phone.UseMp3 = true;
    phone.SetScriptEnabled(true);
    phone.Register(2, 7, 2048);
    double cpu = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Removing the last recording first makes the existence check below speak for this
        // iteration alone.
        std::filesystem::remove(recording);
        const double before = processCpuSeconds();
        const Millis start = steadyClock().nowMs();
        sim.ok("call anna");
        // No script runs yet just after the call is placed, so the wait ends only once one has
        // been seen running and then none is. Without this flag the first pass could end it. There
        // is no timeout: the script has to end by itself, which MaxRecordTime is there for.
        bool started = false;
        for (;;) {
            loop.waitAndProcess(20);
            bool running = false;
            // Lines are numbered from 1, so the last one is LineCount() itself.
            for (std::uint32_t n = 1; n <= phone.LineCount(); ++n) {
                running = running || phone.IsScriptRunning(n);
            }
            started = started || running;
            if (started && !running) {
                break;
            }
        }
        cpu += processCpuSeconds() - before;
        seconds += (steadyClock().nowMs() - start) / 1000.0;
        if (!std::filesystem::exists(recording)) {
            state.SkipWithError("no MP3 was written: is libmp3lame.so.0 installed?");
            break;
        }
    }
    // For example, 0.06 s of processor time over 3 s of calls gives 2 percent. The seconds run
    // from placing the call to the script's end, and the polling above is part of the cost.
    state.counters["cpu_percent"] = seconds > 0 ? cpu * 100 / seconds : 0;
    state.counters["call_seconds"] = seconds / static_cast<double>(state.iterations());
    phone.Release();
}
BENCHMARK(BM_AnsweringMachineCallMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
