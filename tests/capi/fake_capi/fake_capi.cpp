// An in-process stand-in for the Linux CAPI library with the same entry names, for unit
// tests of the engine's binding and receive path. Built in variants that leave entries
// out (FAKE_CAPI_NO_VERSION, FAKE_CAPI_NO_PROFILE). The test drives it through the
// fakecapi_* functions, reached with dlsym on the same module.
#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

struct FakeState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::vector<unsigned char>> toApplication;
    std::vector<std::vector<unsigned char>> fromApplication;
    std::vector<unsigned char> current;  // the message last handed out
    unsigned applId = 0;
    unsigned registerInfo = 0;
    unsigned releaseInfo = 0;
    unsigned installed = 0;
    unsigned controllers = 1;
    unsigned registerCalls = 0;
    unsigned releaseCalls = 0;
    unsigned getCalls = 0;
};

FakeState& state() {
    static FakeState s;
    return s;
}

constexpr unsigned kIllegalApplication = 0x1101;
constexpr unsigned kQueueEmpty = 0x1104;

}  // namespace

extern "C" {

// --- control ---
void fakecapi_reset(unsigned controllers) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    s.toApplication.clear();
    s.fromApplication.clear();
    s.applId = 0;
    s.registerInfo = s.releaseInfo = s.installed = 0;
    s.controllers = controllers;
    s.registerCalls = s.releaseCalls = s.getCalls = 0;
}

void fakecapi_set_results(unsigned registerInfo, unsigned releaseInfo, unsigned installed) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    s.registerInfo = registerInfo;
    s.releaseInfo = releaseInfo;
    s.installed = installed;
}

void fakecapi_push(const unsigned char* message, unsigned length) {
    FakeState& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.toApplication.emplace_back(message, message + length);
    }
    s.arrived.notify_all();
}

unsigned fakecapi_pending() {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<unsigned>(s.toApplication.size());
}

unsigned fakecapi_sent_count() {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<unsigned>(s.fromApplication.size());
}

// Copies sent message `index` into buffer; returns its length (0 for no such message).
unsigned fakecapi_sent(unsigned index, unsigned char* buffer, unsigned size) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    if (index >= s.fromApplication.size()) {
        return 0;
    }
    const auto& m = s.fromApplication[index];
    std::memcpy(buffer, m.data(), std::min<std::size_t>(size, m.size()));
    return static_cast<unsigned>(m.size());
}

unsigned fakecapi_calls(int which) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    return which == 0 ? s.registerCalls : which == 1 ? s.releaseCalls : s.getCalls;
}

// --- the library's entries ---
unsigned capi20_register(unsigned, unsigned, unsigned, unsigned* applId) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    ++s.registerCalls;
    if (s.registerInfo != 0) {
        return s.registerInfo;
    }
    s.applId = 7;
    *applId = s.applId;
    return 0;
}

unsigned capi20_release(unsigned applId) {
    FakeState& s = state();
    {
        std::lock_guard lock(s.mutex);
        ++s.releaseCalls;
        if (applId != s.applId || s.applId == 0) {
            return kIllegalApplication;
        }
        s.applId = 0;
    }
    s.arrived.notify_all();
    return s.releaseInfo;
}

unsigned capi20_put_message(unsigned applId, unsigned char* message) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    if (applId != s.applId || s.applId == 0) {
        return kIllegalApplication;
    }
    const unsigned length = message[0] | (message[1] << 8);
    s.fromApplication.emplace_back(message, message + length);
    return 0;
}

unsigned capi20_get_message(unsigned applId, unsigned char** message) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    ++s.getCalls;
    if (applId != s.applId || s.applId == 0) {
        return kIllegalApplication;
    }
    if (s.toApplication.empty()) {
        return kQueueEmpty;
    }
    s.current = std::move(s.toApplication.front());
    s.toApplication.pop_front();
    *message = s.current.data();
    return 0;
}

unsigned capi20_waitformessage(unsigned applId, struct timeval* timeout) {
    FakeState& s = state();
    std::unique_lock lock(s.mutex);
    const auto ready = [&] { return s.applId != applId || !s.toApplication.empty(); };
    if (timeout == nullptr) {
        s.arrived.wait(lock, ready);
    } else {
        s.arrived.wait_for(
            lock,
            std::chrono::seconds(timeout->tv_sec) + std::chrono::microseconds(timeout->tv_usec),
            ready);
    }
    if (s.applId != applId || s.applId == 0) {
        return kIllegalApplication;
    }
    return s.toApplication.empty() ? kQueueEmpty : 0;
}

unsigned char* capi20_get_manufacturer(unsigned, unsigned char* buffer) {
    std::strcpy(reinterpret_cast<char*>(buffer), "Fake CAPI");
    return buffer;
}

#ifndef FAKE_CAPI_NO_VERSION
unsigned char* capi20_get_version(unsigned, unsigned char* buffer) {
    const std::uint32_t version[4] = {2, 0, 3, 1};
    std::memcpy(buffer, version, sizeof version);
    return buffer;
}
#endif

unsigned char* capi20_get_serial_number(unsigned, unsigned char* buffer) {
    std::strcpy(reinterpret_cast<char*>(buffer), "0004711");
    return buffer;
}

#ifndef FAKE_CAPI_NO_PROFILE
unsigned capi20_get_profile(unsigned controller, unsigned char* buffer) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    std::memset(buffer, 0, 64);
    if (controller == 0) {
        buffer[0] = static_cast<unsigned char>(s.controllers);
        buffer[1] = static_cast<unsigned char>(s.controllers >> 8);
        return 0;
    }
    if (controller > s.controllers) {
        return 0x2002;  // illegal controller
    }
    buffer[0] = static_cast<unsigned char>(controller);
    buffer[2] = 2;     // B channels
    buffer[4] = 0x11;  // internal controller, supplementary services
    buffer[8] = 0x03;  // B1: HDLC, transparent
    buffer[12] = 0x03;
    buffer[16] = 0x01;
    return 0;
}
#endif

unsigned capi20_isinstalled() {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    return s.installed;
}

}  // extern "C"
