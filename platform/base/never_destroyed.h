// NeverDestroyed<T>: a process-wide object that is built on first use and never destroyed.
//
// For the objects that threads still running at the process's end use (the steady clock,
// the trace): exit() destroys statics while such threads go on, and a destroyed static
// under a running thread is a use after its end. This one stays valid until the process is
// gone. Only for objects whose destruction does nothing that must happen (no file to
// flush, no lock file to remove).
#pragma once

#include <new>
#include <utility>

namespace korvane {

template <typename T>
class NeverDestroyed {
  public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
    ~NeverDestroyed() = default;  // leaves the object alone on purpose

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace korvane
