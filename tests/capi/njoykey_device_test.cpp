// The handset driver binding and the handset against the stand-in driver library, and the
// shipped evdev driver library against a virtual input device.
#include "capi/njoykey_device.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

// The variant is part of the file name: "full" has the complete set of entries, while
// "no_register" lacks RegisterCallback. The directory comes from the build.
std::string fakeLibrary(const std::string& variant) {
    return std::string(KORVANE_FAKE_NJOYKEY_DIR) + "/fake_njoykey_" + variant + ".so";
}

// The stand-in library's test controls.
class FakeDriver {
  public:
    // Loading the path the handset also loads gives the same library object, so these controls act
    // on the very globals the handset's driver calls use. The extra handle also keeps the library
    // mapped after a handset lets go of it, which reportStale needs.
    FakeDriver() : handle_(dlopen(fakeLibrary("full").c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            throw std::runtime_error("cannot load the stand-in handset driver");
        }
        report = reinterpret_cast<Report>(dlsym(handle_, "FakeNJoyKeyReport"));
        reportStale = reinterpret_cast<Report>(dlsym(handle_, "FakeNJoyKeyReportStale"));
        state_ = reinterpret_cast<State>(dlsym(handle_, "FakeNJoyKeyState"));
        unterminatedProduct = reinterpret_cast<void (*)(std::int32_t)>(
            dlsym(handle_, "FakeNJoyKeyUnterminatedProduct"));
    }
    ~FakeDriver() { dlclose(handle_); }
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;

    // The state is a bit set: 1 for an open device, 2 for a registered callback. The library
    // writes the open count through the pointer in any case, so a real variable is passed even
    // where the count is not used.
    bool deviceOpen() const {
        std::int32_t count = 0;
        return (state_(&count) & 1) != 0;
    }
    bool callbackRegistered() const {
        std::int32_t count = 0;
        return (state_(&count) & 2) != 0;
    }
    // Counts successful opens since the library was loaded; closing does not lower it. Tests
    // therefore compare it with an earlier reading, not with a fixed number.
    int openCount() const {
        std::int32_t count = 0;
        state_(&count);
        return count;
    }

    using Report = void (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    // report goes to the callback registered now and does nothing when there is none; reportStale
    // goes to the last one that was registered, even after it was taken back. Both return only
    // when the reporting thread has finished.
    Report report = nullptr;
    Report reportStale = nullptr;
    void (*unterminatedProduct)(std::int32_t) = nullptr;

  private:
    using State = std::int32_t (*)(std::int32_t*);
    void* handle_;
    State state_ = nullptr;
};

// The process-wide handset bound to a library, recording what it reports.
class HandsetFixture : public ::testing::Test {
  protected:
    // Sets the library, the init string and the handlers before Start, so that texts traced during
    // the start are caught as well. The outcome goes into started, because the return value is the
    // handset itself.
    TNJoyKeyHandset& start(const std::string& library, const std::string& init = {}) {
        TNJoyKeyHandset& handset = TNJoyKeyHandset::Instance();
        handset.LibraryName = library;
        handset.InitString = init;
        handset.OnKey = [this](TComponent*, std::int32_t value) {
            std::lock_guard guard(lock_);
            keys.push_back(value);
        };
        handset.OnError = [this](TComponent*, std::int32_t code) {
            std::lock_guard guard(lock_);
            errors.push_back(code);
        };
        handset.OnTrace = [this](TComponent*, const std::string& text) {
            std::lock_guard guard(lock_);
            trace.push_back(text);
        };
        started = handset.Start();
        return handset;
    }
    // The handlers capture this fixture, so the process-wide handset is freed before the fixture
    // is destroyed. It also gives the next test a new instance.
    void TearDown() override { TNJoyKeyHandset::FreeInstance(); }

