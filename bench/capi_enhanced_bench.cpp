// Supplementary services against the simulator in fast mode: the time from Hold until the
// line is held (state 14) and from Retrieve until it is connected again (state 5, B3 up).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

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

// Handles what arrives until `done`, waking at least every `sliceMs`.
void pump(platform::MessageLoop& loop, const std::function<bool()>& done, Millis sliceMs = 1) {
    while (!done()) {
        loop.waitAndProcess(sliceMs);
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
    void waitState(std::uint8_t state, Millis sliceMs = 1) {
        pump(
            loop, [&] { return phone.GetLineState(line) == state; }, sliceMs);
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

// The same while the call's data flows at its block pace: the window thread then fetches
// the CAPI messages at each block's turn, until the hold request brings the descriptor back
// into its waits. Before each hold the pace runs until the last retrieve's signalling is no
// longer recent.
void BM_HoldUntilHeldWhileDataFlows(benchmark::State& state) {
    Connected call;
    const std::vector<std::uint8_t> block(160, 0x2A);
    for (auto _ : state) {
        state.PauseTiming();
        const Millis start = steadyClock().nowMs();
        for (Millis due = start; !call.phone.ReceivesEachTurn() || due < start + 100;
             due += TCapiCore::kDataBlockMs) {
            while (steadyClock().nowMs() < due) {
                call.loop.waitAndProcess(due - steadyClock().nowMs());
            }
            std::size_t written = 0;
            call.phone.Write(call.line, block.data(), block.size(), written);
            if (due > start + 2 * TCapiCore::kSignallingActiveMs) {
                state.SkipWithError("the data flow did not take the descriptor out of the waits");
                return;
            }
        }
        state.ResumeTiming();
        // Only the messages wake the waits here: an answer left for a later turn would show.
        call.phone.Hold(call.line);
        call.waitState(kLineHeld, 1000);
        state.PauseTiming();
        call.phone.Retrieve(call.line);
        call.waitState(kLineConnected);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HoldUntilHeldWhileDataFlows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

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
