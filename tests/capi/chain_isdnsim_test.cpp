// The top of the CAPI chain against the simulated network through the real libcapi20: the
// handset layer, user-user information, the audio equipment layers and TCapiPhone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "capi/capi_instance.h"
#include "capi/phone.h"
#include "tests/capi/engine_fixture.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

std::string network(const std::string& device) {
    return "[network]\nno-answer = 20000\n\n[controller 1]\nchannels = 2\nmsn = 5551 5552\n"
           "options = internal dtmf supplementary-services\n" +
           (device.empty() ? std::string() : "device = " + device + "\n") +
           "\n[party 100]\nscript = answer; wait 300; uus Hallo; wait 100000\n"
           "[party 101]\nscript = answer; wait 100000\n";
}

class Phone : public TCapiPhone {
  public:
    using TCapiPhone::TCapiPhone;

    std::vector<std::string> traces;
    std::vector<std::int32_t> keys;
    std::vector<std::string> userUser;
    bool keysOnLoopThread = true;
    std::thread::id loopThread = std::this_thread::get_id();
    int useHandset = 0;
    std::string handsetInit;

    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override {
        traces.push_back(text);
        TCapiPhone::DoTrace(text);
    }
    bool traced(const std::string& text) const {
        for (const auto& line : traces) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    void GetHandsetConfig(int& use, std::string& init) override {
        use = useHandset;
        init = handsetInit;
    }
    void DoHandsetKey(std::int32_t value) override {
        keysOnLoopThread = keysOnLoopThread && std::this_thread::get_id() == loopThread;
        keys.push_back(value);
    }
    void DoUserUserData(TCapiLine& line, const TCapiUserUserData& data) override {
        userUser.push_back(data.Data);
        TCapiPhone::DoUserUserData(line, data);
    }
};

class ChainTest : public ::testing::Test {
  protected:
    void startSim(const std::string& device = {}) {
        sim_ = std::make_unique<isdnsim::test::SimProcess>(network(device), true);
    }
    void TearDown() override {
        phone.Release();
        sim_.reset();
    }
    void registerPhone() {
        ASSERT_TRUE(phone.Register(3, 7, 2048)) << phone.ErrorCode();
        line1 = phone.GetCallLine(1);
    }
    void pumpUntil(const std::function<bool()>& ready, const std::string& what) {
        ASSERT_TRUE(eventually(
            [&] {
                loop.waitAndProcess(10);
                return ready();
            },
            10000))
            << what;
    }
    void connect(std::uint32_t line, const std::string& number) {
        setCallNumbers(phone.GetLine(line), number);
        ASSERT_TRUE(phone.MakeCall(line, 1)) << phone.ErrorCode();
        pumpUntil([&] { return phone.GetLineState(line) == kLineConnected; }, "connected");
    }
    std::string simLog() const {
        std::ifstream in(sim_->logPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void waitLogged(const std::string& text) {
        pumpUntil([&] { return simLog().find(text) != std::string::npos; },
                  "the simulator logs \"" + text + "\":\n" + simLog());
    }

    platform::MessageLoop loop;
    std::unique_ptr<isdnsim::test::SimProcess> sim_;
    TCapiInstance<Phone> phone;
    std::uint32_t line1 = 0;
};

// --- the handset layer ---

std::string fakeHandsetDriver() {
    return std::string(KORVANE_FAKE_NJOYKEY_DIR) + "/fake_njoykey_full.so";
}

TEST_F(ChainTest, HandsetKeysReachTheHookInTheWindowThread) {
    startSim();
    void* driver = dlopen(fakeHandsetDriver().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(driver, nullptr);
    auto report =
        reinterpret_cast<void (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t)>(
            dlsym(driver, "FakeNJoyKeyReport"));
    phone.useHandset = 1;
    phone.HandsetLibrary = fakeHandsetDriver();
    registerPhone();
    EXPECT_TRUE(phone.HandsetActive());
    EXPECT_TRUE(phone.traced("njoykey> NJOYKEY Module started successfully!"));
    report(10, 0, '#', 0);
    report(10, 0, 'h', 1);
    pumpUntil([&] { return phone.keys.size() == 2; }, "two keys");
    EXPECT_EQ(phone.keys, (std::vector<std::int32_t>{12, 17}));
    EXPECT_TRUE(phone.keysOnLoopThread);
    phone.Release();
    EXPECT_FALSE(phone.HandsetActive());
    EXPECT_EQ(phone.Handset(), nullptr);
    report(10, 0, '1', 0);
    pumpUntil([] { return true; }, "");
    EXPECT_EQ(phone.keys.size(), 2u);
    dlclose(driver);
}

TEST_F(ChainTest, WithoutADriverLibraryRegistrationSucceedsWithoutAHandset) {
    startSim();
    phone.useHandset = 1;
    phone.HandsetLibrary = "/nonexistent/libnjoykey.so";
    registerPhone();
    EXPECT_FALSE(phone.HandsetActive());
    EXPECT_TRUE(phone.traced("njoykey> Error loading library (/nonexistent/libnjoykey.so)"));
}

TEST_F(ChainTest, TheHandsetIsNotStartedUnlessTheConfigurationAsksForIt) {
    startSim();
    registerPhone();
    EXPECT_FALSE(phone.HandsetActive());
    EXPECT_FALSE(phone.traced("Starting NJOYKEY Module..."));
}

// --- user-user information ---

TEST_F(ChainTest, UserUserInformationTravelsBothWays) {
    startSim();
    registerPhone();
    connect(line1, "100");
    pumpUntil([&] { return !phone.userUser.empty(); }, "user-user information from the party");
    EXPECT_EQ(phone.userUser.front(), std::string("\x04Hallo"));
    EXPECT_EQ(phone.GetLine(line1).UserUser.Data, std::string("\x04Hallo"));

    ASSERT_TRUE(phone.SendUserUserData(line1, std::string("\x04Guten Tag"))) << phone.ErrorCode();
    waitLogged("user-user information on");
    waitLogged(": 04 \"Guten Tag\"");
}

TEST_F(ChainTest, UserUserInformationNeedsACallAndFitsOneMessage) {
    startSim();
    registerPhone();
    EXPECT_FALSE(phone.SendUserUserData(line1, "\x04x"));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    EXPECT_FALSE(phone.SendUserUserData(99, "\x04x"));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidLine);
    connect(line1, "101");
    EXPECT_FALSE(phone.SendUserUserData(line1, std::string(TCapiUUS::kMaxUserUserData + 1, 'x')));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
}

}  // namespace
}  // namespace korvane::test
