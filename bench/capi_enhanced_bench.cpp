// Supplementary services against the simulator in fast mode: the time from Hold until the
// line is held (state 14) and from Retrieve until it is connected again (state 5, B3 up).
#include <benchmark/benchmark.h>

#include <functional>

#include "capi/capi_instance.h"
#include "capi/enhanced.h"
#include "platform/msg/message_loop.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace {

using namespace korvane;

const char* const kNetwork = R"(
[controller 1]
channels = 2
msn = 5551
options = internal dtmf supplementary-services
services = hold tp ect 3pty

[party 100]
script = answer; wait 1000000
)";

class BenchPhone : public TCapiEnhanced {
  public:
    BenchPhone() { ListenEnabled = false; }
    void DoTrace(const std::string&) override {}
};

void pump(platform::MessageLoop& loop, const std::function<bool()>& done) {
    while (!done()) {
        loop.waitAndProcess(1);
    }
}

// A registered phone with one connected call on `line`.
struct Connected {
    isdnsim::test::SimProcess sim{kNetwork, true};
    platform::MessageLoop loop;
    TCapiInstance<BenchPhone> phone;
    std::uint32_t line = 0;

    Connected() {
        phone.Register(2, 7, 2048);
        line = phone.GetCallLine(1);
        TCapiLine& l = phone.GetLine(line);
        l.CalledNumber.Digits = "100";
        l.CalledNumber.NumberingPlan = 1;
        phone.MakeCall(line, 0);
        pump(loop, [&] { return phone.GetLineState(line) == kLineConnected; });
    }
    void waitState(std::uint8_t state) {
        pump(loop, [&] { return phone.GetLineState(line) == state; });
    }
};

void BM_HoldUntilHeld(benchmark::State& state) {
    Connected call;
    for (auto _ : state) {
        call.phone.Hold(call.line);
        call.waitState(kLineHeld);
        state.PauseTiming();
        call.phone.Retrieve(call.line);
        call.waitState(kLineConnected);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HoldUntilHeld)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RetrieveUntilConnected(benchmark::State& state) {
    Connected call;
    for (auto _ : state) {
        state.PauseTiming();
        call.phone.Hold(call.line);
        call.waitState(kLineHeld);
        state.ResumeTiming();
        call.phone.Retrieve(call.line);
        call.waitState(kLineConnected);
    }
}
BENCHMARK(BM_RetrieveUntilConnected)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
