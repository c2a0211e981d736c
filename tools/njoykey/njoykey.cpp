// libnjoykey.so: the handset driver library for a USB telephone handset that the kernel
// shows as a joystick (an evdev device with joystick buttons). It exports the eight entries
// the engine binds and reports keys from a reader thread of its own.
//
// The init string chooses the devices: empty takes every joystick-like device under
// /dev/input, a path beginning with "/" takes that device, any other text takes the devices
// whose name contains it. Joystick buttons 1 to 16 are the keys 1..9, 0, "*", "#", "M",
// "R", "P" and the hook switch; the keypad's own digit, star and pound keys work as well.
// The hook switch reports "h" with flags 0 when pressed (receiver on hook) and 1 when
// released. A device that goes away is reported as error 167 (not connected).
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "capi/njoykey_abi.h"

namespace {

constexpr std::int32_t kErrorNotConnected = 167;
// Indexed by the distance from BTN_JOYSTICK: offset 0 is "1", offset 9 is "0" and offset 15 is the
// hook "h". The text must have kButtonCount characters.
constexpr char kButtonKeys[] = "1234567890*#MRPh";
constexpr int kButtonCount = 16;

struct TInputDevice {
    std::string Path;
    std::string Name;
};

// Closes a descriptor when it goes.
class TFd {
  public:
    // Holds -1 for no descriptor. The move operations leave -1 in the source, so one descriptor is
    // closed once; declaring them also rules out copying.
    TFd() = default;
    explicit TFd(int fd) : fd_(fd) {}
    TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TFd& operator=(TFd&& other) noexcept {
        // Without this test a move onto itself would close the descriptor it is meant to keep.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~TFd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // Makes a second reset, or the destructor after a reset, do nothing.
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// Bit n lies in word n / 64 at position n % 64 where long has 64 bits, so bit 290 is bit 34 of
// word 4. A bit beyond the array counts as clear.
bool testBit(const std::vector<unsigned long>& bits, unsigned bit) {
    constexpr unsigned kBitsPerLong = sizeof(unsigned long) * 8;
    return bit / kBitsPerLong < bits.size() &&
           ((bits[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1u) != 0;
}

// True for a device that has joystick buttons.
bool isJoystick(int fd) {
    constexpr unsigned kBitsPerLong = sizeof(unsigned long) * 8;
    // Rounded so that bit KEY_MAX itself has a place; the kernel fills one bit for each key code
    // the device can send.
    std::vector<unsigned long> keys(KEY_MAX / kBitsPerLong + 1);
    if (ioctl(fd, EVIOCGBIT(EV_KEY, static_cast<unsigned>(keys.size() * sizeof(unsigned long))),
              keys.data()) < 0) {
        return false;
    }
    // One button of the sixteen is enough. A plain keyboard has none of them and is left out, even
    // though keyCharacter knows its digit keys.
    for (unsigned code = BTN_JOYSTICK; code < BTN_JOYSTICK + kButtonCount; ++code) {
        if (testBit(keys, code)) {
            return true;
        }
    }
    return false;
}

// Returns empty text when the kernel gives no name; such a device matches no name filter but can
// still be listed without one.
std::string deviceName(int fd) {
    std::array<char, 256> name{};
    if (ioctl(fd, EVIOCGNAME(name.size() - 1), name.data()) < 0) {
        return {};
    }
    // The length is bounded by the array, so the name need not end in a zero byte.
    return std::string(name.data(), strnlen(name.data(), name.size()));
}

// The key character of an evdev key code, 0 for none.
char keyCharacter(unsigned code) {
    // Joystick buttons are translated by position: BTN_JOYSTICK + 10 gives "*". Other codes go
    // through the table below.
    if (code >= BTN_JOYSTICK && code < BTN_JOYSTICK + kButtonCount) {
        return kButtonKeys[code - BTN_JOYSTICK];
    }
    static constexpr std::array<std::pair<unsigned, char>, 36> kKeys{{
        {KEY_1, '1'},
        {KEY_2, '2'},
        {KEY_3, '3'},
        {KEY_4, '4'},
        {KEY_5, '5'},
        {KEY_6, '6'},
        {KEY_7, '7'},
        {KEY_8, '8'},
        {KEY_9, '9'},
        {KEY_0, '0'},
        {KEY_KP1, '1'},
        {KEY_KP2, '2'},
        {KEY_KP3, '3'},
        {KEY_KP4, '4'},
        {KEY_KP5, '5'},
        {KEY_KP6, '6'},
        {KEY_KP7, '7'},
        {KEY_KP8, '8'},
        {KEY_KP9, '9'},
        {KEY_KP0, '0'},
        {KEY_NUMERIC_1, '1'},
        {KEY_NUMERIC_2, '2'},
        {KEY_NUMERIC_3, '3'},
        {KEY_NUMERIC_4, '4'},
        {KEY_NUMERIC_5, '5'},
        {KEY_NUMERIC_6, '6'},
        {KEY_NUMERIC_7, '7'},
        {KEY_NUMERIC_8, '8'},
        {KEY_NUMERIC_9, '9'},
        {KEY_NUMERIC_0, '0'},
        {KEY_NUMERIC_STAR, '*'},
        {KEY_KPASTERISK, '*'},
        {KEY_NUMERIC_POUND, '#'},
        {KEY_PHONE, 'h'},
        {KEY_MUTE, 'M'},
        {KEY_REDO, 'R'},
    }};
    for (const auto& [evdev, character] : kKeys) {
        if (evdev == code) {
            return character;
        }
    }
    return 0;
}

// Keeps the list of found devices and at most one open device with its reader thread. init fills
// the list, open picks an entry by index, and the thread reports through the callback until close
// stops it or the device fails.
class TDriver {
  public:
    // Rebuilds the list, so indexes from an earlier call no longer hold. An open device keeps
    // running, since its descriptor does not depend on the list. Finding nothing still returns
    // true, and count then gives 0.
    bool init(const std::string& initString) {
        std::lock_guard guard(lock_);
        devices_.clear();
        std::vector<std::filesystem::path> paths;
        if (!initString.empty() && initString.front() == '/') {
            paths.emplace_back(initString);
        } else {
            std::error_code error;
            // With the error argument, a directory that cannot be opened gives an empty range
            // instead of an exception.
            for (const auto& entry : std::filesystem::directory_iterator("/dev/input", error)) {
                if (entry.path().filename().string().starts_with("event")) {
                    paths.push_back(entry.path());
                }
            }
            // Directory order is unspecified; sorting gives the same indexes for the same set of
            // devices. The order is that of text, so event10 comes before event2.
            std::sort(paths.begin(), paths.end());
        }
        for (const auto& path : paths) {
            // Opened just to be examined; fd closes it at the end of each turn, and open later
            // opens the path again.
            TFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            if (fd.get() < 0 || !isJoystick(fd.get())) {
                continue;
            }
            std::string name = deviceName(fd.get());
            // The name filter does not apply to a path, which has already chosen its device.
            if (!initString.empty() && initString.front() != '/' &&
                name.find(initString) == std::string::npos) {
                continue;
            }
            devices_.push_back({path.string(), std::move(name)});
        }
        return true;
    }

    std::int32_t count() {
        std::lock_guard guard(lock_);
        return static_cast<std::int32_t>(devices_.size());
    }

    // Expects a real buffer and a positive size, which GetDevName checks. A name that is too long
    // is cut and still counts as success.
    bool name(std::int32_t index, char* buffer, std::int32_t size) {
        std::lock_guard guard(lock_);
        if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) {
            return false;
        }
        return std::snprintf(buffer, static_cast<std::size_t>(size), "%s",
                             devices_[static_cast<std::size_t>(index)].Name.c_str()) >= 0;
    }

    bool open(std::int32_t index) {
        // The old reader has to be stopped first: assigning to a std::thread that is still
        // joinable ends the program. A bad index therefore also closes the device that was open.
        close();
        std::lock_guard guard(lock_);
        if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) {
            return false;
        }
        TFd device(::open(devices_[static_cast<std::size_t>(index)].Path.c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        // Gives close a way to wake the reader, which waits in poll without a time limit.
        TFd stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (device.get() < 0 || stop.get() < 0) {
            return false;
        }
        try {
            // The thread gets the plain descriptor numbers. They stay valid when the owners move
            // into the members below, because a move hands over the number without closing it.
            reader_ =
                std::thread([this, fd = device.get(), stopFd = stop.get()] { read(fd, stopFd); });
        } catch (const std::system_error&) {
            return false;  // no thread for the reader: the device is not opened
        }
        // Moved after the thread has started: if starting fails, the local owners close both
        // descriptors and the members stay empty.
        device_ = std::move(device);
        stop_ = std::move(stop);
        return true;
    }

    void close() {
        std::lock_guard guard(lock_);
        // Still joinable when the reader has ended by itself after a device error, so that thread
        // is joined here too. With nothing open the call has no effect.
        if (reader_.joinable()) {
            const std::uint64_t one = 1;
            // Makes the event descriptor readable, which ends the reader's poll.
            [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
            reader_.join();
        }
        // Released after the join, because the reader uses these numbers until it returns. Closing
        // them earlier could let it read from an unrelated file given the same number.
        device_.reset();
        stop_.reset();
    }

    // May be called while the reader runs, hence the atomic. A null callback turns reporting off.
    void setCallback(NJoyKeyCallback callback) { callback_.store(callback); }

    ~TDriver() { close(); }

  private:
    void report(std::int32_t kind, std::int32_t value, std::int32_t key, std::int32_t flags) {
        // Loaded once, so the pointer tested is the pointer called even if setCallback changes it
        // in between.
        if (NJoyKeyCallback callback = callback_.load()) {
            callback(kind, value, key, flags);
        }
    }

    void handle(const input_event& event) {
        if (event.type != EV_KEY) {
            return;
        }
        const char key = keyCharacter(event.code);
        if (key == 0) {
            return;
        }
        // The hook reports both directions, as either one matters; other keys report the press
        // alone. Value 2, the kernel's autorepeat, is dropped for both.
        if (key == 'h') {
            if (event.value == 0 || event.value == 1) {
                report(kNJoyKeyEventKey, 0, key, event.value == 1 ? 0 : 1);
            }
        } else if (event.value == 1) {
            report(kNJoyKeyEventKey, 0, key, 0);
        }
    }

    // Body of the reader thread. It ends on a stop request, a failed poll or a lost device; the
    // descriptors belong to the driver and are not closed here.
    void read(int fd, int stopFd) {
        // Entry 0 is the device and entry 1 the stop signal; the tests below rely on this order.
        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {stopFd, POLLIN, 0}}};
        for (;;) {
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // Looked at before the device, so that a steady stream of events cannot delay close.
            if ((fds[1].revents & POLLIN) != 0) {
                return;
            }
            std::array<input_event, 16> events{};
            const ssize_t got = ::read(fd, events.data(), sizeof events);
            // Nothing to read after all, or a signal came in between; neither means that the
            // device is gone.
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            // An unplugged device shows up as a failed read or as an error flag from poll. It is
            // reported once, and then the thread ends.
            if (got <= 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
                report(kNJoyKeyEventError, kErrorNotConnected, 0, 0);
                return;
            }
            // A read returns whole events, up to 16 at a time: with events of 24 bytes, 72 bytes
            // are 3 events.
            for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(input_event); ++i) {
                handle(events[i]);
            }
        }
    }

    std::recursive_mutex lock_;
    std::vector<TInputDevice> devices_;
    TFd device_;
    TFd stop_;
    std::thread reader_;
    // Atomic instead of guarded by lock_, because close holds the lock while it waits for the
    // reader, which must still be able to load the callback.
    std::atomic<NJoyKeyCallback> callback_{nullptr};
};

// Built on first use and shared by the exported functions. Its destructor calls close, since
// destroying a std::thread that is still joinable would end the program.
TDriver& driver() {
    static TDriver instance;
    return instance;
}

// Cuts text that does not fit and always ends it with a zero byte. Returns 0 without writing when
// there is no room at all.
std::int32_t copyText(const char* text, char* buffer, std::int32_t size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", text);
    return 1;
}

}  // namespace

extern "C" {

// Gives 0 until InitNJoyKey has filled the list.
__attribute__((visibility("default"))) std::int32_t GetDevCount() {
    return driver().count();
}

__attribute__((visibility("default"))) std::int32_t GetDLLVersion(char* buffer, std::int32_t size) {
    return copyText("1.0", buffer, size);
}

// Reports success also when no device is open.
__attribute__((visibility("default"))) std::int32_t CloseJoyDevice() {
    driver().close();
    return 1;
}

__attribute__((visibility("default"))) std::int32_t GetDevName(std::int32_t index, char* buffer,
                                                               std::int32_t size) {
    return buffer != nullptr && size > 0 && driver().name(index, buffer, size) ? 1 : 0;
}

__attribute__((visibility("default"))) std::int32_t GetDLLProductName(char* buffer,
                                                                      std::int32_t size) {
    return copyText("Korvane evdev handset driver", buffer, size);
}

__attribute__((visibility("default"))) std::int32_t InitNJoyKey(const char* initString) {
    // A null pointer is taken as empty text, because a std::string cannot be built from null.
    return driver().init(initString != nullptr ? initString : "") ? 1 : 0;
}

// The index counts from 0 in the list of the last InitNJoyKey call. Returns 0 when the index, the
// device or the reader thread fails.
__attribute__((visibility("default"))) std::int32_t OpenJoyDevice(std::int32_t index) {
    return driver().open(index) ? 1 : 0;
}

__attribute__((visibility("default"))) std::int32_t RegisterCallback(NJoyKeyCallback callback) {
    driver().setCallback(callback);
    return 1;
}
}
