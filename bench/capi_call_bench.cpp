// Call set-up from MakeCall to connected against the simulator in fast mode, and the CPU
// the engine spends per second of a connected call with audio in both directions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/recorder/alaw_mix_stream.h"
#include "bench/paced_blocks.h"
#include "capi/b_channel_sink.h"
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

// Records both sides of the call to one stereo MP3 file, as the call recorder does: side 1
// what the line receives, side 2 what is sent.
class BothSidesRecorder : public TBChannelSink {
  public:
    explicit BothSidesRecorder(const std::string& fileName)
        : stream_(fileName, true, TAlawMixStream::kModeStereo) {}
    ~BothSidesRecorder() override { stream_.Close(); }
    void BChannelReceived(TCapiLine&, std::span<const std::uint8_t> data) override {
        stream_.WriteSide(1, data.data(), static_cast<int>(data.size()));
    }
    void Sent(std::span<const std::uint8_t> data) {
        stream_.WriteSide(2, data.data(), static_cast<int>(data.size()));
    }
    bool WritesMp3() const { return stream_.FileName().ends_with(".mp3"); }

  private:
    TAlawMixStream stream_;
};

// Where the engine fetches the CAPI messages: on the window thread, from the application's
// descriptor in the message loop's poll set, or on a receive thread that relays them (as
// before; kept for a library without the descriptor), measured side by side.
enum class Receive { OnWindowThread, ByThread };

// A connected call at the B channel's own pace: one 160-byte block (20 ms of A-law) sent
// every 20 ms, the echo received at the simulator's real-time pace, the window thread idle
// in between. Each iteration is two seconds of call. The counters are what the whole
// process spends per second of call: CPU as a percentage of one core (and its user and
// system parts), and context switches. That includes the wake-up for each block's pace (as
// the sound card's block pace wakes the telephone), libcapi20's remote transport to the
// simulator over loopback TCP, and the engine; not the simulator, another process.
// BM_ConnectedCallFloor (call_floor_bench.cpp) is the same pace with no engine. The call's
// first seconds, while its set-up counts as recent signalling (the engine then wakes for
// every message), run before the measured iterations: a call lasts minutes.
void runPacedCall(benchmark::State& state, bool recordMp3,
                  Receive receive = Receive::OnWindowThread) {
    isdnsim::test::SimProcess sim(kNetwork, false);
    platform::MessageLoop loop;
    TCapiInstance<BenchPhone> phone;
    if (receive == Receive::ByThread) {
        ::setenv("KORVANE_CAPI_RECEIVE_THREAD", "1", 1);
    }
    phone.Register(2, 7, 2048);
    ::unsetenv("KORVANE_CAPI_RECEIVE_THREAD");
    if (phone.ReceivesOnWindowThread() != (receive == Receive::OnWindowThread)) {
        state.SkipWithError("the CAPI library gives no descriptor for the window thread to watch");
        return;
    }
    const std::uint32_t line = phone.GetCallLine(1);
    dialAndConnect(phone, loop, line);
    std::unique_ptr<BothSidesRecorder> recorder;
    if (recordMp3) {
        recorder = std::make_unique<BothSidesRecorder>(sim.folder() + "/call.mp3");
        if (!recorder->WritesMp3()) {
            state.SkipWithError("the MP3 encoder (libmp3lame.so.0) is not installed");
            return;
        }
        phone.GetLine(line).AddBChannelSink(*recorder);
    }
    const std::vector<std::uint8_t> block(160, 0x2A);
    bench::runPacedBlocks(
        state, [&](Millis ms) { loop.waitAndProcess(ms); },
        [&] {
            std::size_t written = 0;
            phone.Write(line, block.data(), block.size(), written);
            if (recorder) {
                recorder->Sent(block);
            }
        },
        TCapiCore::kSignallingActiveMs);
    if (recorder) {
        phone.GetLine(line).RemoveBChannelSink(*recorder);
    }
    hangUp(phone, loop, line);
}

void BM_ConnectedCallCpu(benchmark::State& state) {
    runPacedCall(state, false);
}
BENCHMARK(BM_ConnectedCallCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ConnectedCallCpuMp3(benchmark::State& state) {
    runPacedCall(state, true);
}
BENCHMARK(BM_ConnectedCallCpuMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ConnectedCallCpuReceiveThread(benchmark::State& state) {
    runPacedCall(state, false, Receive::ByThread);
}
BENCHMARK(BM_ConnectedCallCpuReceiveThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
