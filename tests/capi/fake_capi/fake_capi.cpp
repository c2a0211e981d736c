// An in-process stand-in for the Linux CAPI library with the same entry names, for unit
// tests of the engine's binding and receive path. Built in variants that leave entries
// out (FAKE_CAPI_NO_VERSION, FAKE_CAPI_NO_PROFILE) or that gives the application's
// descriptor (FAKE_CAPI_DESCRIPTOR: a pipe that holds one byte for each message waiting, and
// one more while a get fails, as a socket whose peer closed it). The test drives it through the
// fakecapi_* functions, reached with dlsym on the same module.
//
// Like the real library it is not thread-safe in spirit: it counts every entry that begins
// while another one (other than the wait) is still running, and it keeps B3 data in
// receive buffers that a DATA_B3_RESP gives back and that a DISCONNECT_IND recycles when it
// is fetched.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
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
    struct Queued {
        std::vector<unsigned char> message;
        std::vector<unsigned char> data;  // B3 data the library keeps in a receive buffer
    };
    std::deque<Queued> toApplication;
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
    unsigned waitCalls = 0;
    // Failure injection: a wait that fails at once, or a wait that reports a message and a
    // get that then fails (a peer that closed its socket).
    unsigned waitFailure = 0;
    unsigned getFailure = 0;
    // Every request put is confirmed with info 0 (header and Info only).
    bool autoConfirm = false;
    // A get that hands out a message stays inside the library this long, or until another
    // entry overlaps it.
    unsigned getHoldMs = 0;
    bool getHolding = false;
    std::condition_variable probe;
    // Receive buffers of B3 data: the data of a queued DATA_B3_IND, and in use from the
    // get that hands it out until its DATA_B3_RESP or the DISCONNECT_IND of its PLCI.
    struct ReceiveBuffer {
        bool used = false;
        std::uint32_t ncci = 0;
        std::array<unsigned char, 2048> bytes{};
    };
    std::array<ReceiveBuffer, 8> buffers{};
    unsigned staleResponses = 0;
    // The descriptor variant: the pipe and how many bytes it holds.
    int pipe[2] = {-1, -1};
    unsigned inPipe = 0;
};

std::atomic<int> inside{0};
std::atomic<unsigned> overlaps{0};

// Notes an entry into the library; an entry while another runs is an overlap.
class Entry {
  public:
    Entry() {
        if (inside.fetch_add(1) > 0) {
            overlaps.fetch_add(1);
        }
    }
    ~Entry() { inside.fetch_sub(1); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
};

std::uint16_t word(const unsigned char* m, unsigned at) {
    return static_cast<std::uint16_t>(m[at] | (m[at + 1] << 8));
}
std::uint32_t dword(const unsigned char* m, unsigned at) {
    return word(m, at) | (static_cast<std::uint32_t>(word(m, at + 2)) << 16);
}

FakeState& state() {
    static FakeState s;
    return s;
}

// With the state's lock held: the pipe holds a byte for each message waiting (and one while
// a get fails), so that it is readable exactly when a get has something to say.
void syncDescriptor(FakeState& s) {
#ifdef FAKE_CAPI_DESCRIPTOR
    if (s.pipe[0] < 0 && ::pipe2(s.pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        return;
    }
    const unsigned wanted =
        static_cast<unsigned>(s.toApplication.size()) + (s.getFailure != 0 ? 1 : 0);
    unsigned char byte = 0;
    for (; s.inPipe < wanted; ++s.inPipe) {
        [[maybe_unused]] const auto written = ::write(s.pipe[1], &byte, 1);
    }
    for (; s.inPipe > wanted; --s.inPipe) {
        [[maybe_unused]] const auto read = ::read(s.pipe[0], &byte, 1);
    }
#else
    (void)s;
#endif
}

constexpr unsigned kIllegalApplication = 0x1101;
// The commands and subcommands the stand-in looks at, as the library's header names them.
constexpr unsigned char kDisconnect = 0x04;
constexpr unsigned char kDataB3 = 0x86;
constexpr unsigned char kReq = 0x80;
constexpr unsigned char kConf = 0x81;
constexpr unsigned char kInd = 0x82;
constexpr unsigned char kResp = 0x83;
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
    s.registerCalls = s.releaseCalls = s.getCalls = s.waitCalls = 0;
    s.waitFailure = s.getFailure = 0;
    s.autoConfirm = false;
    s.getHoldMs = 0;
    s.buffers = {};
    s.staleResponses = 0;
    overlaps = 0;
    syncDescriptor(s);
}

void fakecapi_fail(unsigned waitInfo, unsigned getInfo) {
    FakeState& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.waitFailure = waitInfo;
        s.getFailure = getInfo;
        syncDescriptor(s);
    }
    s.arrived.notify_all();
}

void fakecapi_auto_confirm(unsigned on) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    s.autoConfirm = on != 0;
}

void fakecapi_hold_get(unsigned ms) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    s.getHoldMs = ms;
}

unsigned fakecapi_get_holding() {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    return s.getHolding ? 1 : 0;
}

