// Command records and the provider links' requests carried out by the whole daemon against
// the simulated network: dialling, answering, hanging up, DTMF on connected lines, the
// order in which the switches stop one another, and the records of both provider links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "capi/call_forwarding.h"
#include "daemon/links/remote_transmitter.h"
#include "daemon/links/tsp_records.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/trace.h"
#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

using DaemonCommandTest = DaemonCallTest;

TEST_F(DaemonCommandTest, ANumberIsDialledAndTheDtmfSwitchSendsOnConnectedLines) {
    start();
    const std::uint32_t line = connectedCall("100");
    EXPECT_TRUE(simCallWith("remote=100 ")) << calls().front();
    EXPECT_EQ(daemon->Telephony().RecentCalls().RecordCount(), 1u);

    TDaemonCommandOptions dtmf;
    dtmf.TransferGiven = 1;
    dtmf.TransferTarget = "123#";
    daemon->ExecuteCommand(dtmf);
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return simCallWith("digits=123#"); }, 10000));
    EXPECT_EQ(daemon->Engine().GetLineState(line), kLineConnected);
}

// A command's -P plays only a sound file of the message folder or of the program folder (a
// name alone is looked for in both, in that order). Anything else is refused before anything
// is dialled, with a message that names the file, what is wrong and the two folders: a file
// elsewhere, also when a link or ".." leads there, a FIFO, a folder, a name neither holds.
TEST_F(DaemonCommandTest, TheFileToPlayComesOnlyFromTheMessageOrProgramFolder) {
    namespace fs = std::filesystem;
    const fs::path messages = home.folder.path() / "messages";
    const fs::path program = home.folder.path() / "program";
    const fs::path elsewhere = home.folder.path() / "elsewhere";
    for (const fs::path& folder : {messages, program / "lang", elsewhere}) {
        fs::create_directories(folder);
    }
    const std::string wave = waveFile(sine(600, 800, 6000));
    home.folder.write("messages/greeting.wav", wave);
    home.folder.write("messages/both.wav", wave);
    home.folder.write("program/both.wav", wave);
    home.folder.write("program/lang/tone.wav", wave);
    home.folder.write("elsewhere/secret.wav", wave);
    fs::create_symlink(elsewhere / "secret.wav", messages / "link.wav");
    ASSERT_EQ(::mkfifo((messages / "pipe.wav").c_str(), 0600), 0);
    fs::create_directory(messages / "folder.wav");

    start();
    daemon->MessageDir = messages.string();
    daemon->ProgramDir = program.string();
    struct Case {
        std::string name;
        std::string played;  // the file armed for the call; empty: refused
        const char* why;
    };
    const Case cases[] = {
        {"greeting.wav", (messages / "greeting.wav").string(), ""},
        {"both.wav", (messages / "both.wav").string(), ""},
        {"lang/tone.wav", (program / "lang/tone.wav").string(), ""},
        {(messages / "greeting.wav").string(), (messages / "greeting.wav").string(), ""},
        {(elsewhere / "secret.wav").string(), "", "it lies outside the folders"},
        {"link.wav", "", "it lies outside the folders"},
        {"../elsewhere/secret.wav", "", "it lies outside the folders"},
        {"pipe.wav", "", "it is a FIFO (named pipe), not a sound file"},
        {"folder.wav", "", "it is a folder, not a sound file"},
        {"missing.wav", "", "neither folder holds it"},
    };
    daemon->applyLanguage(ResModule{}, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.seen.clear();
        TDaemonCommandOptions command;
        command.NumberGiven = 1;
        command.Number = "100";
        command.ParamGiven = 1;
        command.Param = c.name;
        daemon->ExecuteCommand(command);
        loop.processMessages();
        if (!c.played.empty()) {
            EXPECT_TRUE(window.of(WM_DAEMON_ERROR).empty()) << window.of(WM_DAEMON_ERROR)[0].text2;
            ASSERT_TRUE(pumpUntil(
                loop, [&] { return busyLine() != 0; }, 10000));
            EXPECT_TRUE(daemon->PendingPostDialFile().Armed);
            EXPECT_EQ(daemon->PendingPostDialFile().FileName, c.played);
            hangUpAllLines();
            continue;
        }
        EXPECT_EQ(busyLine(), 0u) << "dialled although the file was refused";
        const auto errors = window.of(WM_DAEMON_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        const std::string& text = errors[0].text2;
        for (const std::string& part :
             {"The file \"" + c.name + "\" is not played into the call: " + c.why,
              "the message folder \"" + messages.string() + "\"",
              "the program folder \"" + program.string() + "\"",
              std::string("the number was not dialled")}) {
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        }
    }
}

// The party dialled with -N and -P hears the whole file: it plays once the party answers,
// not while the exchange's in-band tone runs before (early B3, on by default).
TEST_F(DaemonCommandTest, TheFileToPlayStartsWhenThePartyAnswersNotWithTheExchangesTone) {
    start(R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf

[party 210]
script = alert; progress 8; wait 1500; answer; wait 100000
)");
    ASSERT_TRUE(daemon->Options().EarlyB3Connect);
    daemon->MessageDir = home.folder.path().string();
    home.folder.write("greeting.wav", waveFile(sine(600, 8000 * 30, 6000)));
    TDaemonCommandOptions command;
    command.NumberGiven = 1;
    command.Number = "210";
    command.ParamGiven = 1;
    command.Param = "greeting.wav";
    daemon->ExecuteCommand(command);
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    TDaemonEngine& engine = daemon->Engine();
    // The exchange's tone: the B channel is up before the answer.
    ASSERT_TRUE(pumpUntil(
        loop,
        [&] {
            return engine.GetLineState(line) == kLineConnected &&
                   engine.GetLine(line).InBandFromExchange();
        },
        10000));
    EXPECT_FALSE(engine.IsSendingFile(line)) << "played into the exchange's tone";
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return engine.GetLine(line).ConnectTick != 0; }, 10000));
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return engine.IsSendingFile(line); }, 10000))
        << "not played once answered";
    hangUpAllLines();
}

