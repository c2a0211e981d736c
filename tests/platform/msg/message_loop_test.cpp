/*
 * Exercises a message loop and the free functions that reach its targets by handle: posts, sends,
 * notifications, invokes, timers, quitting and the wake descriptor. Many tests own the loop on the
 * test thread and call run() or processMessages() themselves, so queued work is handled at a known
 * point. Others use LoopThread, whose loop runs on a thread of its own. A test that needs another
 * thread's request to be queued first spins on readable(loop.wakeFd()) before it destroys, cancels
 * or shuts anything down.
 */
#include "platform/msg/message_loop.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/thread_exit_registrations.h"

namespace korvane::platform {
namespace {

constexpr std::uint32_t kLoopPing = kWmUser + 1;

// A thread with a loop of its own, running until destroyed.
class LoopThread {
  public:
    explicit LoopThread(std::function<LResult(const Message&)> procedure) {
        std::promise<void> ready;
        thread_ = std::thread([&, procedure] {
            MessageLoop loop;
            loop_ = &loop;
            target_ = loop.createTarget(procedure);
            ready.set_value();
            loop.run();
        });
        // Blocks until the new thread has stored loop_ and target_, so loop() and target() can
        // read them without a lock. It also keeps ready, which the thread uses by reference, in
        // scope until it is set.
        ready.get_future().wait();
    }
    // The loop lives on the stack of thread_, so quit() has to come before the join: run() returns
    // only once it is told to, and after the join loop_ points at nothing.
    ~LoopThread() {
        loop_->quit();
        thread_.join();
    }
    MessageLoop& loop() { return *loop_; }
    TargetHandle target() const { return target_; }

  private:
    std::thread thread_;
    // These initialisers run before the constructor's body starts the thread, so they cannot
    // overwrite what the thread stores.
    MessageLoop* loop_ = nullptr;
    TargetHandle target_ = 0;
};

// Asks with a timeout of 0, so it reports the present state without waiting. It reads nothing from
// the descriptor, and a signal that is pending stays pending.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST(MessageLoop, PostsArriveInOrderFromEveryThread) {
    MessageLoop loop;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<LParam>> seen(kThreads);
    // Needs no atomic: the handler runs only on the thread that calls loop.run(), whichever thread
    // posted. The 2000th message (4 * 500) ends the loop.
    int total = 0;
    const TargetHandle target = loop.createTarget([&](const Message& m) -> LResult {
        seen[m.wParam].push_back(m.lParam);
        if (++total == kThreads * kEach) {
            loop.quit(7);
        }
        return 0;
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // Captures by copy because t changes with the next turn of the loop. Each poster sends its
        // own number as wParam and its counter as lParam, which the handler uses to sort messages
        // by poster.
        posters.emplace_back([=] {
            for (int i = 0; i < kEach; ++i) {
                ASSERT_TRUE(postMessage(target, kLoopPing, static_cast<WParam>(t), i));
            }
        });
    }
    EXPECT_EQ(loop.run(), 7);
    for (auto& p : posters) {
        p.join();
    }
    // Order is promised per posting thread only, so each poster's sequence is checked by itself
    // and the interleaving between posters is left open.
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kEach));
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
}

TEST(MessageLoop, SendOnTheSameThreadIsADirectCall) {
    MessageLoop loop;
    MessageTarget target(loop, [](const Message& m) { return static_cast<LResult>(m.wParam * 2); });
    // Nothing runs this loop, so a send that was queued would never be answered. The result 42 (21
    // * 2) shows that the handler was called directly.
    const SendResult r = sendMessage(target.handle(), kLoopPing, 21);
    EXPECT_EQ(r.status, SendStatus::Delivered);
    EXPECT_EQ(r.result, 42);
    EXPECT_EQ(MessageLoop::current(), &loop);
    // A thread can have one loop at a time: the constructor throws while the first loop is alive.
    EXPECT_THROW(MessageLoop second, std::logic_error);
}

TEST(MessageLoop, SendWaitsWhileTheReceiverIsBusy) {
    // The first latch tells that the handler has been entered, the second holds it there. Both are
    // declared before the receiver, so they outlive the thread that waits on them.
    std::latch busy(1);
    std::latch release(1);
    LoopThread receiver([&](const Message& m) -> LResult {
        if (m.Msg == kLoopPing + 1) {
            busy.count_down();
            release.wait();
        }
        return static_cast<LResult>(m.wParam + 1);
    });
    ASSERT_TRUE(postMessage(receiver.target(), kLoopPing + 1));
    busy.wait();  // the receiver is inside its handler now
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        const SendResult r = sendMessage(receiver.target(), kLoopPing, 9);
        returned = true;
        EXPECT_EQ(r.status, SendStatus::Delivered);
        EXPECT_EQ(r.result, 10);
    });
    // The receiver cannot answer before release is counted down, so this holds however the threads
    // are scheduled.
    EXPECT_FALSE(returned.load());
    release.count_down();
    sender.join();
    EXPECT_TRUE(returned.load());
}

