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
#include "tests/capi/outside_tools.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

// Builds the simulator's configuration. An empty `device` leaves the device line out altogether.
// The tests rely on the scripts: party 100 answers and then sends "Hallo", 101 answers and stays,
// 102 alerts without answering, so a call to it remains in set-up, and the caller "door" dials
// 5551, which is one of the controller's own numbers. The long last wait of each script leaves the
// clearing of a call to the test.
std::string network(const std::string& device) {
    return "[network]\nno-answer = 20000\n\n[controller 1]\nchannels = 2\nmsn = 5551 5552\n"
           "options = internal dtmf supplementary-services\n" +
           (device.empty() ? std::string() : "device = " + device + "\n") +
           "\n[party 100]\nscript = answer; wait 300; uus Hallo; wait 100000\n"
           "[party 101]\nscript = answer; wait 100000\n"
           "[party 102]\nscript = alert; wait 100000\n"
           "[caller door]\nfrom = 5550100\nto = 5551\nscript = wait 100000\n";
}

// Records what the engine hands to its hooks. Trace, device kind, user-user data and manufacturer
// confirmations are then passed on to TCapiPhone, so that the engine behaves as it would without
// the recording; the two handset hooks are answered here alone.
class ChainPhone : public TCapiPhone {
  public:
    using TCapiPhone::TCapiPhone;