// The file of -P belongs to the call dialled with it: a call that never connects (busy,
// refused, given up while it rang) ends the request, and the next call that connects on the
// line, a caller's, hears nothing of it.
TEST_F(DaemonCommandTest, TheFileToPlayEndsWithADialledCallThatNeverConnects) {
    start();
    daemon->MessageDir = home.folder.path().string();
    home.folder.write("greeting.wav", waveFile(sine(600, 8000 * 30, 6000)));
    struct Case {
        const char* what;
        const char* number;
        bool hangUp;  // the user gives up while it rings
    };
    for (const Case c : {Case{"busy", "201", false}, Case{"refused", "203", false},
                         Case{"given up", "202", true}}) {
        SCOPED_TRACE(c.what);
        TDaemonCommandOptions command;
        command.NumberGiven = 1;
        command.Number = c.number;
        command.ParamGiven = 1;
        command.Param = "greeting.wav";
        daemon->ExecuteCommand(command);
        ASSERT_TRUE(daemon->PendingPostDialFile().Armed);
        const std::string call = "remote=" + std::string(c.number) + " ";
        if (c.hangUp) {
            ASSERT_TRUE(pumpUntil(
                loop,
                [&] {
                    return simCallWith(call) &&
                           calls().back().find("state=alerting") != std::string::npos;
                },
                10000));
            ASSERT_TRUE(pumpUntil(
                loop,
                [&] {
                    return busyLine() != 0 &&
                           daemon->Engine().GetLineState(busyLine()) == kLineSetup;
                },
                10000));
            hangUpAllLines();
        }
        // The call ended: the network cleared it, and the telephone's line is free again.
        ASSERT_TRUE(pumpUntil(
            loop,
            [&] {
                return simCallWith(call) &&
                       calls().back().find("state=cleared") != std::string::npos && busyLine() == 0;
            },
            10000));
        loop.processMessages();
        EXPECT_FALSE(daemon->PendingPostDialFile().Armed);

        window.seen.clear();
        sim->ok("call door");
        const std::uint32_t line = answerRingingCall(*daemon, loop);
        ASSERT_NE(line, 0u);
        loop.processMessages();
        EXPECT_FALSE(daemon->Engine().IsSendingFile(line)) << "the caller hears the file";
        EXPECT_TRUE(window.of(WM_DAEMON_FILESENT).empty());
        hangUpAllLines();
    }
}