TEST(MessageLoop, DeadTargetsFailAtOnce) {
    MessageLoop loop;
    const TargetHandle target = loop.createTarget([](const Message&) -> LResult { return 1; });
    EXPECT_TRUE(isTarget(target));

    // A send queued from another thread fails when the target goes before it is handled.
    std::promise<SendResult> queued;
    std::thread sender([&] { queued.set_value(sendMessage(target, kLoopPing)); });
    // The descriptor turns readable once the send is queued. Destroying the target earlier would
    // take the other path, a send to a handle that is already dead.
    while (!readable(loop.wakeFd())) {
        std::this_thread::yield();
    }
    // The loop is never run here, so it is the destruction itself that answers the waiting sender.
    destroyTarget(target);
    EXPECT_EQ(queued.get_future().get().status, SendStatus::NoTarget);
    sender.join();

    EXPECT_FALSE(isTarget(target));
    EXPECT_EQ(sendMessage(target, kLoopPing).status, SendStatus::NoTarget);
    EXPECT_FALSE(postMessage(target, kLoopPing));
    EXPECT_EQ(sendMessage(0, kLoopPing).status, SendStatus::NoTarget);
    EXPECT_FALSE(loop.setTimer(target, 1, 10));
    destroyTarget(target);  // twice: nothing happens
}

TEST(MessageLoop, PostsToATargetDestroyedBeforeTheyAreHandledAreDropped) {
    MessageLoop loop;
    int handled = 0;
    const TargetHandle target = loop.createTarget([&](const Message&) -> LResult {
        ++handled;
        return 0;
    });
    ASSERT_TRUE(postMessage(target, kLoopPing));
    destroyTarget(target);
    // The post was accepted while the target lived, but a dropped message does not count as
    // handled.
    EXPECT_EQ(loop.processMessages(), 0);
    EXPECT_EQ(handled, 0);
}

TEST(MessageLoop, ShutdownCancelsAWaitingInvoke) {
    auto loop = std::make_unique<MessageLoop>();
    std::promise<SendStatus> status;
    std::thread worker([&] { status.set_value(loop->invoke([] { FAIL() << "ran"; })); });
    while (!readable(loop->wakeFd())) {
        std::this_thread::yield();
    }
    loop->shutdown();  // the loop never handled the invoke
    EXPECT_EQ(status.get_future().get(), SendStatus::Cancelled);
    worker.join();
    // After the shutdown an invoke from another thread is refused instead of waiting for a loop
    // that will not serve it.
    EXPECT_EQ(std::async(std::launch::async, [&] { return loop->invoke([] {}); }).get(),
              SendStatus::Cancelled);
}

TEST(MessageLoop, AStopRequestCancelsAWaitingInvoke) {
    MessageLoop loop;
    std::stop_source stop;
    std::promise<SendStatus> status;
    std::thread worker([&] { status.set_value(loop.invoke([] {}, stop.get_token())); });
    while (!readable(loop.wakeFd())) {
        std::this_thread::yield();
    }
    // The stop request alone releases the worker, since the loop has not handled anything yet.
    stop.request_stop();
    EXPECT_EQ(status.get_future().get(), SendStatus::Cancelled);
    worker.join();
    EXPECT_EQ(loop.processMessages(), 0);  // the cancelled invoke is skipped
}

TEST(MessageLoop, InvokeRunsOnTheLoopThread) {
    std::thread::id ranOn;
    LoopThread other([](const Message&) -> LResult { return 0; });
    // invoke() returns after the function has run, which is why ranOn can be a plain variable
    // written there and read here.
    EXPECT_EQ(other.loop().invoke([&] { ranOn = std::this_thread::get_id(); }),
              SendStatus::Delivered);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    // A default id stands for no thread, so this shows that the assignment took place.
    EXPECT_NE(ranOn, std::thread::id());
}

