// The remote-CAPI side of the simulator, seen through the real libcapi20: registration,
// profile and the other queries, and how it survives clients that misbehave.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "tests/tools/isdnsim/capi_client.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace isdnsim::test {
namespace {

// Starts a simulator process for each test from the two controllers below, whose values return in
// the expected results. Requests go through libcapi20, either by its query calls or by a CapiApp
// that registers, puts a message and waits for the confirmation; a request that cannot be
// fulfilled is still accepted by the put, and its error code comes in that confirmation. Malformed
// frames go over a plain socket instead, past the library, and the test then waits for the server
// to close it.
const char* const kTwoControllers = R"(
[controller 1]
channels = 2
msn = 5551 5552
manufacturer = Test Manufacturer
serial = 1234567
version = 2 0 3 1
options = internal dtmf supplementary-services
b1 = 0x3
b2 = 0x3
b3 = 0x1

[controller 2]
channels = 30
msn = 7000
options = internal
)";

// CAPI numbers are little-endian; putting them together byte by byte gives the same result on any
// host.
std::uint16_t word(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t dword(const unsigned char* p) {
    return static_cast<std::uint32_t>(word(p) | (word(p + 2) << 16));
}

TEST(Rcapi, ProfileManufacturerVersionAndSerialComeFromTheConfiguration) {
    SimProcess sim(kTwoControllers);
    ASSERT_EQ(capi20_isinstalled(), 0u);

    unsigned char profile[64] = {};
    // Asked for controller 0, the profile gives the number of installed controllers.
    ASSERT_EQ(capi20_get_profile(0, profile), 0u);
    EXPECT_EQ(word(profile), 2) << "controller count";

    ASSERT_EQ(capi20_get_profile(1, profile), 0u);
    EXPECT_EQ(word(profile), 2);
    EXPECT_EQ(word(profile + 2), 2) << "B channels";
    // Bit 0 is the internal controller, bit 3 DTMF and bit 4 supplementary services: 1 + 8 + 16 =
    // 0x19.
    EXPECT_EQ(dword(profile + 4), 0x19u) << "internal, DTMF, supplementary services";
    EXPECT_EQ(dword(profile + 8), 0x3u);
    EXPECT_EQ(dword(profile + 12), 0x3u);
    EXPECT_EQ(dword(profile + 16), 0x1u);

    ASSERT_EQ(capi20_get_profile(2, profile), 0u);
    EXPECT_EQ(word(profile + 2), 30);
    EXPECT_EQ(dword(profile + 4), 0x1u);

    EXPECT_EQ(capi20_get_profile(3, profile), 0x2002u) << "no such controller";

    unsigned char text[64] = {};
    ASSERT_NE(capi20_get_manufacturer(1, text), nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "Test Manufacturer");
    // Seven digits and the closing zero fill the eight bytes exactly.
    unsigned char serial[8] = {};
    ASSERT_NE(capi20_get_serial_number(1, serial), nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(serial), "1234567");
    unsigned char version[16] = {};
    ASSERT_NE(capi20_get_version(1, version), nullptr);
    // The four numbers of "version = 2 0 3 1" come back as one dword each.
    EXPECT_EQ(dword(version), 2u);
    EXPECT_EQ(dword(version + 4), 0u);
    EXPECT_EQ(dword(version + 8), 3u);
    EXPECT_EQ(dword(version + 12), 1u);
}

TEST(Rcapi, ApplicationsRegisterListenAndRelease) {
    SimProcess sim(kTwoControllers);
    CapiApp first;
    CapiApp second(1, 2, 160);
    ASSERT_EQ(first.registerInfo(), 0u);
    ASSERT_EQ(second.registerInfo(), 0u);
    EXPECT_NE(first.id(), second.id());

    struct Case {
        unsigned controller;
        unsigned wantInfo;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{3, 0x2002}}) {
        _cmsg listen = first.listenReq(c.controller, 0x1FFF03FF, 0x3FF);
        ASSERT_EQ(first.put(listen), 0u);
        const Message conf = first.expect(CAPI_LISTEN, CAPI_CONF);
        EXPECT_EQ(conf.decoded().Info, c.wantInfo) << "controller " << c.controller;
        EXPECT_EQ(conf.decoded().Messagenumber, listen.Messagenumber);
    }
    const std::string status = sim.ok("status");
    // The masks set on controller 1 are still in place after the later requests for controllers 2
    // and 3.
    EXPECT_NE(sim.command("status")[0].find("listen1=info:0x3ff,cip:0x1fff03ff"), std::string::npos)
        << status;
}

