// Call set-up from MakeCall to connected against the simulator in fast mode, and the CPU
// the engine spends per second of a connected call with audio in both directions.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <functional>
#include <memory>

#include "capi/basic.h"
#include "capi/capi_instance.h"
#include "platform/msg/message_loop.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace {

using namespace korvane;

const char* const kNetwork = R"(
[controller 1]
channels = 2
msn = 5551

[party 100]
script = answer; echo
)";

class BenchPhone : public TCapiBasic {
  public:
    BenchPhone() { ListenEnabled = false; }
    void DoTrace(const std::string&) override {}
    void DoDataReceived(TCapiLine&, const std::uint8_t*, std::size_t length) override {
        received += length;
    }
    std::size_t received = 0;
};

void pump(platform::MessageLoop& loop, const std::function<bool()>& done) {
    while (!done()) {
        loop.waitAndProcess(1);
    }
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void dialAndConnect(BenchPhone& phone, platform::MessageLoop& loop, std::uint32_t line) {
    TCapiLine& l = phone.GetLine(line);
    l.CalledNumber.Digits = "100";
    l.CalledNumber.NumberingPlan = 1;
    phone.MakeCall(line, 0);
    pump(loop, [&] { return phone.GetLineState(line) == kLineConnected; });
}

void hangUp(BenchPhone& phone, platform::MessageLoop& loop, std::uint32_t line) {
    phone.HangUp(line, 0);
    pump(loop, [&] { return phone.GetLineState(line) == kLineIdle; });
}

void BM_CallSetup(benchmark::State& state) {
    isdnsim::test::SimProcess sim(kNetwork, true);
    platform::MessageLoop loop;
    TCapiInstance<BenchPhone> phone;
    phone.Register(2, 7, 2048);
    const std::uint32_t line = phone.GetCallLine(1);
    for (auto _ : state) {
        dialAndConnect(phone, loop, line);
        state.PauseTiming();
        hangUp(phone, loop, line);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CallSetup)->Unit(benchmark::kMillisecond)->UseRealTime();

// One second of audio each way at the B channel's own pace (the simulator in real time).
void BM_ConnectedCallCpu(benchmark::State& state) {
    isdnsim::test::SimProcess sim(kNetwork, false);
    platform::MessageLoop loop;
    TCapiInstance<BenchPhone> phone;
    phone.Register(2, 7, 2048);
    const std::uint32_t line = phone.GetCallLine(1);
    dialAndConnect(phone, loop, line);
    std::vector<std::uint8_t> block(160, 0x2A);
    double cpu = 0;
    double audio = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        const std::size_t target = phone.received + 8000;
        const Millis start = steadyClock().nowMs();
        std::size_t sent = 0;
        while (phone.received < target) {
            const std::size_t due = (steadyClock().nowMs() - start) * 8;
            while (sent < due) {
                std::size_t written = 0;
                phone.Write(line, block.data(), block.size(), written);
                if (written == 0) {
                    break;
                }
                sent += written;
            }
            loop.waitAndProcess(2);
        }
        cpu += processCpuSeconds() - cpuBefore;
        audio += 1.0;
    }
    state.counters["cpu_ms_per_audio_s"] = cpu * 1000 / audio;
    hangUp(phone, loop, line);
}
BENCHMARK(BM_ConnectedCallCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