// A thread that makes a loop of its own, sends from it to another loop and ends it leaves the
// C library no destructor to register: under a shortage of memory that registration ends the
// whole process.
TEST(MessageLoop, AThreadWithALoopRegistersNothingForItsEnd) {
    LoopThread other([](const Message&) -> LResult { return 7; });
    // Starts at -1 so that the 0 expected at the end can only come from the count.
    int registrations = -1;
    std::thread([&] {
        EXPECT_EQ(MessageLoop::current(), nullptr);
        {
            MessageLoop own;
            EXPECT_EQ(MessageLoop::current(), &own);
            EXPECT_EQ(sendMessage(other.target(), kLoopPing).result, 7);
            EXPECT_EQ(other.loop().invoke([] {}), SendStatus::Delivered);
            // Runs at once although own is never run, because the caller is the loop's own thread.
            EXPECT_EQ(own.invoke([] {}), SendStatus::Delivered);
        }
        EXPECT_EQ(MessageLoop::current(), nullptr);
        // Counted on the thread itself and after own is gone, so the making, the use and the
        // destruction of the loop are all covered.
        registrations = testing::ThreadExitRegistrations();
    }).join();
    EXPECT_EQ(registrations, 0);
}

TEST(MessageLoop, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    // A posted kStart makes each thread send kLoopPing to the other; the kLoopPing handler sends
    // kLoopPing + 1 back while the other thread still waits in its own send, so each waiting
    // thread must serve the send that comes in.
    constexpr std::uint32_t kStart = kLoopPing + 2;
    // Each handler needs the other thread's handle, which exists only after both threads have
    // started. The handlers therefore hold a reference to the atomic and load it per message; the
    // first kStart is posted after both are filled in.
    std::atomic<TargetHandle> aTarget{0}, bTarget{0};
    auto handler = [](std::atomic<TargetHandle>& peer) {
        return [&peer](const Message& m) -> LResult {
            switch (m.Msg) {
                case kStart:
                    // lParam carries the address of a promise on the test's stack, which stays
                    // alive because the test waits for its result in the same round.
                    reinterpret_cast<std::promise<LResult>*>(m.lParam)->set_value(
                        sendMessage(peer.load(), kLoopPing, m.wParam).result);
                    return 0;
                case kLoopPing:
                    return sendMessage(peer.load(), kLoopPing + 1, m.wParam).result + 1;
                default:
                    return static_cast<LResult>(m.wParam * 10);
            }
        };
    };
    LoopThread a(handler(bTarget));
    LoopThread b(handler(aTarget));
    aTarget = a.target();
    bTarget = b.target();
    for (int round = 0; round < 500; ++round) {
        std::promise<LResult> fromA, fromB;
        // With 1, a sends kLoopPing to b, b sends kLoopPing + 1 back, a answers 10 from inside its
        // wait, and b adds 1 to give 11. With 2 the mirrored path gives 21. Both are posted before
        // either result is awaited, so the two chains can overlap.
        postMessage(a.target(), kStart, 1, reinterpret_cast<LParam>(&fromA));
        postMessage(b.target(), kStart, 2, reinterpret_cast<LParam>(&fromB));
        ASSERT_EQ(fromA.get_future().get(), 11);
        ASSERT_EQ(fromB.get_future().get(), 21);
    }
}

TEST(MessageLoop, ExceptionsReachTheSender) {
    // An exception that escaped run() on the receiver's thread would end the process, so it has to
    // travel back with the answer to the send.
    LoopThread receiver([](const Message&) -> LResult { throw std::runtime_error("boom"); });
    EXPECT_THROW(sendMessage(receiver.target(), kLoopPing), std::runtime_error);
}

TEST(MessageLoop, ANotifyingSendReturnsAtOnceAndIsHandledWithTheSends) {
    MessageLoop loop;
    std::vector<std::uint32_t> order;
    MessageTarget target(loop, [&](const Message& m) -> LResult {
        order.push_back(m.Msg);
        return 0;
    });
    // The loop does not run while the other thread posts and notifies: it must not wait.
    std::thread([&] {
        EXPECT_TRUE(postMessage(target.handle(), kLoopPing));
        EXPECT_TRUE(sendNotifyMessage(target.handle(), kLoopPing + 1));
        EXPECT_TRUE(sendNotifyMessage(target.handle(), kLoopPing + 2));
    }).join();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(loop.processMessages(), 3);
    // The post was queued first yet is handled last: notifications go ahead of posts and keep
    // their own order.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{kLoopPing + 1, kLoopPing + 2, kLoopPing}));
    EXPECT_TRUE(sendNotifyMessage(target.handle(), kLoopPing + 3));  // own thread: at once
    EXPECT_EQ(order.back(), kLoopPing + 3);
    const TargetHandle gone = target.handle();
    destroyTarget(gone);
    EXPECT_FALSE(sendNotifyMessage(gone, kLoopPing));
}