    // Looks for a part of a line, so a test can leave out what varies, such as the loader's own
    // message after "Error loading library".
    bool traced(const std::string& text) {
        std::lock_guard guard(lock_);
        for (const auto& line : trace) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Guards the three lists below, since the handlers can run on a driver thread. Tests with the
    // fake library read keys and errors without it, because its reporting thread has been joined
    // by then.
    std::mutex lock_;
    std::vector<std::int32_t> keys;
    std::vector<std::int32_t> errors;
    std::vector<std::string> trace;
    bool started = false;
};

TEST(NJoyKeyHandsetTest, KeyCharactersGiveTheKeyCodes) {
    struct Case {
        char key;
        std::uint16_t flags;
        std::int32_t code;
    };
    // Letters count by case: 'M' is 13 but 'm' is 0, which means no key. 'h' is the hook, 16 with
    // no flags and 17 with flags 1 or 0x40.
    const Case cases[] = {
        {'1', 0, 1},  {'9', 0, 9},  {'0', 0, 10}, {'*', 0, 11}, {'#', 0, 12},    {'M', 0, 13},
        {'R', 0, 14}, {'P', 0, 15}, {'h', 0, 16}, {'h', 1, 17}, {'h', 0x40, 17}, {'m', 0, 0},
        {'r', 0, 0},  {'p', 0, 0},  {'H', 0, 0},  {'A', 0, 0},  {'\x7f', 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TNJoyKeyHandset::KeyCode(c.key, c.flags), c.code) << "key " << c.key;
    }
}

TEST_F(HandsetFixture, KeyReportsReachTheKeyEventThroughTheKeyMap) {
    FakeDriver driver;
    TNJoyKeyHandset& handset = start(fakeLibrary("full"));
    ASSERT_TRUE(started);
    EXPECT_TRUE(driver.deviceOpen());
    EXPECT_TRUE(traced("Module loaded (Fake NJoyKey/9.8), initializing..."));
    EXPECT_TRUE(traced("NJOYKEY Module started successfully!"));

    driver.report(kNJoyKeyEventKey, 0, '5', 0);
    // The key value is 0x168, whose low byte is 'h'. The flags are 0 in their low 16 bits, so the
    // code is 16 and not 17.
    driver.report(kNJoyKeyEventKey, 0, 0x100 | 'h',
                  0x10000);  // only the low byte and 16 bits count
    driver.report(kNJoyKeyEventKey, 0, 'x', 0);
    driver.report(99, 0, '1', 0);
    // The map is indexed by key code minus one: "#" has code 12 and sits at 11. An entry of 0
    // means that no key event is raised.
    handset.KeyMap[11] = 0;  // "#" switched off
    handset.KeyMap[0] = 42;  // "1" remapped
    driver.report(kNJoyKeyEventKey, 0, '#', 0);
    driver.report(kNJoyKeyEventKey, 0, '1', 0);
    EXPECT_EQ(keys, (std::vector<std::int32_t>{5, 16, 42}));
}

TEST_F(HandsetFixture, ADriverErrorIsTracedAndGoesToTheErrorEventNotTheKeyEvent) {
    FakeDriver driver;
    start(fakeLibrary("full"));
    ASSERT_TRUE(started);
    // Code 167 has a text of its own and 3 falls back to the unknown one, yet both numbers reach
    // OnError unchanged.
    driver.report(kNJoyKeyEventError, 167, 0, 0);
    driver.report(kNJoyKeyEventError, 3, 0, 0);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(errors, (std::vector<std::int32_t>{167, 3}));
    EXPECT_TRUE(traced("Error: The specified joystick is not connected to the system"));
    EXPECT_TRUE(traced("Error: unknown error"));
}

TEST_F(HandsetFixture, AReportAfterTheStopIsDropped) {
    FakeDriver driver;
    TNJoyKeyHandset& handset = start(fakeLibrary("full"));
    ASSERT_TRUE(started);
    handset.Stop();
    EXPECT_FALSE(driver.deviceOpen());
    EXPECT_FALSE(driver.callbackRegistered());
    // The callback is still a valid function here, so the handset itself has to notice that it was
    // stopped and drop the report.
    driver.reportStale(kNJoyKeyEventKey, 0, '3', 0);
    driver.reportStale(kNJoyKeyEventError, 2, 0, 0);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(HandsetFixture, StartingAgainStopsFirstAndRegistersAgain) {
    FakeDriver driver;
    TNJoyKeyHandset& handset = start(fakeLibrary("full"));
    ASSERT_TRUE(started);
    const int opened = driver.openCount();
    // Switches "5" off, so the report after the second start can arrive only if Start has restored
    // the map.
    handset.KeyMap[4] = 0;
    ASSERT_TRUE(handset.Start());
    EXPECT_EQ(driver.openCount(), opened + 1);
    driver.report(kNJoyKeyEventKey, 0, '5', 0);  // the key map is back to its defaults
    EXPECT_EQ(keys, (std::vector<std::int32_t>{5}));
}

TEST_F(HandsetFixture, EachFailedStartStepIsTracedAndLeavesNoHandsetRunning) {
    struct Case {
        std::string library;
        std::string init;
        std::string text;
    };
    // The cases cover loading, finding the entries, and the three driver calls that can refuse.
    // The init string scripts the fake library to fail at one of them.
    const Case cases[] = {
        {"/nonexistent/libnjoykey.so", "", "Error loading library (/nonexistent/libnjoykey.so): "},
        {fakeLibrary("no_register"), "", "the library has no entry RegisterCallback"},
        {fakeLibrary("full"), "fail=init", "InitNJoyKey failed"},
        {fakeLibrary("full"), "fail=register", "RegisterCallback failed"},
        {fakeLibrary("full"), "fail=open", "OpenJoyDevice failed!"},
    };
    FakeDriver driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library + " " + c.init);
        // Each round must find its text among its own lines, not among those of an earlier round.
        trace.clear();
        start(c.library, c.init);
        EXPECT_FALSE(started);
        EXPECT_TRUE(traced(c.text));
        EXPECT_FALSE(driver.callbackRegistered());
        driver.reportStale(kNJoyKeyEventKey, 0, '1', 0);
        EXPECT_TRUE(keys.empty());
        // TearDown runs once, after the loop, so the instance is freed here to let the next case
        // begin with a new one.
        TNJoyKeyHandset::FreeInstance();
    }
}

TEST_F(HandsetFixture, AProductTextWithoutItsZeroIsReadUpToTheBuffer) {
    FakeDriver driver;
    // Switched on before the start, which is when the product text is read, and off right after
    // it, because the flag is a global of the library and would carry over to later starts.
    driver.unterminatedProduct(1);
    start(fakeLibrary("full"));
    driver.unterminatedProduct(0);
    ASSERT_TRUE(started);
    // The fake fills the whole buffer it is given, so exactly kTextBufferSize letters must appear,
    // with the version following directly.
    EXPECT_TRUE(traced("Module loaded (" + std::string(TNJoyKeyHandsetIntf::kTextBufferSize, 'X') +
                       "/9.8), initializing..."));
}

// Uses the binding without a handset. After the failed load there are no entries to call, so each
// wrapper has to answer false instead of calling through a missing pointer.
TEST(NJoyKeyHandsetIntfTest, WithoutTheLibraryEveryWrapperAnswersFalse) {
    TNJoyKeyHandsetIntf intf;
    intf.LibraryName = "/nonexistent/libnjoykey.so";
    std::string error;
    EXPECT_FALSE(intf.LoadDLL(error));
    EXPECT_FALSE(error.empty());
    std::string text;
    std::int32_t count = 0;
    EXPECT_FALSE(intf.IsLoaded());
    EXPECT_FALSE(intf.InitNJoyKey(""));
    EXPECT_FALSE(intf.OpenJoyDevice(0));
    EXPECT_FALSE(intf.CloseJoyDevice());
    EXPECT_FALSE(intf.RegisterCallback(nullptr));
    EXPECT_FALSE(intf.GetDLLVersion(text));
    EXPECT_FALSE(intf.GetDLLProductName(text));
    EXPECT_FALSE(intf.GetDevName(0, text));
    EXPECT_FALSE(intf.GetDevCount(count));
}

// --- the shipped evdev driver library on a virtual input device ---

// A virtual joystick made through uinput; `ok` is false where the kernel does not allow it.
class VirtualJoystick {
  public:
    // The kernel wants the event types and keys declared before the device is created. On failure
    // the reason is kept for the skip message and ok stays false.
    explicit VirtualJoystick(const char* name) {
        fd_ = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            reason = std::string("/dev/uinput cannot be opened: ") + std::strerror(errno);
            return;
        }
        ioctl(fd_, UI_SET_EVBIT, EV_KEY);
        // Sixteen buttons, so that indexes 0 to 15 of button() are declared; the kernel drops
        // events for keys that were not.
        for (int button = BTN_JOYSTICK; button < BTN_JOYSTICK + 16; ++button) {
            ioctl(fd_, UI_SET_KEYBIT, button);
        }
        uinput_setup setup{};
        setup.id.bustype = BUS_USB;
        setup.id.vendor = 0x1234;
        setup.id.product = 0x5678;
        // The structure starts zeroed and one byte is left out of the copy, so a long name is cut
        // but still ends with a zero.
        std::strncpy(setup.name, name, UINPUT_MAX_NAME_SIZE - 1);
        if (ioctl(fd_, UI_DEV_SETUP, &setup) < 0 || ioctl(fd_, UI_DEV_CREATE) < 0) {
            reason = std::string("uinput refuses a device: ") + std::strerror(errno);
            return;
        }
        ok = true;
    }
    // A device is destroyed only if it was created, but the descriptor is closed in either case,
    // as the set-up can fail after the open.
    ~VirtualJoystick() {
        if (ok) {
            ioctl(fd_, UI_DEV_DESTROY);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // The report event closes the group; readers of the device get the button change only once it
    // has been sent.
    void button(int index, int value) {
        emit(EV_KEY, static_cast<std::uint16_t>(BTN_JOYSTICK + index), value);
        emit(EV_SYN, SYN_REPORT, 0);
    }

    bool ok = false;
    std::string reason;

  private:
    void emit(std::uint16_t type, std::uint16_t code, int value) {
        input_event event{};
        event.type = type;
        event.code = code;
        event.value = value;
        // A failed write is not reported here; it would show as a missing key when the test's wait
        // runs out.
        [[maybe_unused]] const ssize_t written = ::write(fd_, &event, sizeof event);
    }
    int fd_ = -1;
};

TEST_F(HandsetFixture, TheShippedDriverReadsAJoystickHandset) {
    VirtualJoystick joystick("Korvane test handset");
    if (!joystick.ok) {
        GTEST_SKIP() << "no virtual input device here (" << joystick.reason
                     << "); the evdev reading is checked where /dev/uinput is writable";
    }
    // udev may take a moment to make the device node; the driver is started once it is there.
    for (int attempt = 0; attempt < 200 && !started; ++attempt) {
        // Each attempt begins with a new instance. With 200 attempts and 10 ms between them, the
        // node has about two seconds to appear.
        TNJoyKeyHandset::FreeInstance();
        start(KORVANE_NJOYKEY_LIBRARY, "Korvane test handset");
        if (!started) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(started) << "the driver found no device named \"Korvane test handset\"";
    joystick.button(4, 1);  // "5"
    joystick.button(4, 0);
    joystick.button(10, 1);  // "*"
    joystick.button(15, 1);  // hook switch pressed: on hook
    joystick.button(15, 0);  // lifted: off hook
    // Releasing button 4 adds no key, whereas button 15 reports both ways: 16 when pressed and 17
    // when released.
    const std::vector<std::int32_t> expected{5, 11, 16, 17};
    // The driver reports from its own thread, so the test polls for up to about five seconds. The
    // inner block gives the lock back before the sleep; otherwise the key handler could not add
    // anything meanwhile.
    for (int attempt = 0; attempt < 500; ++attempt) {
        {
            std::lock_guard guard(lock_);
            if (keys.size() >= expected.size()) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Taken again for the comparison, since the driver is still running and could add a key.
    std::lock_guard guard(lock_);
    EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace korvane
