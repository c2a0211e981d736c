#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "foundation/update_thread.h"
#include "foundation/win32_thread.h"
#include "platform/base/thread_start.h"
#include "tests/support/allocation_refusal.h"

namespace korvane {
namespace {

class PollingThread : public TWin32Thread {
  public:
    using TWin32Thread::TWin32Thread;
    std::atomic<int> rounds{0};

  protected:
    void Execute() override {
        while (!Terminated()) {
            ++rounds;
            std::this_thread::yield();
        }
    }
};

// A body that ignores Terminated until it is released.
class StubbornThread : public TWin32Thread {
  public:
    StubbornThread(std::shared_ptr<std::latch> release, Clock& clock)
        : TWin32Thread(7, clock), release_(std::move(release)) {}
    std::vector<int> touched;  // used after the release: the object must still exist

  protected:
    void Execute() override {
        release_->wait();
        touched.assign(1000, 1);
    }

  private:
    std::shared_ptr<std::latch> release_;
};

class WaitingThread : public TWin32EventThread {
  public:
    using TWin32EventThread::TWin32EventThread;
    std::atomic<int> wakes{0};

  protected:
    void Execute() override {
        while (!Terminated()) {
            if (WaitForEvent(kInfinite)) {
                ++wakes;
            }
        }
    }
};

// A body that runs out of memory: even the trace line of its end finds none.
class ThreadOutOfMemory : public TWin32Thread {
  public:
    using TWin32Thread::TWin32Thread;

