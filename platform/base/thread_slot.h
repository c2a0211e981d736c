// ThreadSlot<T>: an object of each thread's own, made when the thread first asks for it and
// destroyed when the thread ends (or at reset()).
//
// It holds what a thread_local with a destructor would hold. The first use of such a
// thread_local on a thread has glibc register its destructor, and when memory is short at
// that moment glibc ends the whole process ("failed to register TLS destructor"). A slot
// reports the shortage as std::bad_alloc where its object is made, and a thread that only
// looks into it (find) costs nothing. exit() does not destroy the main thread's object:
// reset() it before the end.
#pragma once

#include <pthread.h>

#include <memory>
#include <new>
#include <system_error>

namespace korvane::platform {

template <typename T>
class ThreadSlot {
  public:
    ThreadSlot() {
        const int error = pthread_key_create(&key_, &destroy);
        if (error != 0) {
            throw std::system_error(error, std::generic_category(), "pthread_key_create");
        }
    }
    // The key stays: threads that end after the slot still find their objects' destructor.
    ~ThreadSlot() = default;
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    // This thread's object; null when it has none.
    T* find() const noexcept { return static_cast<T*>(pthread_getspecific(key_)); }

    // This thread's object, made on the first call; std::bad_alloc when there is no room.
    T& get() {
        if (T* object = find()) {
            return *object;
        }
        auto made = std::make_unique<T>();
        if (pthread_setspecific(key_, made.get()) != 0) {
            throw std::bad_alloc();
        }
        return *made.release();
    }

    // Destroys this thread's object, if it has one.
    void reset() noexcept {
        if (T* object = find()) {
            pthread_setspecific(key_, nullptr);  // a key that holds a value takes null
            delete object;
        }
    }

  private:
    static void destroy(void* object) { delete static_cast<T*>(object); }

    pthread_key_t key_{};
};

}  // namespace korvane::platform
