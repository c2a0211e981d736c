#include "tests/support/thread_exit_registrations.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

thread_local int registrations = 0;  // trivially destructible: registers nothing itself

using Registration = int (*)(void (*)(void*), void*, void*);

Registration realRegistration() {
    static const auto real =
        reinterpret_cast<Registration>(dlsym(RTLD_NEXT, "__cxa_thread_atexit_impl"));
    if (real == nullptr) {
        std::abort();  // no C library to hand the registration on to
    }
    return real;
}

}  // namespace

// Takes the C library's place for the program (the C++ runtime calls it by name) and hands
// each registration on.
extern "C" int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dso) {
    ++registrations;
    return realRegistration()(destructor, object, dso);
}

namespace korvane::testing {

int ThreadExitRegistrations() {
    return registrations;
}

}  // namespace korvane::testing
