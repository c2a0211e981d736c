// A stand-in for the handset driver library with the same eight entries, for the tests.
// The init string scripts it: "fail=init", "fail=register" or "fail=open" make that entry
// fail. FakeNJoyKeyUnterminatedProduct makes the product text fill its buffer without a
// terminating zero.
// FakeNJoyKeyReport hands a report to the registered callback from a thread of its own,
// as the real library does; FakeNJoyKeyReportStale uses the last callback ever registered,
// as a driver thread that reports after it was told to stop would.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "capi/njoykey_abi.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_init;
std::atomic<NJoyKeyCallback> g_callback{nullptr};
std::atomic<NJoyKeyCallback> g_lastCallback{nullptr};
std::atomic<bool> g_open{false};
std::atomic<int> g_openCount{0};
std::atomic<bool> g_unterminated{false};

bool scripted(const char* item) {
    return g_init.find(item) != std::string::npos;
}

void reportFromThread(NJoyKeyCallback callback, std::int32_t kind, std::int32_t value,
                      std::int32_t key, std::int32_t flags) {
    if (callback == nullptr) {
        return;
    }
    std::thread([=] { callback(kind, value, key, flags); }).join();
}

}  // namespace

FAKE_EXPORT std::int32_t GetDevCount() {
    return 1;
}

FAKE_EXPORT std::int32_t GetDLLVersion(char* buffer, std::int32_t size) {
    std::strncpy(buffer, "9.8", static_cast<std::size_t>(size));
    return 1;
}

FAKE_EXPORT std::int32_t CloseJoyDevice() {
    g_open = false;
    return 1;
}

FAKE_EXPORT std::int32_t GetDevName(std::int32_t, char* buffer, std::int32_t size) {
    std::strncpy(buffer, "Fake handset", static_cast<std::size_t>(size));
    return 1;
}

FAKE_EXPORT std::int32_t GetDLLProductName(char* buffer, std::int32_t size) {
    if (g_unterminated) {
        std::memset(buffer, 'X', static_cast<std::size_t>(size));
    } else {
        std::strncpy(buffer, "Fake NJoyKey", static_cast<std::size_t>(size));
    }
    return 1;
}

FAKE_EXPORT std::int32_t InitNJoyKey(const char* initString) {
    g_init = initString != nullptr ? initString : "";
    return scripted("fail=init") ? 0 : 1;
}

FAKE_EXPORT std::int32_t OpenJoyDevice(std::int32_t) {
    if (scripted("fail=open")) {
        return 0;
    }
    g_open = true;
    ++g_openCount;
    return 1;
}

#ifndef FAKE_NJOYKEY_NO_REGISTER
FAKE_EXPORT std::int32_t RegisterCallback(NJoyKeyCallback callback) {
    if (callback != nullptr && scripted("fail=register")) {
        return 0;
    }
    g_callback = callback;
    if (callback != nullptr) {
        g_lastCallback = callback;
    }
    return 1;
}
#endif

// --- test controls ---

FAKE_EXPORT void FakeNJoyKeyReport(std::int32_t kind, std::int32_t value, std::int32_t key,
                                   std::int32_t flags) {
    reportFromThread(g_callback.load(), kind, value, key, flags);
}

FAKE_EXPORT void FakeNJoyKeyReportStale(std::int32_t kind, std::int32_t value, std::int32_t key,
                                        std::int32_t flags) {
    reportFromThread(g_lastCallback.load(), kind, value, key, flags);
}

FAKE_EXPORT std::int32_t FakeNJoyKeyState(std::int32_t* openCount) {
    *openCount = g_openCount.load();
    return (g_open ? 1 : 0) | (g_callback.load() != nullptr ? 2 : 0);
}

FAKE_EXPORT void FakeNJoyKeyUnterminatedProduct(std::int32_t on) {
    g_unterminated = on != 0;
}
