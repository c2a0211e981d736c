// Throughput of post + dispatch and latency of a cross-thread send on the message loop.
#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/msg/message_loop.h"

namespace korvane::platform {
namespace {

constexpr std::uint32_t kPing = kWmUser + 1;

// Posts a batch from the loop's own thread, then dispatches it.
void BM_PostAndDispatch(benchmark::State& state) {
    MessageLoop loop;
    std::int64_t handled = 0;
    MessageTarget target(loop, [&](const Message&) -> LResult {
        ++handled;
        return 0;
    });
    const auto batch = state.range(0);
    for (auto _ : state) {
        for (std::int64_t i = 0; i < batch; ++i) {
            postMessage(target.handle(), kPing, 0, i);
        }
        loop.processMessages();
    }
    state.SetItemsProcessed(handled);
}
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(64)->Arg(1024);

// Another thread posts while the loop runs; measures messages handled per second.
void BM_PostFromAnotherThread(benchmark::State& state) {
    MessageLoop loop;
    std::int64_t handled = 0;
    MessageTarget target(loop, [&](const Message& m) -> LResult {
        ++handled;
        if (m.lParam == 1) {
            loop.quit();
        }
        return 0;
    });
    constexpr int kBatch = 10000;
    for (auto _ : state) {
        std::thread poster([&] {
            for (int i = 0; i < kBatch; ++i) {
                postMessage(target.handle(), kPing, 0, i == kBatch - 1 ? 1 : 0);
            }
        });
        loop.run();
        poster.join();
    }
    state.SetItemsProcessed(handled);
}
BENCHMARK(BM_PostFromAnotherThread)->UseRealTime();

// Round trip of a send to a loop running on another thread, from a plain thread or (with
// the argument 1) from a thread with a loop of its own, which serves its sends while waiting.
void BM_CrossThreadSend(benchmark::State& state) {
    std::promise<std::pair<MessageLoop*, TargetHandle>> ready;
    std::thread receiver([&] {
        MessageLoop loop;
        MessageTarget target(loop, [](const Message& m) { return static_cast<LResult>(m.wParam); });
        ready.set_value({&loop, target.handle()});
        loop.run();
    });
    const auto [loop, target] = ready.get_future().get();
    std::unique_ptr<MessageLoop> own;
    if (state.range(0) == 1) {
        own = std::make_unique<MessageLoop>();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sendMessage(target, kPing, 1).result);
    }
    loop->quit();
    receiver.join();
}
BENCHMARK(BM_CrossThreadSend)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
}  // namespace korvane::platform