TEST(Rcapi, RegistrationWithTooSmallBlocksIsRefused) {
    SimProcess sim(kTwoControllers);
    CapiApp app(1, 2, 64);
    // The library reports any refusal of the server as an OS resource error.
    EXPECT_NE(app.registerInfo(), 0u);
    // The library's result does not tell why it failed, so the log has to show that the server
    // refused.
    EXPECT_NE(sim.readFile("sim.log").find("registration refused"), std::string::npos);
}

// Connects to the simulator without libcapi20, so that a test can send any bytes. Returns -1 if
// connecting fails; otherwise the caller closes the descriptor.
int connectRaw(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the peer closed the connection within the time.
bool closedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    // No event within 5 seconds counts as not closed, and so does a failed poll.
    if (::poll(&p, 1, 5000) <= 0) {
        return false;
    }
    char byte;
    // recv() returns 0 here only at an orderly end of the stream; a byte of answer or a reset
    // connection gives false.
    return ::recv(fd, &byte, 1, 0) == 0;
}

TEST(Rcapi, MalformedFramesCloseOnlyTheirOwnConnection) {
    SimProcess sim(kTwoControllers);
    CapiApp app;
    ASSERT_EQ(app.registerInfo(), 0u);

    struct Case {
        const char* what;
        std::string bytes;
    };
    // The frame length is big-endian and counts its own two bytes: 00 0e is 14, around a CAPI
    // message whose little-endian 0c 00 says 12. The explicit sizes keep the zero bytes, at which
    // a plain literal would end the string. The first two cases send a length alone, so the server
    // must judge by that.
    const Case cases[] = {
        {"frame length below 2", std::string("\x00\x01", 2)},
        {"frame longer than the library can read", std::string("\x20\x00", 2)},
        {"unknown control command",
         std::string("\x00\x0e\x00\x00\x00\x00\x12\x34\x00\x00\x01\x00\x00\x00", 14)},
        {"CAPI message before registration",
         std::string("\x00\x0e\x0c\x00\x01\x00\x05\x80\x01\x00\x01\x00\x00\x00", 14)},
    };
    for (const Case& c : cases) {
        const int fd = connectRaw(sim.port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), 0),
                  static_cast<ssize_t>(c.bytes.size()));
        EXPECT_TRUE(closedByPeer(fd)) << c.what;
        ::close(fd);
    }
    // The registered application is still served.
    _cmsg listen = app.listenReq(1, 1, 0);
    ASSERT_EQ(app.put(listen), 0u);
    EXPECT_EQ(app.expect(CAPI_LISTEN, CAPI_CONF).decoded().Info, 0);
}

TEST(Rcapi, RequestsWithBadParametersAreConfirmedWithAnError) {
    SimProcess sim(kTwoControllers);
    CapiApp app;
    ASSERT_EQ(app.registerInfo(), 0u);
    struct Case {
        const char* what;
        unsigned char command;
        std::uint32_t address;
        std::uint16_t wantInfo;
    };
    // Each request is cut short after its address, so every parameter is missing.
    const Case cases[] = {
        {"LISTEN_REQ without its masks", CAPI_LISTEN, 1, 0x2007},
        {"CONNECT_REQ without parameters", CAPI_CONNECT, 1, 0x2007},
        {"DISCONNECT_REQ for an unknown PLCI", CAPI_DISCONNECT, 0x0301, 0x2002},
        {"CONNECT_B3_REQ for an unknown PLCI", CAPI_CONNECT_B3, 0x0301, 0x2002},
    };
    std::uint16_t number = 100;
    for (const Case& c : cases) {
        unsigned char message[32] = {};
        std::size_t length = 12;
        if (c.command == CAPI_DISCONNECT) {
            // A zero byte is an empty structure and makes the request complete, so the unknown
            // PLCI is what gets reported: 0x2002, not 0x2007.
            message[12] = 0;  // additional info: default
            length = 13;
        }
        if (c.command == CAPI_CONNECT_B3) {
            message[12] = 0;  // NCPI: empty
            length = 13;
        }
        // Only the low byte is written; lengths 12 and 13 fit in it, as do the message numbers 100
        // to 103 below, and the zeroed buffer supplies the high bytes.
        message[0] = static_cast<unsigned char>(length);
        message[2] = static_cast<unsigned char>(app.id());
        message[4] = c.command;
        message[5] = CAPI_REQ;
        message[6] = static_cast<unsigned char>(number);
        std::memcpy(message + 8, &c.address, 4);
        ASSERT_EQ(capi20_put_message(app.id(), message), 0u);
        const Message conf = app.expect(c.command, CAPI_CONF);
        EXPECT_EQ(conf.decoded().Info, c.wantInfo) << c.what;
        EXPECT_EQ(conf.decoded().Messagenumber, number) << c.what;
        ++number;
    }
}

}  // namespace
}  // namespace isdnsim::test
