// TEndAtExit: the program's end, run when the process is ended through exit() while the
// object lives. A library may end the process from inside the program's loop: the Qt
// platform plugin does when the display goes away (the X server ends). exit() then returns
// to no caller; it destroys the statics while the program's threads still run. Armed around
// the loop, this object runs the program's normal end first (settings and window places
// saved, threads stopped), so that exit() finds no running thread.
//
// The end runs before exit() destroys any static, also those first built while the object
// was armed (a function-local static that a call's lookup built): exit() runs the calling
// thread's thread-local cleanups first, newest first, and the one registered when the object
// was armed runs the end when exit() is called on the thread that armed it. Called on another
// thread, exit() runs the end from its exit handler, which comes before the statics built
// before the object was armed.
//
// One armed object at a time; arm it after everything the end touches exists. The end runs
// once, on the thread that called exit().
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
    class ThreadEnd;
    static void runArmed();

    std::function<void()> end_;
};

}  // namespace korvane