unsigned fakecapi_overlaps() {
    return overlaps.load();
}

unsigned fakecapi_stale_responses() {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    return s.staleResponses;
}

// A DATA_B3_IND whose data the library keeps in one of its receive buffers: the get points
// the message's Data64 field at that buffer and puts the buffer's number in DataHandle.
void fakecapi_push_data(const unsigned char* message, unsigned length, const unsigned char* data,
                        unsigned dataLength) {
    FakeState& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.toApplication.push_back({{message, message + length}, {data, data + dataLength}});
        syncDescriptor(s);
    }
    s.arrived.notify_all();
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
        s.toApplication.push_back({{message, message + length}, {}});
        syncDescriptor(s);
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
    switch (which) {
        case 0:
            return s.registerCalls;
        case 1:
            return s.releaseCalls;
        case 3:
            return s.waitCalls;
        default:
            return s.getCalls;
    }
}

// --- the library's entries ---
unsigned capi20_register(unsigned, unsigned, unsigned, unsigned* applId) {
    Entry entry;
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
    Entry entry;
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
    Entry entry;
    FakeState& s = state();
    std::unique_lock lock(s.mutex);
    s.probe.notify_all();
    if (applId != s.applId || s.applId == 0) {
        return kIllegalApplication;
    }
    const unsigned length = word(message, 0);
    s.fromApplication.emplace_back(message, message + length);
    const unsigned char command = message[4];
    const unsigned char subcommand = message[5];
    if (command == kDataB3 && subcommand == kResp) {
        const unsigned handle = word(message, 12);
        if (handle < s.buffers.size() && s.buffers[handle].used) {
            s.buffers[handle].used = false;
        } else {
            ++s.staleResponses;  // the buffer was recycled or never handed out
        }
    }
    if (s.autoConfirm && subcommand == kReq) {
        std::vector<unsigned char> conf(message, message + 14);
        conf[0] = 14;
        conf[1] = 0;
        conf[5] = kConf;
        conf[12] = conf[13] = 0;  // Info
        s.toApplication.push_back({std::move(conf), {}});
        syncDescriptor(s);
        lock.unlock();
        s.arrived.notify_all();
    }
    return 0;
}

unsigned capi20_get_message(unsigned applId, unsigned char** message) {
    Entry entry;
    FakeState& s = state();
    std::unique_lock lock(s.mutex);
    ++s.getCalls;
    if (applId != s.applId || s.applId == 0) {
        return kIllegalApplication;
    }
    if (s.getFailure != 0) {
        return s.getFailure;
    }
    if (s.toApplication.empty()) {
        return kQueueEmpty;
    }
    s.current = std::move(s.toApplication.front().message);
    const std::vector<unsigned char> data = std::move(s.toApplication.front().data);
    s.toApplication.pop_front();
    syncDescriptor(s);
    unsigned char* m = s.current.data();
    if (m[4] == kDataB3 && m[5] == kInd && s.current.size() >= 30) {
        for (std::size_t i = 0; i < s.buffers.size(); ++i) {
            auto& buffer = s.buffers[i];
            if (!buffer.used) {
                buffer.used = true;
                buffer.ncci = dword(m, 8);
                std::copy(data.begin(), data.end(), buffer.bytes.begin());
                const auto address = reinterpret_cast<std::uint64_t>(buffer.bytes.data());
                for (unsigned b = 0; b < 8; ++b) {
                    m[22 + b] = static_cast<unsigned char>(address >> (8 * b));
                }
                m[18] = static_cast<unsigned char>(i);
                m[19] = 0;
                break;
            }
        }
    }
    if (m[4] == kDisconnect && m[5] == kInd) {
        // The library takes back every buffer of the call's B3 connections at once.
        const std::uint32_t plci = dword(m, 8) & 0xFFFF;
        for (auto& buffer : s.buffers) {
            if (buffer.used && (buffer.ncci & 0xFFFF) == plci) {
                buffer.used = false;
                buffer.bytes.fill(0xEE);
            }
        }
    }
    *message = m;
    if (s.getHoldMs > 0) {
        s.getHolding = true;
        const unsigned before = overlaps.load();
        s.probe.wait_for(lock, std::chrono::milliseconds(s.getHoldMs),
                         [&] { return overlaps.load() != before; });
        s.getHolding = false;
    }
    return 0;
}

unsigned capi20_waitformessage(unsigned applId, struct timeval* timeout) {
    FakeState& s = state();
    std::unique_lock lock(s.mutex);
    ++s.waitCalls;
    if (s.waitFailure != 0) {
        return s.waitFailure;
    }
    if (s.getFailure != 0) {
        return 0;  // readable: the peer closed its end
    }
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
    Entry entry;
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

#ifdef FAKE_CAPI_DESCRIPTOR
int capi20_fileno(unsigned applId) {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    syncDescriptor(s);
    return applId == s.applId && s.applId != 0 ? s.pipe[0] : -1;
}
#endif

unsigned capi20_isinstalled() {
    FakeState& s = state();
    std::lock_guard lock(s.mutex);
    return s.installed;
}

}  // extern "C"
