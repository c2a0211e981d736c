// The B channel of each call, named by the network in a Channel identification element
// (INFO_IND 0x0018) to an application whose info mask asks for it: in an incoming call's
// set-up, in an outgoing call's first answer and when a held call is retrieved; a call that
// ends frees its channel for the next. The elements the simulator logged are read back by
// tshark's Q.931 dissector.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/tshark_capture.h"
#include "tests/tools/isdnsim/capi_client.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace isdnsim::test {
namespace {

constexpr std::uint32_t kInfoMaskChannelId = 0x100;
constexpr std::uint16_t kInfoChannelId = 0x0018;

// A basic-rate controller (two B channels) and a primary-rate one (thirty).
const char* const kChannelNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal supplementary-services
services = hold

[controller 2]
channels = 30
msn = 6661
options = internal

[party *]
script = answer; wait 100000

[caller ring]
from = 5550100
to = 5551
script = wait 100000

[caller trunk]
from = 5550100
to = 6661
script = wait 100000
)";

// The contents of every Channel identification element the simulator logged, in order.
std::vector<std::vector<std::uint8_t>> loggedChannelElements(const SimProcess& sim) {
    std::ifstream log(sim.logPath());
    std::vector<std::vector<std::uint8_t>> elements;
    const std::string marker = "InfoElement = <";
    for (std::string line; std::getline(log, line);) {
        if (line.find("INFO_IND") == std::string::npos ||
            line.find("InfoNumber = 0x18 ") == std::string::npos) {
            continue;
        }
        const std::size_t from = line.find(marker);
        const std::size_t to = line.find('>', from);
        if (from == std::string::npos || to == std::string::npos) {
            continue;
        }
        std::istringstream hex(line.substr(from + marker.size(), to - from - marker.size()));
        std::vector<std::uint8_t> bytes;
        for (unsigned byte = 0; hex >> std::hex >> byte;) {
            bytes.push_back(static_cast<std::uint8_t>(byte));
        }
        elements.push_back(bytes);
    }
    return elements;
}

class ChannelIdentification : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(app_.registerInfo(), 0u); }

    void listen(unsigned controller, std::uint32_t infoMask) {
        _cmsg m = app_.listenReq(controller, 0x2, infoMask);
        ASSERT_EQ(app_.put(m), 0u);
        ASSERT_EQ(app_.expect(CAPI_LISTEN, CAPI_CONF).decoded().Info, 0);
    }
    // The next INFO_IND, which must name a channel for `address`: its element, answered.
    std::string channelNamed(std::uint32_t address) {
        const Message info = app_.expect(CAPI_INFO, CAPI_IND);
        app_.respond(info);
        EXPECT_EQ(info.decoded().InfoNumber, kInfoChannelId);
        EXPECT_EQ(info.address(), address);
        return info.structOf(&_cmsg::InfoElement);
    }
    // An incoming call from `caller`: its CONNECT_IND.
    Message incoming(const std::string& caller) {
        sim_.ok("call " + caller);
        return app_.expect(CAPI_CONNECT, CAPI_IND);
    }
    std::uint32_t dial(const std::string& number) {
        _cmsg m = app_.connectReq(1, number, "5551");
        EXPECT_EQ(app_.put(m), 0u);
        const Message conf = app_.expect(CAPI_CONNECT, CAPI_CONF);
        EXPECT_EQ(conf.decoded().Info, 0);
        return conf.address();
    }
    void disconnect(std::uint32_t plci) {
        _cmsg m;
        capi_cmsg_header(&m, app_.id(), CAPI_DISCONNECT, CAPI_REQ, 0, plci);
        m.AdditionalInfo = CAPI_DEFAULT;
        ASSERT_EQ(app_.put(m), 0u);
        EXPECT_EQ(app_.expect(CAPI_DISCONNECT, CAPI_CONF).decoded().Info, 0);
        app_.respond(app_.expect(CAPI_DISCONNECT, CAPI_IND));
    }
    // A supplementary service (hold 2, retrieve 3) on `plci`, confirmed and indicated.
    void supplementary(std::uint32_t plci, std::uint16_t function) {
        const Bytes parameter =
            capiStruct(std::string{static_cast<char>(function), 0, 0});  // function, empty
        _cmsg m;
        capi_cmsg_header(&m, app_.id(), CAPI_FACILITY, CAPI_REQ, 0, plci);
        m.FacilitySelector = 3;
        m.FacilityRequestParameter = const_cast<unsigned char*>(parameter.data());
        ASSERT_EQ(app_.put(m), 0u);
        EXPECT_EQ(app_.expect(CAPI_FACILITY, CAPI_CONF).decoded().Info, 0);
    }

    SimProcess sim_{kChannelNetwork};
    CapiApp app_{4, 7, 2048};
};