    std::vector<std::string> traces;
    std::vector<std::int32_t> keys;
    std::vector<std::string> userUser;
    // Starts true and can only change to false, so a single key on the wrong thread stays visible
    // however many right ones follow.
    bool keysOnLoopThread = true;
    // Taken when the fixture is built. GoogleTest runs the constructor and the test body on the
    // same thread, and that is the thread on which pumpUntil runs the loop.
    std::thread::id loopThread = std::this_thread::get_id();
    int useHandset = 0;
    std::string handsetInit;
    std::vector<int> deviceKinds;

    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override {
        traces.push_back(text);
        TCapiPhone::DoTrace(text);
    }
    // Matches any part of a line, so a test may give the text with or without the prefix the
    // engine puts before it, such as "njoykey> ".
    bool traced(const std::string& text) const {
        for (const auto& line : traces) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Answers from the two fields, so a test that wants the handset sets `useHandset` before
    // registerPhone. The default of 0 leaves the handset off.
    void GetHandsetConfig(int& use, std::string& init) override {
        use = useHandset;
        init = handsetInit;
    }
    void DoHandsetKey(std::int32_t value) override {
        keysOnLoopThread = keysOnLoopThread && std::this_thread::get_id() == loopThread;
        keys.push_back(value);
    }
    void DoDeviceTypeChanged(std::uint8_t kind) override {
        deviceKinds.push_back(kind);
        TCapiPhone::DoDeviceTypeChanged(kind);
    }
    void DoUserUserData(TCapiLine& line, const TCapiUserUserData& data) override {
        userUser.push_back(data.Data);
        TCapiPhone::DoUserUserData(line, data);
    }
    unsigned divaConfirmations = 0;
    // Counts the arrival of a confirmation, whatever result it carries. The base still has to
    // handle the record, since that is what ends the wait of the request it belongs to.
    void HandleManufacturerConf(TCapiLine& line, TCapiMessageRecord& r) override {
        if (r.ManuID == kManufacturerDiva) {
            ++divaConfirmations;
        }
        TCapiPhone::HandleManufacturerConf(line, r);
    }
};

class ChainTest : public ::testing::Test {
  protected:
    // `fast`: the simulator takes B-channel data as fast as it comes; else at the line's pace.
    void startSim(const std::string& device = {}, bool fast = true) {
        sim_ = std::make_unique<isdnsim::test::SimProcess>(network(device), fast);
    }
    // The phone is released while the simulator still runs, so that the engine has its peer until
    // it has signed off. A test may have released the phone already, or never have registered it;
    // Release is called here all the same.
    void TearDown() override {
        phone.Release();
        sim_.reset();
    }
    // Needs startSim first, and the options that act during registration, such as AutoDetectDevice
    // or the handset fields, must be set before it. A failed ASSERT leaves this helper but not the
    // test that called it; line1 then still holds 0.
    void registerPhone() {
        ASSERT_TRUE(phone.Register(3, 7, 2048)) << phone.ErrorCode();
        line1 = phone.GetCallLine(1);
    }
    // A DIVA device, and on line 1 a call as the device's own telephone would have it: the
    // blocks address its PLCI.
    TCapiLine& divaCall() {
        startSim("eicon");
        phone.AutoDetectDevice = true;
        registerPhone();
        TCapiLine& line = phone.GetLine(line1);
        // The call is made up by writing the line's fields; no party is dialled. In a PLCI the low
        // byte names the controller and the next byte the call, so 0x101 is call 1 on controller
        // 1. With bit 7 set for the external equipment it becomes 0x181, the address the DIVA
        // tests look for.
        line.Controller = 1;
        line.PLCI = 0x101;
        line.State = kLineConnected;
        return line;
    }
    // `what` is built when the wait fails, so that it shows the simulator's log as it is then.
    void pumpUntil(const std::function<bool()>& ready, const std::function<std::string()>& what) {
        // The loop is run inside the condition because the engine's events are handled on this
        // thread; merely sleeping would wait for nothing. It runs before `ready` is asked, so even
        // a condition that is true from the start gets one pass of the loop.
        ASSERT_TRUE(eventually(
            [&] {
                loop.waitAndProcess(10);
                return ready();
            },
            10000))
            << what();
    }
    // For a fixed text. The lambda holds `what` by reference, which is enough because the other
    // overload uses it before it returns.
    void pumpUntil(const std::function<bool()>& ready, const std::string& what) {
        pumpUntil(ready, [&] { return what; });
    }
    // Returns once the line is connected, after which the tests may read its PLCI. The number must
    // belong to a party that answers: with 102, which only alerts, the wait would run out.
    void connect(std::uint32_t line, const std::string& number) {
        setCallNumbers(phone.GetLine(line), number);
        ASSERT_TRUE(phone.MakeCall(line, 1)) << phone.ErrorCode();
        pumpUntil([&] { return phone.GetLineState(line) == kLineConnected; },
                  [&] { return "connected:\n" + simLog() + tracesText(); });
    }
    std::string tracesText() const {
        std::string text;
        for (const auto& line : phone.traces) {
            text += line + "\n";
        }
        return text;
    }
    // Reads the whole file afresh on each call, so two calls may give different texts while the
    // simulator is writing. Positions that are to be compared with each other must come from one
    // copy.
    std::string simLog() const {
        std::ifstream in(sim_->logPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The log is searched from its beginning, so a text that was logged earlier ends the wait at
    // once. To wait for a repetition, compare countLogged with the number expected.
    void waitLogged(const std::string& text) {
        pumpUntil([&] { return simLog().find(text) != std::string::npos; },
                  [&] { return "the simulator logs \"" + text + "\":\n" + simLog(); });
    }

    std::size_t countLogged(const std::string& text) const {
        const std::string log = simLog();
        std::size_t count = 0;
        // The search goes on one character after each match, so overlapping matches would count
        // too. The texts the tests count do not overlap themselves.
        for (std::size_t at = log.find(text); at != std::string::npos;
             at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }
    // Everything the engine put before this call has reached the simulator once it returns:
    // the messages of one application arrive in order.
    void syncWithSimulator() {
        // Counted before the new request, because the log may hold earlier ones; only a count
        // above this shows that the new LISTEN_REQ has arrived. A test that expects something to
        // be absent calls this first, since otherwise a late message could slip in after the look
        // at the log.
        const std::size_t listens = countLogged("LISTEN_REQ");
        ASSERT_TRUE(phone.Listen()) << phone.ErrorCode();
        pumpUntil([&] { return countLogged("LISTEN_REQ") > listens; }, "LISTEN_REQ logged");
    }

    // Members are destroyed in reverse order, so the phone goes first and the loop last. Keep the
    // loop declared before the phone, so that it outlives the engine.
    platform::MessageLoop loop;
    std::unique_ptr<isdnsim::test::SimProcess> sim_;
    TCapiInstance<ChainPhone> phone;
    // The number of the first call line, filled by registerPhone. 0 means no line: GetCallLine
    // gives it past the last one, and MakeCallTo takes it as a request for a free line.
    std::uint32_t line1 = 0;
};

const std::string kAnnouncement =
    std::string(KORVANE_TEST_DATA) + "/../data/isdnsim/announcement.wav";

// --- the handset layer ---

std::string fakeHandsetDriver() {
    return std::string(KORVANE_FAKE_NJOYKEY_DIR) + "/fake_njoykey_full.so";
}

TEST_F(ChainTest, HandsetKeysReachTheHookInTheWindowThread) {
    startSim();
    // The test opens the same file the engine is told to load. The dynamic loader keeps one copy
    // per file, so a key reported through this handle comes out of the driver the engine uses. The
    // handle also keeps the library mapped after the phone is released, which the last report
    // below needs.
    void* driver = dlopen(fakeHandsetDriver().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(driver, nullptr);
    // dlsym gives an untyped pointer, so the signature written here must be kept in step with the
    // fake driver by hand; the compiler cannot check it.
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
    // The hook receives key numbers and not the reported characters: '#' arrives as 12 and 'h' as
    // 17, in the order in which they were reported.
    EXPECT_EQ(phone.keys, (std::vector<std::int32_t>{12, 17}));
    EXPECT_TRUE(phone.keysOnLoopThread);
    phone.Release();
    EXPECT_FALSE(phone.HandsetActive());
    EXPECT_EQ(phone.Handset(), nullptr);
    // A driver may still report after the phone has let go of it. The single pass of the loop that
    // follows would deliver such a key if it had been queued, so the count staying at 2 shows that
    // it was dropped.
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
    // registerPhone has already asserted that registration succeeded, so a driver that cannot be
    // loaded costs the handset and nothing else. The reason, with the path, goes to the trace.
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
    // The byte 4 in front belongs to the data and is kept as its first character. A hex escape in
    // C++ takes in every hex digit that follows: "\x04Hallo" works because H is none, whereas a
    // text starting with a digit or a letter from A to F would need the literal split.
    EXPECT_EQ(phone.userUser.front(), std::string("\x04Hallo"));
    EXPECT_EQ(phone.GetLine(line1).UserUser.Data, std::string("\x04Hallo"));

    ASSERT_TRUE(phone.SendUserUserData(line1, std::string("\x04Guten Tag"))) << phone.ErrorCode();
    // Two separate waits, because the log line has further text between these parts. The simulator
    // prints the leading byte by itself as 04 and the rest as text.
    waitLogged("user-user information on");
    waitLogged(": 04 \"Guten Tag\"");
}

TEST_F(ChainTest, UserUserInformationNeedsACallAndFitsOneMessage) {
    startSim();
    registerPhone();
    // The line is idle, so the state is what is wrong; 99 is no line at all and gives a different
    // status.
    EXPECT_FALSE(phone.SendUserUserData(line1, "\x04x"));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    EXPECT_FALSE(phone.SendUserUserData(99, "\x04x"));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidLine);
    connect(line1, "101");
    // One byte over the limit. The call is connected by now, so the length is what remains to
    // refuse it, under the same status as a missing call.
    EXPECT_FALSE(phone.SendUserUserData(line1, std::string(TCapiUUS::kMaxUserUserData + 1, 'x')));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
}

// --- audio equipment ---

std::string hexAddress(std::uint32_t address) {
    // Eight digits padded with zeros, as the simulator logs addresses: 0x101 becomes "0x00000101".
    // With "0x" and the final null that takes 11 of the 16 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", address);
    return text;
}

TEST(DeviceTypeTest, TheManufacturerTextAndProfileGiveTheKind) {
    struct Case {
        const char* manufacturer;
        bool external;
        bool listed;
        std::uint8_t kind;
    };
    // The Eicon name is found inside a longer text and in mixed case, yet without `external` it
    // gives kDeviceNone. An unknown name with `external` gives the general kind. The Billion kind
    // comes without `external` but needs `listed`, and the place of the name matters: "Billion
    // BIPAC" is taken, "my billion" is not.
    const Case cases[] = {
        {"The eIcOn Works", true, true, kDeviceEicon},
        {"The eIcOn Works", false, true, kDeviceNone},
        {"berkom adapter", true, true, kDeviceBerkom},
        {"AVM", true, true, kDeviceExternalEquipment},
        {"Billion BIPAC", false, true, kDeviceBillion},
        {"my billion", true, true, kDeviceExternalEquipment},
        {"isdn company", false, true, kDeviceBillion},
        {"ISDN Company GmbH", false, true, kDeviceNone},
        {"Billion", false, false, kDeviceNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TCapiExternalAudioDevice::DeviceTypeOf(c.manufacturer, c.external, c.listed),
                  c.kind)
            << c.manufacturer << " external " << c.external << " listed " << c.listed;
    }
}

// One simulator per test process: the CAPI library reads where to connect only once.
class DeviceDetectionTest : public ChainTest,
                            public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(DeviceDetectionTest, TheKindIsDetectedAfterRegistration) {
    const auto& [device, kind] = GetParam();
    startSim(device);
    phone.AutoDetectDevice = true;
    registerPhone();
    EXPECT_EQ(phone.DeviceKind, kind);
    // Exactly one report for each registration, also when the kind found is kDeviceNone. With
    // detection off the hook is not called at all, as
    // WithoutDetectionTheKindComesFromExternalAudioPresent checks.
    EXPECT_EQ(phone.deviceKinds, std::vector<int>{kind});
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, DeviceDetectionTest,
    ::testing::Values(std::pair<const char*, int>{"none", kDeviceNone},
                      std::pair<const char*, int>{"external", kDeviceExternalEquipment},
                      std::pair<const char*, int>{"berkom", kDeviceBerkom},
                      std::pair<const char*, int>{"eicon", kDeviceEicon},
                      std::pair<const char*, int>{"billion", kDeviceBillion},
                      std::pair<const char*, int>{"isdn-company", kDeviceBillion}),
    [](const auto& info) {
        std::string name = info.param.first;
        // GoogleTest allows only letters, digits and underscores in these names, so "isdn-company"
        // becomes "isdncompany".
        std::erase(name, '-');
        return name;
    });

TEST_F(ChainTest, WithoutDetectionTheKindComesFromExternalAudioPresent) {
    // With detection on, this same device gives kDeviceBerkom, so kDeviceNone below is the effect
    // of leaving AutoDetectDevice off.
    startSim("berkom");
    phone.CheckExternalAudio = true;
    registerPhone();
    EXPECT_EQ(phone.DeviceKind, kDeviceNone);  // the base finds no external audio
    EXPECT_TRUE(phone.deviceKinds.empty());
}

// A call through the controller's external equipment: every message of the call carries
// bit 7 in its controller byte, and the equipment's controller takes it as the same call.
TEST_F(ChainTest, ACallThroughTheExternalEquipmentIsConnectedAndCleared) {
    startSim("external");
    registerPhone();
    // Set before the call is made, so that its messages carry the bit from the first one on.
    phone.SetLineUsesExternal(line1, true);
    connect(line1, "101");
    const std::uint32_t plci = phone.GetLine(line1).PLCI;
    waitLogged("CONNECT_B3_REQ ID=");
    char external[48];
    // The application number is printed with at least three digits, so application 1 reads "ID=001
    // #". Including it ties the request to this phone.
    std::snprintf(external, sizeof external, "CONNECT_B3_REQ ID=%03u #", phone.ApplID());
    EXPECT_NE(simLog().find(external), std::string::npos) << simLog();
    // Bit 7 is added to the PLCI as the line holds it: 0x101 would be logged as 0x181.
    std::snprintf(external, sizeof external, "Controller/PLCI/NCCI = 0x%x |", plci | 0x80);
    EXPECT_NE(simLog().find(external), std::string::npos) << simLog();
    ASSERT_TRUE(phone.HangUp(line1, 0)) << phone.ErrorCode();
    pumpUntil([&] { return phone.GetLineState(line1) == kLineIdle; },
              [&] { return "idle:\n" + simLog(); });
    // Asks the simulator about its call 1. An idle line shows the engine's side alone; this shows
    // that the network's side has been cleared too.
    sim_->ok("wait 1 state=cleared");
    EXPECT_EQ(simLog().find("refused with info 0x2002"), std::string::npos) << simLog();
}

TEST_F(ChainTest, AControllerWithoutExternalEquipmentRefusesItsAddress) {
    startSim();
    registerPhone();
    connect(line1, "101");
    TCapiMessageRecord record;
    // Sent past the line's own logic, as the line would not use this address by itself. 0x7777 is
    // an arbitrary message number by which the confirmation is found in the log. LEN=0014 is that
    // confirmation's size: 8 bytes of header, 4 of address and 2 of info.
    phone.ConnectB3Req(record, phone.GetLine(line1).PLCI | 0x80, 0x7777, {});
    waitLogged("CONNECT_B3_CONF ID=");
    waitLogged("#0x7777 LEN=0014 | Controller/PLCI/NCCI = 0x");
    EXPECT_NE(simLog().find("CONNECT_B3_REQ refused with info 0x2002"), std::string::npos)
        << simLog();
}

TEST_F(ChainTest, BerkomRequestsReachTheAdapterWithTheirBytes) {
    startSim("berkom");
    phone.AutoDetectDevice = true;
    registerPhone();
    connect(line1, "101");
    const std::uint32_t plci = phone.GetLine(line1).PLCI;
    struct Case {
        // The TCapiBerkom:: qualifier in some of these calls matters: the plain names, as used in
        // the DIVA tests, lead to another layer, whose CloseAudio returns false when the device is
        // a Berkom one.
        std::function<bool()> request;
        std::string logged;
    };
    // Each request is four 16-bit words, low byte first: the function, 2, and two values. The
    // volume 12 therefore ends in 0C 00 as an input volume, while as an output volume it goes out
    // as 7.
    const Case cases[] = {
        {[&] { return phone.SetAudioPath(line1, 2); },
         "(audio path), 2, values 1 2 [01 00 02 00 01 00 02 00]"},
        {[&] { return phone.TCapiBerkom::CloseAudio(line1); },
         "(close audio), 2, values 0 0 [00 00 02 00 00 00 00 00]"},
        {[&] { return phone.SetOutputVolume(line1, 12); },
         "(output volume), 2, values 7 0 [00 01 02 00 07 00 00 00]"},
        {[&] { return phone.SetInputVolume(line1, 12); },
         "(input volume), 2, values 12 0 [04 01 02 00 0C 00 00 00]"},
        {[&] {
             // SetPortLevel only stores the level and SendPortLevel sends what is stored, so each
             // case does both. Level 5 goes out as 32768, in bytes 00 80, and level 14 as 65535,
             // FF FF.
             phone.SetPortLevel(5);
             return phone.SendPortLevel(line1);
         },
         "(port level), 2, values 0 32768 [02 00 02 00 00 00 00 80]"},
        {[&] {
             phone.SetPortLevel(14);
             return phone.SendPortLevel(line1);
         },
         "(port level), 2, values 0 65535 [02 00 02 00 00 00 FF FF]"},
        {[&] { return phone.TCapiBerkom::ReleasePort(line1); },
         "(release port), 2, values 0 0 [03 00 02 00 00 00 00 00]"},
        {[&] {
             // AudioMode decides which path OpenAudio asks for: 0 gives path 1. In the next test,
             // which leaves AudioMode alone, the adapter goes back to path 3 after a file.
             phone.AudioMode = 0;
             return phone.TCapiBerkom::OpenAudio(line1);
         },
         "(audio path), 2, values 1 1 [01 00 02 00 01 00 01 00]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        ASSERT_TRUE(c.request()) << phone.ErrorCode();
        waitLogged(c.logged + " to " + hexAddress(plci));
    }
}

TEST_F(ChainTest, ABerkomAdapterPlaysAFileOnPathTwoAndGoesBackWhileTheCallLasts) {
    startSim("berkom", false);  // at the line's pace: the hang-up comes while the file plays
    phone.AutoDetectDevice = true;
    registerPhone();
    connect(line1, "101");
    const std::string to = " to " + hexAddress(phone.GetLine(line1).PLCI);
    const std::string path2 = "(audio path), 2, values 1 2 [01 00 02 00 01 00 02 00]" + to;
    const std::string path3 = "(audio path), 2, values 1 3 [01 00 02 00 01 00 03 00]" + to;

    ASSERT_TRUE(phone.SendFile(line1, kAnnouncement)) << phone.ErrorCode();
    waitLogged(path2);
    // While the file plays, opening the audio leaves the path alone.
    EXPECT_TRUE(phone.TCapiBerkom::OpenAudio(line1)) << phone.ErrorCode();
    ASSERT_TRUE(phone.CancelSendFile(line1));
    waitLogged(path3);
    // The one request for path 3 is the one from the cancel. Had OpenAudio changed the path during
    // the file, there would be a second.
    EXPECT_EQ(countLogged(path3), 1u) << simLog();

    // The call goes while the second file plays: the send stops, and nothing is sent to the
    // released call.
    ASSERT_TRUE(phone.SendFile(line1, kAnnouncement)) << phone.ErrorCode();
    ASSERT_TRUE(phone.HangUp(line1, 0)) << phone.ErrorCode();
    pumpUntil([&] { return phone.GetLineState(line1) == kLineIdle; }, "idle");
    EXPECT_FALSE(phone.IsSendingFile(line1));
    // The hang-up has already stopped the file, so there is nothing left to cancel. That returns
    // false but is no error, and the status stays 0.
    EXPECT_FALSE(phone.CancelSendFile(line1));
    EXPECT_EQ(phone.ErrorCode(), 0);
    syncWithSimulator();
    // Two files started give two requests for path 2, and only the cancelled one gives a path 3.
    // The total of 3 shows that no other Berkom function was sent either, the released call
    // included.
    EXPECT_EQ(countLogged(path2), 2u) << simLog();
    EXPECT_EQ(countLogged(path3), 1u) << simLog();
    EXPECT_EQ(countLogged("Berkom function"), 3u) << simLog();
}

TEST_F(ChainTest, OtherControllersSeeNoAudioPathRequestWhenAFileIsPlayed) {
    startSim("eicon");
    phone.AutoDetectDevice = true;
    registerPhone();
    connect(line1, "101");
    ASSERT_TRUE(phone.SendFile(line1, kAnnouncement)) << phone.ErrorCode();
    ASSERT_TRUE(phone.CancelSendFile(line1));
    // That nothing was sent can be judged only after everything that was sent has arrived.
    syncWithSimulator();
    EXPECT_EQ(countLogged("FacilitySelector = 0x4"), 0u) << simLog();
}

TEST_F(ChainTest, WithAudioEquipmentOnlyTheReceivedSideIsRecorded) {
    if (!haveTool("python3")) {
        GTEST_SKIP() << "python3's wave module checks the file: install python3";
    }
    startSim("berkom");
    phone.AutoDetectDevice = true;
    registerPhone();
    connect(line1, "101");
    const std::string file = sim_->folder() + "/remote-only.wav";
    // Stopped at once, because the number of channels stands in the file's header and no sound
    // needs to flow for it.
    ASSERT_TRUE(phone.StartRecording(line1, file, 0, 0)) << phone.ErrorCode();
    ASSERT_TRUE(phone.StopRecording(line1));
    // The path is passed as an argument in single quotes, so that blanks in the folder's name do
    // not split it. Python ends its output with a newline, hence "1\n".
    const std::string channels = runCommand(
        "python3 -c \"import wave,sys; print(wave.open(sys.argv[1]).getnchannels())\" '" + file +
        "'");
    EXPECT_EQ(channels, "1\n");
    // Every kind of equipment records the received side; without any, both sides.
    for (std::uint8_t kind = kDeviceNone; kind <= kDeviceBillion; ++kind) {
        // Setting the kind by hand checks the choice for every device within one simulator. The
        // loop relies on the kinds being consecutive from kDeviceNone to kDeviceBillion.
        phone.DeviceKind = kind;
        EXPECT_EQ(phone.GetRecordingMode(phone.GetLine(line1)),
                  kind == kDeviceNone ? TAlawMixStream::kModeStereo : TAlawMixStream::kModeSide2)
            << int(kind);
    }
}

TEST_F(ChainTest, BerkomRequestsCheckTheLine) {
    startSim("berkom");
    phone.AutoDetectDevice = true;
    registerPhone();
    EXPECT_FALSE(phone.SetInputVolume(99, 1));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidLine);
    // A controller alone is not enough: without a call on the line the request is refused for its
    // state. The field is set back afterwards so that the line is idle again for MakeCall.
    phone.GetLine(line1).Controller = 1;
    EXPECT_FALSE(phone.SetInputVolume(line1, 1));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    phone.GetLine(line1).Controller = 0;
    // A line in set-up has its port released at the controller.
    TCapiLine& line = phone.GetLine(line1);
    setCallNumbers(line, "102");
    ASSERT_TRUE(phone.MakeCall(line1, 1));
    // Party 102 only alerts, so the line has a PLCI and yet stays in set-up. The request then goes
    // to 0x00000001, the bare controller, although a PLCI is known.
    pumpUntil([&] { return line.PLCI != 0; }, "the call has its PLCI");
    ASSERT_TRUE(phone.TCapiBerkom::ReleasePort(line1)) << phone.ErrorCode();
    waitLogged("(release port), 2, values 0 0 [03 00 02 00 00 00 00 00] to 0x00000001");
    // In this mode a request reports whether it would be possible and sends nothing, so path 3
    // must not turn up in the log.
    phone.QueryMode = true;
    EXPECT_TRUE(phone.SetAudioPath(line1, 3));
    phone.QueryMode = false;
    EXPECT_EQ(simLog().find("values 1 3"), std::string::npos);
}

TEST_F(ChainTest, DivaBlocksReachTheDeviceWithTheirBytes) {
    TCapiLine& line = divaCall();
    const std::string address = " to " + hexAddress(line.PLCI | 0x80);
    TEiconDIVACTIntf& diva = phone.DivaIntf();
    struct Case {
        std::function<bool()> request;
        std::string logged;
    };
    // The number before each colon is the length of a block, whose second byte counts the bytes
    // after it: 7 goes with 05, 5 with 03, 4 with 02 and 3 with 01. Opening the audio sends two
    // blocks in one request.
    const Case cases[] = {
        {[&] { return diva.SetGainPairA(line1, 18, -33); }, "7: 1C 05 05 01 88 01 10"},
        {[&] { return diva.SetGainPairB(line1, 0, 40); }, "7: 1C 05 22 01 10 01 A0"},
        {[&] { return diva.SetLevelPair(line1, 3, 0); }, "5: 1C 03 04 03 00"},
        {[&] { return diva.SetLevelPair(line1, 0, 12); }, "5: 1C 03 04 00 01"},
        {[&] { return diva.SetLevelE(line1, 4); }, "5: 1C 03 21 06 00"},
        {[&] { return diva.SetLevelA(line1, 9); }, "4: 1C 02 02 08"},
        {[&] { return diva.SetLevelB(line1, 3); }, "4: 1C 02 20 03"},
        {[&] { return diva.SetLevelC(line1, 1); }, "4: 1C 02 03 01"},
        {[&] { return phone.SelectPort(line1); }, "4: 1C 02 01 03"},
        {[&] {
             // The port mode remains set for the cases that follow, so their order matters. Before
             // this SelectPort ended in 03, with mode 1 it ends in 01, and the first OpenAudio
             // below still runs in mode 1.
             phone.SetPortMode(1);
             return phone.SelectPort(line1);
         },
         "4: 1C 02 01 01"},
        {[&] { return phone.ReleasePort(line1); }, "4: 1C 02 01 02"},
        {[&] {
             // OpenAudio needs the channel's name, which this made-up call does not have by
             // itself. It stays set for the next case, where mode 0 changes the first block and
             // leaves the second as it was.
             line.ChannelText = "B2";
             return phone.OpenAudio(line1);
         },
         "3: 1C 01 10, 4: 7F 02 18 02"},
        {[&] {
             phone.SetPortMode(0);
             return phone.OpenAudio(line1);
         },
         "4: 1C 02 01 05, 4: 7F 02 18 02"},
        {[&] { return phone.CloseAudio(line1); }, "3: 1C 01 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        ASSERT_TRUE(c.request()) << phone.ErrorCode();
        // The closing " [" marks the end of the list, so a request with one block cannot be
        // mistaken for the start of a longer one.
        waitLogged("DIVA DI_ADV_CODEC (2), " + c.logged + " [");
    }
    // Every block went to the call, with the external-equipment bit of the device.
    EXPECT_EQ(simLog().find("] to 0x"), simLog().find("]" + address));
    line.ChannelText.clear();
    // The line is still connected; the missing channel name alone makes the request fail.
    EXPECT_FALSE(phone.OpenAudio(line1));
}

// Each request waits for its confirmation under a message number of its own; the
// confirmation ends the wait, whichever way it finds the line, so that a device the user
// turns up and down all day never runs out of numbers.
TEST_F(ChainTest, ConfirmedDivaRequestsLeaveNoPendingRequest) {
    divaCall();
    // Registration may leave requests of its own pending, so the test compares with this count and
    // not with zero.
    const std::size_t before = phone.PendingRequestCount();
    constexpr unsigned kRequests = 1000;
    for (unsigned i = 0; i < kRequests; ++i) {
        // The loop is not run between the requests, so the confirmations can pile up until the
        // wait below. The remainder keeps the level between 0 and 8; a 9 would go out as 8, as the
        // test of the bytes shows.
        ASSERT_TRUE(phone.DivaIntf().SetLevelA(line1, static_cast<int>(i % 9)))
            << i << ": " << phone.ErrorCode();
    }
    pumpUntil([&] { return phone.divaConfirmations == kRequests; },
              [&] { return std::to_string(phone.divaConfirmations) + " confirmed"; });
    EXPECT_EQ(phone.PendingRequestCount(), before);
}

TEST_F(ChainTest, ADivaRequestThatIsNotSentReturnsFalseAndLeavesTheStatus) {
    startSim("eicon");
    phone.AutoDetectDevice = true;
    registerPhone();
    // An arbitrary status that shows whether a call touches it. The refusal for the idle line
    // leaves 31 standing, while the invalid line number overwrites it.
    phone.SetErrorCode(31);
    EXPECT_FALSE(phone.DivaIntf().SelectHandset(line1));  // the line is idle
    EXPECT_EQ(phone.ErrorCode(), 31);
    EXPECT_FALSE(phone.DivaIntf().SelectHandset(99));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidLine);
    // With another kind of device the phone's DIVA requests return false before the line can
    // matter.
    phone.DeviceKind = kDeviceBerkom;
    EXPECT_FALSE(phone.SetPortMode(1));
    EXPECT_FALSE(phone.CloseAudio(line1));
}

// --- Billion ---

class BillionTest : public ChainTest {
  protected:
    // The tests of this class start with a registered phone and must not start a simulator
    // themselves. If an assertion fails here, GoogleTest skips the test body.
    void SetUp() override {
        startSim("billion");
        phone.AutoDetectDevice = true;
        registerPhone();
        ASSERT_EQ(phone.DeviceKind, kDeviceBillion);
    }
    // The simulator's log lines that contain `text`, in order.
    std::vector<std::string> loggedLines(const std::string& text) const {
        std::vector<std::string> lines;
        std::istringstream in(simLog());
        for (std::string line; std::getline(in, line);) {
            if (line.find(text) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    void waitForMode(std::uint8_t mode) {
        pumpUntil(
            [&] {
                // The mode alone does not say that the switch is over, so the pending mark must be
                // gone and the line settled as well. Settled means kLineDConnected for the D
                // channel only, where B3 stays down, and kLineConnected for the other modes.
                return phone.CurrentMode(line1) == mode && !phone.ModeChange(line1).Pending &&
                       phone.GetLineState(line1) ==
                           (mode == kPhoneModeDChannelOnly ? kLineDConnected : kLineConnected);
            },
            [&] { return "phone mode " + std::to_string(mode) + ":\n" + simLog() + tracesText(); });
    }
};

TEST_F(BillionTest, TheVolumesReachTheDeviceWithTheirBytes) {
    struct Case {
        std::function<bool()> request;
        std::string logged;
    };
    // A volume is limited to 0 to 7 and sent times eight: 9 becomes 7 and goes out as 56, hex 38,
    // while 3 gives 24, hex 18, and -2 gives 0. These requests go to the controller and need no
    // call.
    const Case cases[] = {
        {[&] { return phone.SetOutputVolume(9); }, "Billion output volume 56 [03 00 38]"},
        {[&] { return phone.SetOutputVolume(3); }, "Billion output volume 24 [03 00 18]"},
        {[&] { return phone.SetInputVolume(-2); }, "Billion input volume 0 [02 00 00]"},
        {[&] { return phone.SetInputVolume(7); }, "Billion input volume 56 [02 00 38]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        ASSERT_TRUE(c.request()) << phone.ErrorCode();
        waitLogged(c.logged + " to 0x00000001");
    }
    // The phone keeps the volume on its own scale, 3 and not the 24 that was sent.
    EXPECT_EQ(phone.OutputVolume, 3);
    EXPECT_EQ(phone.InputVolume, 7);
    phone.DeviceKind = kDeviceEicon;
    EXPECT_FALSE(phone.SetOutputVolume(2));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    syncWithSimulator();
    EXPECT_EQ(countLogged("Billion output volume"), 2u) << simLog();
}

// The data mode and back: B3 goes down without the call, the protocols of the mode are
// selected and B3 comes up again; the call stays connected throughout.
TEST_F(BillionTest, TheModeSwitchKeepsTheCallAndBringsB3Back) {
    connect(line1, "101");
    EXPECT_EQ(phone.CurrentMode(line1), kPhoneModeHandset);
    ASSERT_TRUE(phone.InitiateModeChange(line1, kPhoneModeData)) << phone.ErrorCode();
    // One change at a time: the first is still under way because the loop has not run since, so
    // even the way back is refused.
    EXPECT_FALSE(phone.InitiateModeChange(line1, kPhoneModeHandset));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    waitForMode(kPhoneModeData);
    EXPECT_TRUE(
        phone.traced("Billion PhoneMode Line#" + std::to_string(line1) + ": Hörer=AUS, Daten=AN"));
    ASSERT_TRUE(phone.InitiateModeChange(line1, kPhoneModeHandset)) << phone.ErrorCode();
    waitForMode(kPhoneModeHandset);
    syncWithSimulator();

    const auto selects = loggedLines("SELECT_B_PROTOCOL_REQ");
    // Two switches make two protocol selections and two B3 disconnections. B3 comes up three
    // times, once for the call itself and once after each switch. No DISCONNECT in either
    // direction means that the call was kept.
    ASSERT_EQ(selects.size(), 2u) << simLog();
    EXPECT_NE(selects[0].find("B1protocol = 0x1 | B2protocol = 0x1 | B3protocol = 0x0"),
              std::string::npos)
        << selects[0];
    EXPECT_NE(selects[1].find("B1protocol = 0x0 | B2protocol = 0x0 | B3protocol = 0x0"),
              std::string::npos)
        << selects[1];
    EXPECT_EQ(loggedLines("SELECT_B_PROTOCOL_CONF").size(), 2u) << simLog();
    EXPECT_EQ(loggedLines("DISCONNECT_B3_REQ").size(), 2u) << simLog();
    EXPECT_EQ(loggedLines("CONNECT_B3_ACTIVE_IND").size(), 3u) << simLog();
    EXPECT_TRUE(loggedLines("DISCONNECT_REQ").empty()) << simLog();
    EXPECT_TRUE(loggedLines("DISCONNECT_IND").empty()) << simLog();

    // Nothing is sent while the engine is only asked whether a change is possible.
    phone.QueryMode = true;
    EXPECT_TRUE(phone.InitiateModeChange(line1, kPhoneModeData));
    EXPECT_TRUE(phone.SendFile(line1, kAnnouncement));
    phone.QueryMode = false;
    // A positive answer in query mode must leave no trace in the engine's state either, or the
    // next real change would be refused as already pending.
    EXPECT_FALSE(phone.ModeChange(line1).Pending);
    EXPECT_FALSE(phone.FileTransfer(line1).Active);
    syncWithSimulator();
    EXPECT_EQ(loggedLines("DISCONNECT_B3_REQ").size(), 2u) << simLog();
}

// A file goes to the caller in data mode: the file plays only once the mode is reached, and
// the handset mode comes back once its last block has been confirmed.
TEST_F(BillionTest, AFileTransferPlaysInDataModeAndSwitchesBack) {
    connect(line1, "101");
    // The file is looked for before anything is switched, so the failure leaves the line free for
    // the next SendFile.
    EXPECT_FALSE(phone.SendFile(line1, sim_->folder() + "/missing.wav"));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusFileNotFound);
    ASSERT_TRUE(phone.SendFile(line1, kAnnouncement)) << phone.ErrorCode();
    // The transfer is noted but waits for the data mode. During that time a second file is
    // refused, as it would be while the first one plays.
    EXPECT_TRUE(phone.FileTransfer(line1).Requested);
    EXPECT_FALSE(phone.IsSendingFile(line1));  // not before the data mode is reached
    EXPECT_FALSE(phone.SendFile(line1, kAnnouncement));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    pumpUntil([&] { return phone.traced("Billion BIPAC: Dateiübertragung erfolgreich!"); },
              [&] { return "the transfer ends:\n" + tracesText(); });
    waitForMode(kPhoneModeHandset);
    EXPECT_FALSE(phone.FileTransfer(line1).Active);
    syncWithSimulator();

    // In the log: data mode, then the file's blocks, then handset mode.
    const std::string log = simLog();
    const std::size_t dataMode = log.find("B1protocol = 0x1 | B2protocol = 0x1");
    const std::size_t firstBlock = log.find("DATA_B3_REQ");
    const std::size_t lastBlock = log.rfind("DATA_B3_REQ");
    const std::size_t handsetMode = log.rfind("SELECT_B_PROTOCOL_REQ");
    ASSERT_NE(dataMode, std::string::npos) << log;
    ASSERT_NE(firstBlock, std::string::npos) << log;
    EXPECT_LT(dataMode, firstBlock);
    EXPECT_LT(lastBlock, handsetMode);
    // Searching from the last selection onwards shows that this one carries the handset's
    // protocol.
    EXPECT_NE(log.find("B1protocol = 0x0", handsetMode), std::string::npos);
}

TEST_F(BillionTest, RequestsThatAddressTheCallGoToItsPlci) {
    connect(line1, "101");
    const std::uint32_t plci = phone.GetLine(line1).PLCI;
    char address[80];
    std::snprintf(address, sizeof address, "Controller/PLCI/NCCI = 0x%x | FacilitySelector = 0x1",
                  plci);
    ASSERT_TRUE(phone.SendDTMF(line1, "12", 80, 80, 0)) << phone.ErrorCode();
    waitLogged(address);
    EXPECT_FALSE(phone.ListenToDTMF(line1, true, 80, 80));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusSupplNotSupported);
    // Without B3 (the D channel only) digits may still be sent.
    ASSERT_TRUE(phone.InitiateModeChange(line1, kPhoneModeDChannelOnly)) << phone.ErrorCode();
    waitForMode(kPhoneModeDChannelOnly);
    ASSERT_TRUE(phone.SendDTMF(line1, "3", 80, 80, 0)) << phone.ErrorCode();
    // The first SendDTMF has already put this text in the log, so waitLogged would return at once;
    // the second request shows only in the count.
    pumpUntil([&] { return countLogged(address) == 2; }, [&] { return simLog(); });
    EXPECT_TRUE(loggedLines("DISCONNECT_REQ").empty()) << simLog();
}

// --- TCapiPhone ---

TEST_F(ChainTest, MakeCallToTakesAFreeCallLineAndReportsThroughTheEvents) {
    startSim();
    registerPhone();
    std::vector<std::string> finished;
    phone.OnFunctionFinished = [&](TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                                   bool failed) {
        finished.push_back(std::to_string(line.LineNumber) + " kind " + std::to_string(kind) +
                           " tag " + std::to_string(tag) + (failed ? " failed" : " ok"));
    };
    TCapiPartyNumber calling{0, 1, 0, 0, "5551"};
    TCapiPartyNumber called{0, 1, 0, 0, "101"};
    // 0 asks MakeCallTo to pick a free call line, whose number it writes back into this variable.
    std::uint32_t line = 0;
    ASSERT_TRUE(phone.MakeCallTo(line, calling, called, 7)) << phone.ErrorCode();
    EXPECT_EQ(line, line1);
    EXPECT_EQ(phone.GetLine(line).CalledNumber.Digits, "101");
    pumpUntil([&] { return !finished.empty(); }, "the call's end of dialling");
    // The tag given to MakeCallTo comes back with the event, so a caller can tell which of its
    // requests has finished.
    EXPECT_EQ(finished.front(), std::to_string(line1) + " kind 1 tag 7 ok");
}

TEST_F(ChainTest, MakeCallToChecksTheLineBeforeItStoresTheNumbers) {
    startSim();
    registerPhone();
    const TCapiPartyNumber called{0, 1, 0, 0, "101"};
    std::uint32_t controllerLine = phone.GetControllerLine(1);
    ASSERT_NE(controllerLine, 0u);
    // A controller line is a real line but cannot carry a call. Its number field staying empty
    // shows that the check comes before anything is stored.
    EXPECT_FALSE(phone.MakeCallTo(controllerLine, {}, called, 0));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusNotACallLine);
    EXPECT_TRUE(phone.GetLine(controllerLine).CalledNumber.Digits.empty());
    std::uint32_t invalid = 99;
    EXPECT_FALSE(phone.MakeCallTo(invalid, {}, called, 0));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusNoCallLine);
    // Every call line busy: line 0 finds none.
    for (std::uint32_t n = 1; phone.GetCallLine(n) != 0; ++n) {
        std::uint32_t line = phone.GetCallLine(n);
        ASSERT_TRUE(phone.MakeCallTo(line, {}, {0, 1, 0, 0, "102"}, 0)) << phone.ErrorCode();
    }
    std::uint32_t none = 0;
    EXPECT_FALSE(phone.MakeCallTo(none, {}, called, 0));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusNoCallLine);
}

TEST_F(ChainTest, TheForwardingEventsFireAfterTheirHooksWithTheRecord) {
    startSim();
    std::vector<std::string> fired;
    const auto recorder = [&](const char* name) {
        // The returned handler outlives this call, so it takes the name by value and refers only
        // to `fired`, which lives as long as the test.
        return [&fired, name](std::uint32_t line, const TCapiSupplServiceRecord&) {
            fired.push_back(std::string(name) + " " + std::to_string(line));
        };
    };
    phone.OnCFActivateResult = recorder("activate");
    phone.OnCFDeactivateResult = recorder("deactivate");
    phone.OnCFInterrogateParamsResult = recorder("interrogate");
    phone.OnCFActivateNotification = recorder("activated");
    phone.OnCFDeActivateNotification = recorder("deactivated");
    const TCapiSupplServiceRecord record{};
    TCapiPhone& top = phone;
    // The hooks are called directly, without registration or a call. A different line number for
    // each shows that every event passes on its own hook's line and that none is wired to another.
    top.DoCFActivateResult(1, record);
    top.DoCFDeactivateResult(2, record);
    top.DoCFInterrogateParamsResult(3, record);
    top.DoCFActivateNotification(4, record);
    top.DoCFDeActivateNotification(5, record);
    EXPECT_EQ(fired, (std::vector<std::string>{"activate 1", "deactivate 2", "interrogate 3",
                                               "activated 4", "deactivated 5"}));
}

TEST_F(ChainTest, AnAcceptHandlerMayRefuseAnIncomingCall) {
    startSim();
    registerPhone();
    int asked = 0;
    phone.OnCanAcceptCall = [&](TCapiLine&, bool& accept) {
        ++asked;
        // The refusal is made through the reference parameter. The caller's script would go on
        // waiting, so the cleared state the simulator reports afterwards comes from this answer.
        accept = false;
    };
    sim_->ok("call door");
    pumpUntil([&] { return asked == 1; }, "the accept event");
    sim_->ok("wait 1 state=cleared");
}

}  // namespace
}  // namespace korvane::test
