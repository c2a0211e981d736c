// A connected call's block pace for the CPU benchmarks: each iteration is two seconds of
// call at one block every 20 ms, and what the process spends meanwhile becomes the
// benchmark's counters.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <functional>

#include "platform/base/clock.h"

namespace korvane::bench {

// What the process has spent so far: CPU time (user and system) and context switches of
// all its threads.
struct ProcessUsage {
    double userSeconds = 0;
    double systemSeconds = 0;
    double contextSwitches = 0;

    static ProcessUsage now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return {static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6,
                static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6,
                static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw)};
    }
};

// Runs the iterations: before each block is due, `waitAtMost(ms)` waits for what arrives
// and handles it; when it is due, `sendBlock()` sends it. The counters are per second of
// call: cpu_percent (of one core; user_percent and system_percent its parts) and
// context_switches_per_s. The pace runs `settleMs` before the first iteration, unmeasured
// (the first moments of a call, while its set-up is still recent).
inline void runPacedBlocks(benchmark::State& state, const std::function<void(Millis)>& waitAtMost,
                           const std::function<void()>& sendBlock, Millis settleMs = 0) {
    constexpr Millis kBlockMs = 20;
    constexpr Millis kCallMs = 2000;
    const auto pace = [&](Millis forMs) {
        const Millis start = steadyClock().nowMs();
        for (Millis due = start; due < start + forMs; due += kBlockMs) {
            for (Millis now = steadyClock().nowMs(); now < due; now = steadyClock().nowMs()) {
                waitAtMost(due - now);
            }
            sendBlock();
        }
    };
    pace(settleMs);
    ProcessUsage spent;
    double seconds = 0;
    for (auto _ : state) {
        const ProcessUsage before = ProcessUsage::now();
        const Millis start = steadyClock().nowMs();
        pace(kCallMs);
        const ProcessUsage after = ProcessUsage::now();
        spent.userSeconds += after.userSeconds - before.userSeconds;
        spent.systemSeconds += after.systemSeconds - before.systemSeconds;
        spent.contextSwitches += after.contextSwitches - before.contextSwitches;
        seconds += static_cast<double>(steadyClock().nowMs() - start) / 1000.0;
    }
    state.counters["cpu_percent"] = (spent.userSeconds + spent.systemSeconds) * 100 / seconds;
    state.counters["user_percent"] = spent.userSeconds * 100 / seconds;
    state.counters["system_percent"] = spent.systemSeconds * 100 / seconds;
    state.counters["context_switches_per_s"] = spent.contextSwitches / seconds;
}

}  // namespace korvane::bench
