// Descriptors watched by a message loop: their handlers run on the loop's thread in every
// way the loop is driven, after the sends, and a watch ends when it is destroyed. A
// descriptor can leave the waits for a while and be looked at in every turn instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/msg/message_loop.h"

namespace korvane::platform {
namespace {

constexpr std::uint32_t kPing = kWmUser + 1;

// A non-blocking pipe; the loop watches its reading end.
class Pipe {
  public:
    Pipe() {
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
    }
    ~Pipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return fds_[0]; }
    void write(const std::string& bytes) const {
        ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything that waits in the pipe.
    std::string drain() const {
        std::string all;
        char buffer[64];
        for (ssize_t n; (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;) {
            all.append(buffer, static_cast<std::size_t>(n));
        }
        return all;
    }

  private:
    int fds_[2] = {-1, -1};
};

// How the loop is driven while the pipe has something to read.
struct Drive {
    const char* name;
    std::function<void(MessageLoop&)> turn;
};

TEST(DescriptorWatch, AReadableDescriptorIsHandledOnTheLoopThreadHoweverTheLoopIsDriven) {
    const Drive drives[] = {
        {"processMessages", [](MessageLoop& loop) { loop.processMessages(); }},
        {"waitAndProcess",
         [](MessageLoop& loop) {
             while (loop.waitAndProcess(kInfinite) == 0) {
             }
         }},
        {"run", [](MessageLoop& loop) { loop.run(); }},
    };
    for (const Drive& drive : drives) {
        SCOPED_TRACE(drive.name);
        MessageLoop loop;
        Pipe pipe;
        std::string received;
        std::thread::id handledOn;
        auto watch = loop.watchDescriptor(pipe.readEnd(), [&] {
            received += pipe.drain();
            handledOn = std::this_thread::get_id();
            loop.quit();
        });
        // Written from another thread, while the loop waits (or before it looks).
        std::thread writer([&] { pipe.write("abc"); });
        if (std::string(drive.name) == "processMessages") {
            writer.join();
            drive.turn(loop);
        } else {
            drive.turn(loop);
            writer.join();
        }
        EXPECT_EQ(received, "abc");
        EXPECT_EQ(handledOn, std::this_thread::get_id());
    }
}

TEST(DescriptorWatch, SendsComeBeforeTheDescriptorAndPostsAfterIt) {
    MessageLoop loop;
    Pipe pipe;
    std::vector<std::string> order;
    MessageTarget target(loop, [&](const Message& m) -> LResult {
        order.push_back(m.wParam == 1 ? "send" : "post");
        return 0;
    });
    auto watch = loop.watchDescriptor(pipe.readEnd(), [&] {
        pipe.drain();
        order.push_back("descriptor");
    });
    postMessage(target.handle(), kPing, 2);
    pipe.write("x");
    std::thread([&] { ASSERT_TRUE(sendNotifyMessage(target.handle(), kPing, 1)); }).join();
    EXPECT_EQ(loop.waitAndProcess(kInfinite), 3);
    EXPECT_EQ(order, (std::vector<std::string>{"send", "descriptor", "post"}));
}

// A handler may read without looking again only where the loop's own look found the
// descriptor readable and nothing that could have read it ran since.
TEST(DescriptorWatch, ReadableForCertainOnlyWhenNothingRanSinceTheLoopsLook) {
    struct Case {
        const char* name;
        bool eachTurn;              // looked at in the turn, not in the wait
        bool sendFirst;             // a send is served between the look and the handlers
        bool reported;              // an embedding loop reports readiness the look does not find
        int readable;               // pipes with something to read, each with its watch
        std::vector<bool> certain;  // what each handler is told, in order
    };
    const Case cases[] = {
        {"found by the wait", false, false, false, 1, {true}},
        {"found by the turn's look", true, false, false, 1, {true}},
        {"a send ran after the wait", false, true, false, 1, {false}},
        {"a send ran after the turn's look", true, true, false, 1, {false}},
        {"reported, but not found", false, false, true, 0, {false}},
        {"another handler ran first", false, false, false, 2, {true, false}},
        {"another handler ran first in the turn", true, false, false, 2, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLoop loop;
        MessageTarget target(loop, [](const Message&) -> LResult { return 0; });
        Pipe pipes[2];
        std::vector<std::unique_ptr<DescriptorWatch>> watches;
        std::vector<bool> certain;
        for (const Pipe& pipe : pipes) {
            const std::size_t index = watches.size();
            watches.push_back(loop.watchDescriptor(pipe.readEnd(), [&, index] {
                certain.push_back(watches[index]->readableForCertain());
                pipe.drain();
            }));
            if (c.eachTurn) {
                watches.back()->lookEachTurn(60000, 20);
            }
        }
        for (int i = 0; i < c.readable; ++i) {
            pipes[i].write("x");
        }
        if (c.sendFirst) {
            std::thread([&] { ASSERT_TRUE(sendNotifyMessage(target.handle(), kPing, 1)); }).join();
        }
        if (c.reported) {
            loop.descriptorReadable(pipes[0].readEnd());
            loop.processMessages();
        } else if (c.eachTurn) {
            loop.processMessages();
        } else {
            loop.waitAndProcess(kInfinite);
        }
        EXPECT_EQ(certain, c.certain);
    }
}

TEST(DescriptorWatch, AnEndedWatchIsNoLongerHandledNorWaitedFor) {
    MessageLoop loop;
    Pipe first;
    Pipe second;
    int firstCalls = 0;
    int secondCalls = 0;
    std::unique_ptr<DescriptorWatch> secondWatch;
    // The first handler ends the second watch, whose descriptor is readable too.
    auto firstWatch = loop.watchDescriptor(first.readEnd(), [&] {
        ++firstCalls;
        first.drain();
        secondWatch.reset();
    });
    secondWatch = loop.watchDescriptor(second.readEnd(), [&] { ++secondCalls; });
    EXPECT_EQ(loop.watchedDescriptors(), (std::vector<int>{first.readEnd(), second.readEnd()}));
    first.write("1");
    second.write("2");
    loop.processMessages();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0) << "a watch ended by an earlier handler of the same turn ran";
    EXPECT_EQ(loop.watchedDescriptors(), (std::vector<int>{first.readEnd()}));
    // Its descriptor stays readable, and the wait does not wake for it.
    firstWatch.reset();
    EXPECT_EQ(loop.waitAndProcess(0), 0);
    EXPECT_TRUE(loop.watchedDescriptors().empty());
}

TEST(DescriptorWatch, AnEmbeddingLoopIsToldOfEveryChangeAndReportsReadiness) {
    MessageLoop loop;
    Pipe pipe;
    int changes = 0;
    loop.setWatchesChangedHandler([&] { ++changes; });
    int calls = 0;
    auto watch = loop.watchDescriptor(pipe.readEnd(), [&] { ++calls; });
    EXPECT_EQ(changes, 1);
    // Ended on another thread: the loop's thread is told on its next turn.
    std::thread([&] { watch.reset(); }).join();
    EXPECT_EQ(changes, 1);
    loop.processMessages();
    EXPECT_EQ(changes, 2);
    // Reported readable by the embedding loop (nothing to read: the handler still runs).
    watch = loop.watchDescriptor(pipe.readEnd(), [&] { ++calls; });
    loop.descriptorReadable(pipe.readEnd());
    loop.processMessages();
    EXPECT_EQ(calls, 1);
    loop.processMessages();
    EXPECT_EQ(calls, 1) << "not readable, not reported: not handled";
}

TEST(DescriptorWatchEachTurn, TheWaitsLeaveItOutAndEveryTurnReadsItInItsPlace) {
    ManualClock clock;
    MessageLoop loop(clock);
    Pipe pipe;
    std::vector<std::string> order;
    MessageTarget target(loop, [&](const Message& m) -> LResult {
        order.push_back(m.wParam == 1 ? "send" : "post");
        return 0;
    });
    auto watch = loop.watchDescriptor(pipe.readEnd(), [&] { order.push_back(pipe.drain()); });
    watch->lookEachTurn(40, 20);
    EXPECT_TRUE(watch->lookedAtEachTurn());
    EXPECT_TRUE(loop.watchedDescriptors().empty()) << "an embedding loop still waits on it";
    EXPECT_EQ(loop.nextTimerDelay(), 20u) << "no wait may outlast the next look";
    pollfd wake{loop.wakeFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&wake, 1, 0), 1) << "an embedding loop is not told to ask for the delay";
    loop.processMessages();

    // Whatever wakes the loop, the turn reads what waits, after the sends, before the posts.
    pipe.write("a");
    postMessage(target.handle(), kPing, 2);
    std::thread([&] { ASSERT_TRUE(sendNotifyMessage(target.handle(), kPing, 1)); }).join();
    EXPECT_EQ(loop.waitAndProcess(kInfinite), 3);
    EXPECT_EQ(order, (std::vector<std::string>{"send", "a", "post"}));
    // A turn of its own (an embedding loop's, a timer's) reads it too.
    pipe.write("bc");
    EXPECT_EQ(loop.processMessages(), 1);
    EXPECT_EQ(order.back(), "bc");
    EXPECT_EQ(loop.processMessages(), 0) << "handled with nothing to read";
}

TEST(DescriptorWatchEachTurn, TheLatestLookIsOneIntervalAfterTheLastAndTheTimeUpEndsIt) {
    ManualClock clock;
    MessageLoop loop(clock);
    Pipe pipe;
    int changes = 0;
    loop.setWatchesChangedHandler([&] { ++changes; });
    auto watch = loop.watchDescriptor(pipe.readEnd(), [&] { pipe.drain(); });
    watch->lookEachTurn(40, 20);
    EXPECT_EQ(changes, 2);
    struct Step {
        Millis advance;
        bool extend;               // lookEachTurn(40, 20) again before the turn
        Millis lookDueBeforeTurn;  // nextTimerDelay(): how long a wait could last
        Millis lookDueAfterTurn;
        bool stillEachTurn;
    };
    const Step steps[] = {
        {15, false, 5, 20, true},          // t=15: a turn for something else looks too
        {20, false, 0, 20, true},          // t=35: the look is due
        {20, true, 0, 20, true},           // t=55: extended to 95
        {20, false, 0, 20, true},          // t=75: still within the extended time
        {20, false, 0, kInfinite, false},  // t=95: time up, back into the waits
    };
    for (const Step& step : steps) {
        clock.advance(step.advance);
        SCOPED_TRACE(clock.nowMs());
        if (step.extend) {
            watch->lookEachTurn(40, 20);
        }
        EXPECT_EQ(loop.nextTimerDelay(), step.lookDueBeforeTurn);
        loop.processMessages();
        EXPECT_EQ(loop.nextTimerDelay(), step.lookDueAfterTurn);
        EXPECT_EQ(watch->lookedAtEachTurn(), step.stillEachTurn);
    }
    EXPECT_EQ(loop.watchedDescriptors(), std::vector<int>{pipe.readEnd()});
    EXPECT_EQ(changes, 3) << "the embedding loop was not told of the return";
}

TEST(DescriptorWatchEachTurn, WakeOnReadableReturnsItToTheWaitsAtOnceFromAnyThread) {
    for (const bool fromAnotherThread : {false, true}) {
        SCOPED_TRACE(fromAnotherThread ? "another thread" : "the loop's thread");
        ManualClock clock;
        MessageLoop loop(clock);
        Pipe pipe;
        int changes = 0;
        loop.setWatchesChangedHandler([&] { ++changes; });
        int reads = 0;
        auto watch = loop.watchDescriptor(pipe.readEnd(), [&] {
            pipe.drain();
            ++reads;
        });
        watch->lookEachTurn(1000, 20);
        if (fromAnotherThread) {
            std::thread([&] { watch->wakeOnReadable(); }).join();
            // The loop's waits are woken to take it in, and its embedding loop is told.
            loop.waitAndProcess(kInfinite);
        } else {
            watch->wakeOnReadable();
        }
        EXPECT_FALSE(watch->lookedAtEachTurn());
        EXPECT_EQ(loop.watchedDescriptors(), std::vector<int>{pipe.readEnd()});
        EXPECT_EQ(loop.nextTimerDelay(), kInfinite);
        EXPECT_EQ(changes, 3);
        pipe.write("x");
        loop.waitAndProcess(kInfinite);
        EXPECT_EQ(reads, 1);
    }
}

TEST(DescriptorWatch, AWatchOutlivingItsLoopEndsQuietly) {
    Pipe pipe;
    std::unique_ptr<DescriptorWatch> watch;
    {
        MessageLoop loop;
        watch = loop.watchDescriptor(pipe.readEnd(), [] {});
    }
    watch.reset();
}

}  // namespace
}  // namespace korvane::platform