// Every command record the daemon carries out leaves its checkpoint in the trace file, the
// start's command after the start's own stages.
TEST_F(DaemonCommandTest, EveryCommandRecordLeavesItsCheckpointInTheTrace) {
    StartDebug();
    TDaemonCommandOptions show;
    show.SwitchW = 1;
    sim = std::make_unique<isdnsim::test::SimProcess>(kCallNetwork);
    ASSERT_EQ(daemon->Start(false, 0, &show), kDaemonStarted);
    daemon->ExecuteCommand(show);
    loop.processMessages();
    EXPECT_TRUE(inOrder(traceLines(), {"D:STH", "ID:ExecSP", "D:End", "ID:ExecSP"}));
    StopDebug();
}

TEST_F(DaemonCommandTest, TerminateStopsHangUpAndHangUpStopsDialling) {
    start();
    const std::uint32_t line = connectedCall("100");

    // X with H: the windows are asked to end the program; the call stays.
    execute(&TDaemonCommandOptions::SwitchX, &TDaemonCommandOptions::SwitchH);
    EXPECT_EQ(window.of(WM_DAEMON_REQUESTTERMINATE).size(), 1u);
    EXPECT_EQ(daemon->Engine().GetLineState(line), kLineConnected);

    // H with N: the call is hung up and nothing is dialled.
    TDaemonCommandOptions hangUp;
    hangUp.SwitchH = 1;
    hangUp.NumberGiven = 1;
    hangUp.Number = "101";
    daemon->ExecuteCommand(hangUp);
    EXPECT_TRUE(lineReaches(line, kLineIdle));
    EXPECT_FALSE(simCallWith("remote=101 "));
    EXPECT_EQ(busyLine(), 0u);
}

TEST_F(DaemonCommandTest, TheAnswerSwitchAnswersAnIncomingCall) {
    start();
    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    execute(&TDaemonCommandOptions::SwitchA, &TDaemonCommandOptions::SwitchW);
    EXPECT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_EQ(window.of(WM_DAEMON_SHOWMAINWINDOW).size(), 1u);
}

// A forwarding switch of a command record, and the network's answer that comes back to
// the windows.
class DaemonForwardingTest : public DaemonCallTest {
  protected:
    TCapiSupplServiceRecord forward(bool activate, const std::string& served,
                                    const std::string& to) {
        const std::uint32_t msg =
            activate ? WM_DAEMON_CFACTIVATERESULT : WM_DAEMON_CFDEACTIVATERESULT;
        const std::size_t before = window.of(msg).size();
        TDaemonCommandOptions command;
        (activate ? command.CfActivate : command.CfDeactivate) = 1;
        command.CfText1 = served;
        command.CfText2 = to;
        daemon->ExecuteCommand(command);
        EXPECT_TRUE(pumpUntil(
            loop, [&] { return window.of(msg).size() > before; }, 30000))
            << "no answer to the forwarding request";
        const auto answers = window.of(msg);
        return answers.size() > before && answers.back().forwarding ? *answers.back().forwarding
                                                                    : TCapiSupplServiceRecord{};
    }
    std::vector<std::string> forwardings() { return simStatus("forwarding "); }
};

TEST_F(DaemonForwardingTest, TheForwardingSwitchesActivateAndEndForwardingInTheNetwork) {
    start();
    const TCapiSupplServiceRecord activated = forward(true, "5552", "100");
    EXPECT_EQ(activated.Info, 0);
    EXPECT_EQ(ResultText(activated.Extended), "ReturnResult");
    EXPECT_EQ(forwardings(),
              (std::vector<std::string>{"forwarding ctrl=1 served=5552 "
                                        "procedure=unconditional service=0 to=100"}));
    EXPECT_TRUE(window.of(WM_DAEMON_ERROR).empty());

    // A call to the forwarded number goes on to 100.
    sim->ok("call stranger");
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return simCallWith("diverted=100"); }, 10000));

    const TCapiSupplServiceRecord ended = forward(false, "5552", "");
    EXPECT_EQ(ended.Info, 0);
    EXPECT_EQ(ResultText(ended.Extended), "ReturnResult");
    EXPECT_TRUE(forwardings().empty());
}