TEST_F(ChannelIdentification, EachCallIsToldTheChannelItHolds) {
    listen(1, kInfoMaskChannelId);
    listen(2, kInfoMaskChannelId);
    // Basic rate: interface implicit and basic, exclusive, B1 or B2 in the first octet.
    const Message first = incoming("ring");
    EXPECT_EQ(channelNamed(first.address()), "\x89") << "the set-up offers B1";
    const std::uint32_t second = dial("100");
    EXPECT_EQ(channelNamed(second), "\x8A") << "the first answer gives B2 beside it";
    app_.respond(app_.expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    // The first call ends: the next one takes its channel.
    app_.respond(first, 1);
    app_.respond(app_.expect(CAPI_DISCONNECT, CAPI_IND));
    const Message third = incoming("ring");
    EXPECT_EQ(channelNamed(third.address()), "\x89") << "B1 is free again";
    // A held call keeps its channel; the retrieve names it again.
    supplementary(second, 2);
    supplementary(second, 3);
    EXPECT_EQ(channelNamed(second), "\x8A") << "the retrieve";
    // Primary rate: the channel's number follows in octets of its own.
    const Message trunk = incoming("trunk");
    EXPECT_EQ(channelNamed(trunk.address()), "\xA9\x83\x81") << "channel 1 of the trunk";
    disconnect(second);
    for (const Message* offered : {&third, &trunk}) {
        app_.respond(*offered, 1);
        app_.respond(app_.expect(CAPI_DISCONNECT, CAPI_IND));
    }

    // Without the bit in the info mask no channel is named: the set-up's answer to ALERT_REQ
    // comes with nothing before it.
    listen(1, 0);
    const Message silent = incoming("ring");
    app_.seen.clear();
    _cmsg alert;
    capi_cmsg_header(&alert, app_.id(), CAPI_ALERT, CAPI_REQ, 0, silent.address());
    alert.AdditionalInfo = CAPI_DEFAULT;
    ASSERT_EQ(app_.put(alert), 0u);
    EXPECT_EQ(app_.expect(CAPI_ALERT, CAPI_CONF).decoded().Info, 0);
    EXPECT_TRUE(app_.seen.empty()) << app_.seen.front().name();
}

// The elements as the network logged them, each in the message that carried it, read by
// tshark's Q.931 dissector.
TEST_F(ChannelIdentification, TheElementsReadAsWiresharkReadsThem) {
    if (!korvane::test::haveTshark()) {
        GTEST_SKIP() << "tshark is not installed (scripts/deps/checkers.txt; run "
                        "scripts/install-deps)";
    }
    listen(1, kInfoMaskChannelId);
    listen(2, kInfoMaskChannelId);
    const Message ring = incoming("ring");
    channelNamed(ring.address());
    channelNamed(dial("100"));
    app_.respond(app_.expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    const Message trunk = incoming("trunk");
    channelNamed(trunk.address());

    const auto elements = loggedChannelElements(sim_);
    ASSERT_EQ(elements.size(), 3u);
    // SETUP (0x05) of the incoming calls, CALL PROCEEDING (0x02) of the outgoing one.
    const std::uint8_t messageTypes[] = {0x05, 0x02, 0x05};
    std::vector<std::vector<std::uint8_t>> messages;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        messages.push_back(korvane::test::q931Message(messageTypes[i], 0x18, elements[i]));
    }
    const auto frames = korvane::test::dissect(
        messages, {"q931.channel.interface_id_present", "q931.channel.interface_type",
                   "q931.channel.exclusive", "q931.channel.dchan", "q931.channel.selection",
                   "q931.channel.number"});
    ASSERT_EQ(frames.size(), 3u);
    struct Want {
        const char* interfaceType;  // "0" basic, "1" primary rate
        const char* selection;
        const char* number;
    };
    const Want wants[] = {{"0", "0x01", ""}, {"0", "0x02", ""}, {"1", "0x01", "1"}};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].at("q931.channel.interface_id_present"), "0");
        EXPECT_EQ(frames[i].at("q931.channel.interface_type"), wants[i].interfaceType);
        EXPECT_EQ(frames[i].at("q931.channel.exclusive"), "1");
        EXPECT_EQ(frames[i].at("q931.channel.dchan"), "0");
        EXPECT_EQ(frames[i].at("q931.channel.selection"), wants[i].selection);
        EXPECT_EQ(frames[i].at("q931.channel.number"), wants[i].number);
    }
}

}  // namespace
}  // namespace isdnsim::test