TEST(MessageLoop, ANotifyingSendIsServedWhileTheLoopWaitsForItsOwnSend) {
    // The receiver notifies the sender's loop before it answers: the sender handles the
    // notification while it still waits for its answer, as it would a send.
    MessageLoop loop;
    std::atomic<bool> notified{false};
    MessageTarget own(loop, [&](const Message&) -> LResult {
        notified = true;
        return 0;
    });
    const TargetHandle ownHandle = own.handle();
    LoopThread receiver([ownHandle, &notified](const Message&) -> LResult {
        sendNotifyMessage(ownHandle, kLoopPing);
        // Spins until the test thread has handled the notification. If a waiting send did not
        // serve it, neither thread could go on.
        while (!notified) {
            std::this_thread::yield();
        }
        return 5;
    });
    EXPECT_EQ(sendMessage(receiver.target(), kLoopPing).result, 5);
}

TEST(MessageLoop, WhatANotifiedTargetThrowsReachesTheLoop) {
    MessageLoop loop;
    MessageTarget target(loop, [](const Message&) -> LResult { throw std::runtime_error("boom"); });
    std::thread([&] { sendNotifyMessage(target.handle(), kLoopPing); }).join();
    // The notifying thread did not wait for an answer, so the exception comes out of the call that
    // ran the handler.
    EXPECT_THROW(loop.processMessages(), std::runtime_error);
    // The message left the queue before its handler threw, so it is not tried again.
    EXPECT_EQ(loop.processMessages(), 0);
}

TEST(MessageLoop, TimersFireOnTheirClock) {
    ManualClock clock;
    MessageLoop loop(clock);
    std::vector<WParam> fired;
    MessageTarget target(loop, [&](const Message& m) -> LResult {
        EXPECT_EQ(m.Msg, kWmTimer);
        fired.push_back(m.wParam);
        return 0;
    });
    ASSERT_TRUE(loop.setTimer(target.handle(), 5, 100));
    EXPECT_EQ(loop.nextTimerDelay(), 100u);
    clock.advance(99);
    loop.processMessages();
    EXPECT_TRUE(fired.empty());
    // 99 + 1 reaches the interval of 100 exactly, and a timer is due at that moment, not after it.
    clock.advance(1);
    loop.processMessages();
    EXPECT_EQ(fired, std::vector<WParam>{5});
    // The clock goes from 100 to 450, past the due times 200, 300 and 400, and the missed ones are
    // not made up. The next is due at 550.
    clock.advance(350);  // late: fires once, then one interval from now
    loop.processMessages();
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(loop.nextTimerDelay(), 100u);
    EXPECT_TRUE(loop.killTimer(target.handle(), 5));
    EXPECT_FALSE(loop.killTimer(target.handle(), 5));
    clock.advance(1000);
    loop.processMessages();
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(loop.nextTimerDelay(), kInfinite);
}

TEST(MessageLoop, RunWakesForATimerOnAManualClock) {
    ManualClock clock;
    MessageLoop loop(clock);
    MessageTarget target(loop, [&](const Message&) -> LResult {
        loop.quit(3);
        return 0;
    });
    ASSERT_TRUE(loop.setTimer(target.handle(), 1, 50));
    std::thread mover([&] {
        // Waits until run() is really waiting on the clock, so that the advance has to wake it.
        while (clock.waiters() == 0) {
            std::this_thread::yield();
        }
        clock.advance(50);
    });
    EXPECT_EQ(loop.run(), 3);
    mover.join();
}

TEST(MessageLoop, WakeDescriptorSignalsWaitingWork) {
    MessageLoop loop;
    MessageTarget target(loop, [](const Message&) -> LResult { return 0; });
    EXPECT_FALSE(readable(loop.wakeFd()));
    std::thread([&] { postMessage(target.handle(), kLoopPing); }).join();
    EXPECT_TRUE(readable(loop.wakeFd()));
    EXPECT_EQ(loop.processMessages(), 1);
    EXPECT_FALSE(readable(loop.wakeFd()));
    // A quit signals the descriptor as a message does, and it is kept until run() is called, which
    // then returns the default code 0.
    loop.quit();
    EXPECT_TRUE(readable(loop.wakeFd()));
    EXPECT_EQ(loop.run(), 0);
}

TEST(MessageLoop, ProcessMessagesOnlyOnTheLoopThread) {
    MessageLoop loop;
    // The future carries the exception from the other thread to get().
    EXPECT_THROW(std::async(std::launch::async, [&] { loop.processMessages(); }).get(),
                 std::logic_error);
}

}  // namespace
}  // namespace korvane::platform