TEST_F(DaemonForwardingTest, ARequestTheNetworkRefusesIsReportedWithItsError) {
    struct Case {
        bool activate;
        const char* served;
        const char* to;
        const char* answer;
    };
    const Case cases[] = {
        {true, "5553", "100", "ReturnError: invalidServedUserNumber"},  // not an own number
        {true, "5551", "5551", "ReturnError: diversionToServedUserNr"},
        {false, "5551", "", "ReturnError: notActivated"},
    };
    start();
    for (const auto& c : cases) {
        const TCapiSupplServiceRecord result = forward(c.activate, c.served, c.to);
        EXPECT_EQ(ResultText(result.Extended), c.answer) << c.served << " -> " << c.to;
    }
    EXPECT_TRUE(forwardings().empty());
}

TEST_F(DaemonCommandTest, DivaVolumesGoIntoTheOptionsAndAreAppliedAgain) {
    int applied = 0;
    daemon->OnDeviceVolumesChanged = [&] { ++applied; };
    TDaemonCommandOptions volumes;
    volumes.MicGainGiven = 1;
    volumes.MicGain = 7;
    daemon->ExecuteCommand(volumes);
    // The microphone gains of both gain pairs of the DIVA block take the value; the
    // speaker's gains and the other device volumes stay.
    const auto& block = daemon->Options().EiconDivaVolume;
    EXPECT_EQ(block[10], 7);
    EXPECT_EQ(block[12], 7);
    EXPECT_EQ(block[9], 8);
    EXPECT_EQ(block[11], 8);
    EXPECT_EQ(daemon->Options().DeviceVolumes,
              (std::array<std::int32_t, 9>{7, 1, 5, 4, 4, 3, 4, 0, 0}));
    EXPECT_EQ(applied, 1);
    daemon->ExecuteCommand(TDaemonCommandOptions{});
    EXPECT_EQ(applied, 1);
}

TEST_F(DaemonCommandTest, TheCopyDataLinkDialsOnlyTheDigitsOfItsText) {
    std::int32_t result = 0;
    daemon->TspMakeCall("100", result);
    EXPECT_EQ(result, 12);  // no engine, no free line

    start();
    daemon->TspMakeCall("+49 (30) 123-45", result);
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return simCallWith("remote=493012345 "); }, 10000))
        << (calls().empty() ? "no call" : calls().front());
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    EXPECT_TRUE(lineReaches(line, kLineConnected));

    daemon->TspHangUpAll(result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(lineReaches(line, kLineIdle));
}

std::vector<std::uint8_t> mailslotRecord(std::uint16_t command, const std::string& text,
                                         bool terminated) {
    std::vector<std::uint8_t> record{static_cast<std::uint8_t>(command),
                                     static_cast<std::uint8_t>(command >> 8), 0, 0};
    record.insert(record.end(), text.begin(), text.end());
    if (terminated) {
        record.push_back(0);
    }
    return record;
}

