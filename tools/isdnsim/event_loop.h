#pragma once
// The simulator's single thread: poll() over the sockets, the timer queue on the steady
// clock, and hooks that run after every turn.

#include <poll.h>

#include <functional>
#include <map>
#include <vector>

#include "tools/isdnsim/timer_queue.h"

namespace isdnsim {

class EventLoop {
  public:
    using Handler = std::function<void(short revents)>;

    EventLoop();
    TimerQueue& timers() { return timers_; }
    void watch(int fd, short events, Handler handler);
    void setEvents(int fd, short events);
    void unwatch(int fd);
    void afterEachTurn(std::function<void()> hook) { hooks_.push_back(std::move(hook)); }
    void run();
    void stop() { stopped_ = true; }

  private:
    void turn();
    struct Watch {
        short events;
        Handler handler;
    };
    TimerQueue timers_;
    std::map<int, Watch> watches_;
    std::vector<std::function<void()>> hooks_;
    bool stopped_ = false;
};

std::int64_t steadyMilliseconds();

}  // namespace isdnsim
