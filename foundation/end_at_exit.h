// TEndAtExit: the program's end, run when the process is ended through exit() while the
// object lives. A library may end the process from inside the program's loop: the Qt
// platform plugin does when the display goes away (the X server ends). exit() then returns
// to no caller; it destroys the statics while the program's threads still run. Armed around
// the loop, this object runs the program's normal end first (settings and window places
// saved, threads stopped), so that exit() finds no running thread.
//
// One armed object at a time; arm it after everything the end touches exists (exit() runs
// its end before it destroys statics built earlier). The end runs once, on the thread that
// called exit().
#pragma once

#include <functional>

namespace korvane {

class TEndAtExit {
  public:
    explicit TEndAtExit(std::function<void()> end);
    // Disarms: an exit() after this runs no end.
    ~TEndAtExit();
    TEndAtExit(const TEndAtExit&) = delete;
    TEndAtExit& operator=(const TEndAtExit&) = delete;

  private:
    static void runArmed();

    std::function<void()> end_;
};

}  // namespace korvane