TEST_F(DaemonCommandTest, TheMailslotRecordsDialHangUpAndReportWithinTheirBounds) {
    start();
    const auto shortRecord = mailslotRecord(2, "", false);
    daemon->TspNtMessage(shortRecord.data(), 3);
    loop.processMessages();
    EXPECT_EQ(busyLine(), 0u);

    // A text without its terminator ends with the record; what follows it is not read.
    auto dial = mailslotRecord(2, "100", false);
    dial.push_back('9');
    daemon->TspNtMessage(dial.data(), static_cast<std::uint32_t>(dial.size() - 1));
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    EXPECT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_TRUE(simCallWith("remote=100 ")) << calls().front();
    EXPECT_FALSE(window.of(WM_DAEMON_ACTIVESTATE).empty());

    const auto state = mailslotRecord(4, "", true);
    daemon->TspNtMessage(state.data(), static_cast<std::uint32_t>(state.size()));
    const auto hangUp = mailslotRecord(3, "", true);
    daemon->TspNtMessage(hangUp.data(), static_cast<std::uint32_t>(hangUp.size()));
    EXPECT_TRUE(lineReaches(line, kLineIdle));
    loop.processMessages();
    const auto tspStates = window.of(WM_DAEMON_TSPSTATE);
    ASSERT_FALSE(tspStates.empty());
    EXPECT_EQ(tspStates.back().wParam, 1u);
    EXPECT_EQ(tspStates.back().lParam, 0);
}

// A number longer than a party number holds (25 digits) would be cut and another party
// called: it is refused from every entry that dials, and the user is told which number and
// why; nothing goes out. A number of 25 digits is dialled as it stands.
TEST_F(DaemonCommandTest, ANumberLongerThanTheNetworkTakesIsRefusedFromEveryEntry) {
    start();
    daemon->applyLanguage(ResModule{}, true);
    TISDNDaemonRemoteControlAndTransmitter& remote = daemon->RemoteControl();
    remote.DestIP = "127.0.0.1";
    remote.ListenPort = 0;  // the system chooses
    remote.Restart(true, false, false);
    const std::uint16_t remotePort = remote.Client()->Udp()->UdpSocket().LocalPort();
    testing::UdpPeer remoteUser;

    const std::string tooLong = "0301234567890123456789012345";  // 28 digits
    struct Entry {
        const char* name;
        std::function<void(const std::string& number)> dial;
    };
    const Entry entries[] = {
        {"a command line's -N",
         [&](const std::string& number) {
             TDaemonCommandOptions command;
             command.NumberGiven = 1;
             command.Number = number;
             daemon->ExecuteCommand(command);
         }},
        {"the remote control",
         [&](const std::string& number) {
             remoteUser.sendTo(remotePort, "korvane2 -N" + number + std::string(1, '\0'));
         }},
        {"the copy-data provider link",
         [&](const std::string& number) {
             std::int32_t result = 0;
             daemon->TspMakeCall(number, result);
             EXPECT_EQ(result, number.size() > 25 ? TSPERR_INVALIDPARAM : 1);
         }},
        {"the mailslot provider link",
         [&](const std::string& number) {
             const auto record = mailslotRecord(2, number, true);
             daemon->TspNtMessage(record.data(), static_cast<std::uint32_t>(record.size()));
         }},
        {"the window's dial",
         [&](const std::string& number) {
             std::uint32_t line = 0;
             EXPECT_EQ(daemon->Engine().Dial(line, number), number.size() <= 25);
         }},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        window.seen.clear();
        const std::size_t callsBefore = calls().size();
        entry.dial(tooLong);
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return !window.of(WM_DAEMON_ERROR).empty(); }, 10000))
            << "the refusal is not said";
        const auto errors = window.of(WM_DAEMON_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text2, "The number " + tooLong +
                                       " is too long: the network takes at most 25 digits. It "
                                       "was not dialled: check the number.");
        EXPECT_EQ(busyLine(), 0u);
        EXPECT_EQ(calls().size(), callsBefore) << calls().back();
        EXPECT_EQ(daemon->Telephony().RecentCalls().RecordCount(), 0u)
            << "a refused number is no recent call";

        // 25 digits fit.
        const std::string longest = tooLong.substr(0, 25);
        entry.dial(longest);
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return calls().size() == callsBefore + 1; }, 10000))
            << "not dialled";
        EXPECT_NE(calls().back().find("remote=" + longest + " "), std::string::npos)
            << calls().back();
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return busyLine() != 0 && lineReaches(busyLine(), kLineConnected); },
            10000));
        hangUpAllLines();
        daemon->Telephony().RecentCalls().Clear();
    }
}

}  // namespace
}  // namespace korvane::test
