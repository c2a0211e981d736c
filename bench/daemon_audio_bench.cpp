// The telephone as a person hears it: the whole daemon (in this process) against the
// simulator, with a virtual sound card whose speaker keeps the time of every block it plays
// and whose microphone speaks a noise known by its sample index.
//
// - BM_RingAfterConnectInd: from the simulator's CONNECT_IND (the control command that
//   places the call) to the first ring sample at the speaker (the first block's play time
//   less its length), median and worst of the calls.
// - BM_BridgeRoundTrip: the microphone's noise, echoed by the party, back at the speaker:
//   each call's median delay, from the signal by cross-correlation; median and worst of the
//   calls.
// - BM_BridgedCallCpu: what the process spends per second of a bridged call (sound card both
//   ways, the line at its 20 ms pace), as a percentage of one core, and how often the window
//   thread (this one, running the daemon's loop) went to sleep and woke again.
//
// Each runs 100 calls; KORVANE_BENCH_CALLS=N runs N for a quick look.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "daemon/kv20_daemon.h"
#include "daemon/sound_handler.h"
#include "tests/daemon/bridge_delay.h"
#include "tests/daemon/daemon_telephone.h"
#include "tests/daemon/wave_samples.h"
#include "tests/tools/isdnsim/door_network.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace {

using namespace korvane;
using korvane::test::NoiseMicrophone;
using korvane::test::TimedSpeaker;

int callCount() {
    const char* text = std::getenv("KORVANE_BENCH_CALLS");
    const int count = text != nullptr ? std::atoi(text) : 0;
    return count > 0 ? count : 100;
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The calling thread's voluntary context switches: each is a wait that slept.
double threadSleeps() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_nvcsw);
}

double msBetween(test::SteadyTime from, test::SteadyTime to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The daemon in this process on its own folders, against a simulator whose caller echoes
// what it hears, its sound card the virtual one of the speaker and microphone given.
class Telephone {
  public:
    Telephone() {
        started =
            daemon->Start(false, 0, nullptr) == kDaemonStarted && daemon->SoundHandler() != nullptr;
        if (started) {
            TKVSoundHandler& sound = *daemon->SoundHandler();
            sound.Wave().SetBackend(test::virtualCard(speaker, microphone));
            sound.SoundDir = sim.folder();
            std::ofstream(sim.folder() + "/ringin.wav", std::ios::binary)
                << test::waveFile(test::sine(425, 8000, 8000));
        }
    }
    ~Telephone() {
        if (daemon->Active()) {
            daemon->Stop();
        }
    }
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        return testing::pumpUntil(loop, done, timeoutMs);
    }
    // Places the caller's call; the simulator's id of it.
    std::string call() {
        const std::string reply = sim.ok("call door");
        return reply.substr(reply.rfind(' ') + 1);
    }
    bool answer() { return test::answerRingingCall(*daemon, loop) != 0; }
    bool hangUp(const std::string& id) {
        sim.ok("hangup " + id);
        return pumpUntil([&] { return test::busyCallLine(daemon->Engine()) == 0; });
    }

    test::DaemonHome home;
    isdnsim::test::SimProcess sim{isdnsim::test::doorNetwork("echo"), false};
    platform::MessageLoop loop;
    std::shared_ptr<TimedSpeaker> speaker = std::make_shared<TimedSpeaker>();
    std::shared_ptr<NoiseMicrophone> microphone = std::make_shared<NoiseMicrophone>();
    std::unique_ptr<TISDNDmnKV20> daemon = test::makeDaemon(loop);
    bool started = false;
};

void report(benchmark::State& state, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    state.counters["median_ms"] = values[values.size() / 2];
    state.counters["worst_ms"] = values.back();
    state.counters["calls"] = static_cast<double>(values.size());
}

void BM_RingAfterConnectInd(benchmark::State& state) {
    Telephone phone;
    if (!phone.started) {
        state.SkipWithError("the telephone did not start against the simulator");
        return;
    }
    std::vector<double> delays;
    for (auto _ : state) {
        for (int n = callCount(); n > 0; --n) {
            phone.speaker->clear();
            const auto placed = std::chrono::steady_clock::now();
            const std::string id = phone.call();
            if (!phone.pumpUntil([&] { return !phone.speaker->blocks().empty(); })) {
                state.SkipWithError("the ring did not reach the speaker");
                return;
            }
            const TimedSpeaker::Block first = phone.speaker->blocks().front();
            const auto played =
                first.at - std::chrono::microseconds(first.samples.size() * 1000000 / 8000);
            delays.push_back(std::max(msBetween(placed, played), 0.0));
            if (!phone.hangUp(id)) {
                state.SkipWithError("the call did not end");
                return;
            }
        }
        state.SetIterationTime(test::medianOf(delays) / 1000);
    }
    report(state, delays);
}
BENCHMARK(BM_RingAfterConnectInd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_BridgeRoundTrip(benchmark::State& state) {
    Telephone phone;
    if (!phone.started) {
        state.SkipWithError("the telephone did not start against the simulator");
        return;
    }
    std::vector<double> perCall;
    for (auto _ : state) {
        for (int n = callCount(); n > 0; --n) {
            const std::string id = phone.call();
            if (!phone.answer()) {
                state.SkipWithError("the call was not answered");
                return;
            }
            phone.speaker->clear();
            const auto since = std::chrono::steady_clock::now();
            phone.pumpUntil([&] {
                const auto blocks = phone.speaker->blocks();
                return !blocks.empty() && blocks.back().at - since > std::chrono::milliseconds(800);
            });
            const std::vector<double> delays =
                test::echoDelaysMs(*phone.microphone, *phone.speaker, since, 6);
            if (!delays.empty()) {
                perCall.push_back(test::medianOf(delays));
            }
            if (!phone.hangUp(id)) {
                state.SkipWithError("the call did not end");
                return;
            }
        }
        if (perCall.empty()) {
            state.SkipWithError("no echo was recognised at the speaker");
            return;
        }
        state.SetIterationTime(test::medianOf(perCall) / 1000);
    }
    report(state, perCall);
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_BridgedCallCpu(benchmark::State& state) {
    Telephone phone;
    if (!phone.started) {
        state.SkipWithError("the telephone did not start against the simulator");
        return;
    }
    const std::string id = phone.call();
    if (!phone.answer()) {
        state.SkipWithError("the call was not answered");
        return;
    }
    double cpu = 0;
    double sleeps = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        const double sleptBefore = threadSleeps();
        const auto start = std::chrono::steady_clock::now();
        phone.pumpUntil([] { return false; }, 5000);
        cpu += cpuSeconds() - before;
        sleeps += threadSleeps() - sleptBefore;
        seconds += msBetween(start, std::chrono::steady_clock::now()) / 1000;
    }
    state.counters["cpu_percent"] = cpu * 100 / seconds;
    state.counters["cpu_ms_per_s"] = cpu * 1000 / seconds;
    state.counters["window_thread_wakeups_per_s"] = sleeps / seconds;
    phone.hangUp(id);
}
BENCHMARK(BM_BridgedCallCpu)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