  protected:
    void Execute() override {
        testing::refuseAllocationsOnThisThread();
        throw std::bad_alloc();
    }
};

TEST(Win32Thread, StopsACooperativeBody) {
    auto thread = TWin32Thread::Create<PollingThread>(false, 42);
    EXPECT_EQ(thread->Param(), 42u);
    while (thread->rounds == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(thread->Running());
    EXPECT_TRUE(thread->Stop());
    EXPECT_FALSE(thread->Running());
    EXPECT_TRUE(thread->Terminated());
}

TEST(Win32Thread, SuspendedUntilStarted) {
    auto thread = TWin32Thread::Create<PollingThread>(true);
    EXPECT_FALSE(thread->Running());
    EXPECT_EQ(thread->rounds, 0);
    thread->Resume();
    while (thread->rounds == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(thread->Stop());
    auto never = TWin32Thread::Create<PollingThread>(true);
    EXPECT_TRUE(never->Stop());  // nothing to wait for
}

// A start the system refuses (no memory for the stack, a limit on threads) throws and leaves
// the object as it was: not running, nothing to wait for, and free to start later.
TEST(Win32Thread, AStartTheSystemRefusesLeavesTheThreadUnstarted) {
    auto thread = TWin32Thread::Create<PollingThread>(true);
    {
        const platform::ThreadStartRefusal noThreads;
        EXPECT_THROW(thread->Start(), std::system_error);
        EXPECT_THROW(TWin32Thread::Create<PollingThread>(false), std::system_error);
    }
    EXPECT_FALSE(thread->Running());
    EXPECT_TRUE(thread->Stop());  // returns at once: nothing ran
    auto later = TWin32Thread::Create<PollingThread>(true);
    {
        const platform::ThreadStartRefusal noThreads;
        EXPECT_THROW(later->Start(), std::system_error);
    }
    later->Start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (later->rounds == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    ASSERT_GT(later->rounds, 0) << "the thread did not run within 30 s of its second start";
    EXPECT_TRUE(later->Running());
    EXPECT_TRUE(later->Stop());
}

TEST(Win32Thread, ABodyThatIgnoresTerminatedIsLeftRunningNotKilled) {
    ManualClock clock;
    auto release = std::make_shared<std::latch>(1);
    auto thread = TWin32Thread::Create<StubbornThread>(false, release, clock);
    auto stopped = std::async(std::launch::async, [&] { return thread->Stop(); });
    while (clock.waiters() == 0) {
        std::this_thread::yield();
    }
    clock.advance(499);
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    clock.advance(1);
    EXPECT_FALSE(stopped.get());
    std::weak_ptr<StubbornThread> alive = thread;
    thread.reset();  // the owner lets go; the running body keeps the object
    EXPECT_FALSE(alive.expired());
    release->count_down();  // the body ends and frees its object
    while (!alive.expired()) {
        std::this_thread::yield();
    }
}

// A body that ends because memory ran out ends its thread alone, also when saying so in the
// trace finds no memory either: a second exception while the first was handled ended the
// program.
TEST(Win32Thread, ABodyThatRunsOutOfMemoryEndsOnlyItsThread) {
    auto thread = TWin32Thread::Create<ThreadOutOfMemory>(false, 0);
    EXPECT_TRUE(thread->Stop());
    EXPECT_FALSE(thread->Running());
}

TEST(Win32EventThread, TerminateWakesAnEndlessWait) {
    auto thread = TWin32Thread::Create<WaitingThread>(false);
    thread->Signal();
    while (thread->wakes == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(thread->Stop());
}

// The update thread on a manual clock, its updates served by a loop on the test thread.
class UpdateThreadTest : public ::testing::Test {
  protected:
    void start() {
        thread_ = TWin32Thread::Create<TUpdateThread>(
            false, [this] { times_.push_back(clock_.nowMs()); }, loop_, clock_);
    }
    void TearDown() override {
        if (thread_) {
            EXPECT_TRUE(thread_->Stop());
        }
    }
    // Serves the loop until `done`; a test that never gets there fails after a minute
    // instead of hanging.
    void pumpUntil(const std::function<bool()>& done) {
        const Millis giveUp = steadyClock().nowMs() + 60000;
        while (!done()) {
            ASSERT_LT(steadyClock().nowMs(), giveUp)
                << "updates so far: " << times_.size() << ", clock " << clock_.nowMs();
            loop_.waitAndProcess(2);
        }
    }
    // Serves the loop until `n` updates have run.
    void pumpUntilUpdates(std::size_t n) {
        pumpUntil([&] { return times_.size() >= n; });
    }
    // Serves the loop until the thread waits on the clock.
    void pumpUntilWaiting() {
        pumpUntil([&] { return clock_.waiters() > 0; });
    }
    // Lets a little real time pass while serving the loop (to see that nothing arrives).
    void pumpAWhile() {
        for (int i = 0; i < 10; ++i) {
            loop_.waitAndProcess(2);
        }
    }

    ManualClock clock_{100000};
    platform::MessageLoop loop_;
    std::vector<Millis> times_;
    std::shared_ptr<TUpdateThread> thread_;
};

TEST_F(UpdateThreadTest, CadenceOfTheModes) {
    start();
    EXPECT_EQ(thread_->Mode(), TUpdateThread::kModeSlow);
    pumpUntilWaiting();
    clock_.advance(999);
    pumpAWhile();
    EXPECT_TRUE(times_.empty());
    clock_.advance(1);
    pumpUntilUpdates(1);  // slow: one update per second

    // Immediate: updates at once, then fast until the waits pass 2000 ms, then slow again.
    pumpUntilWaiting();
    times_.clear();
    const Millis t0 = clock_.nowMs();
    ASSERT_TRUE(thread_->SetMode(TUpdateThread::kModeImmediate));
    pumpUntilUpdates(3);
    std::vector<Millis> want(3, t0);
    for (int wait = 2; wait <= 40; ++wait) {  // fast: every 50 ms
        pumpUntilWaiting();
        EXPECT_EQ(thread_->Mode(), TUpdateThread::kModeFast);
        clock_.advance(50);
        want.push_back(clock_.nowMs());
        pumpUntilUpdates(want.size());
    }
    // The 41st wait passes 2000 ms: back to slow, which wakes the thread once more.
    want.push_back(clock_.nowMs());
    pumpUntilUpdates(want.size());
    EXPECT_EQ(thread_->Mode(), TUpdateThread::kModeSlow);
    EXPECT_EQ(clock_.nowMs() - t0, 39u * 50);
    pumpUntilWaiting();
    clock_.advance(1000);
    want.push_back(clock_.nowMs());
    pumpUntilUpdates(want.size());
    EXPECT_EQ(times_, want);
}

TEST_F(UpdateThreadTest, InfiniteModeUpdatesOnlyWhenTriggered) {
    start();
    pumpUntilWaiting();
    ASSERT_TRUE(thread_->SetMode(TUpdateThread::kModeInfinite));
    pumpUntilUpdates(1);  // the mode change wakes the thread once
    pumpUntilWaiting();
    clock_.advance(10'000'000);
    pumpAWhile();
    EXPECT_EQ(times_.size(), 1u);
    thread_->Trigger();
    pumpUntilUpdates(2);
    pumpAWhile();
    EXPECT_EQ(times_.size(), 2u);
}

TEST_F(UpdateThreadTest, SameModeChangesNothingAndBadValuesAreRefused) {
    start();
    pumpUntilWaiting();
    const auto waits = thread_->WaitCount();
    EXPECT_TRUE(thread_->SetMode(TUpdateThread::kModeSlow));
    EXPECT_EQ(thread_->WaitCount(), waits);
    pumpAWhile();
    EXPECT_TRUE(times_.empty());  // not woken

    EXPECT_FALSE(thread_->SetMode(4));
    EXPECT_FALSE(thread_->SetMode(-1));
    EXPECT_EQ(thread_->Mode(), TUpdateThread::kModeSlow);
    EXPECT_FALSE(thread_->SetInterval(1, 0));
    EXPECT_FALSE(thread_->SetInterval(0, 0));
    EXPECT_FALSE(thread_->SetInterval(2, 10));
    EXPECT_EQ(thread_->GetInterval(1), 50u);
    EXPECT_EQ(thread_->GetInterval(0), 1000u);
    EXPECT_EQ(thread_->GetInterval(2), 0u);
    EXPECT_TRUE(thread_->SetInterval(0, 250));
    EXPECT_EQ(thread_->GetInterval(0), 250u);
}

TEST_F(UpdateThreadTest, StopCancelsAWaitingUpdate) {
    start();
    pumpUntilWaiting();
    thread_->Trigger();
    // The loop is not served: the update waits in Synchronize until the stop cancels it.
    while (clock_.waiters() != 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(thread_->Stop());
    thread_.reset();
    EXPECT_EQ(loop_.processMessages(), 0);
    EXPECT_TRUE(times_.empty());
}

}  // namespace
}  // namespace korvane
