// The socket layer's error texts and the mapping of this system's error numbers onto them.

#include "platform/net/wsa_errors.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace korvane {
namespace {

TEST(WsaErrorsTest, TextsByCode) {
    // 10000 and -1 have no entry and share one fallback text, so a number close to the known codes
    // gets no special treatment.
    const std::pair<int, const char*> cases[] = {
        {0, "No Error"},
        {10004, "Interrupted system call"},
        {10047, "Address family not supported by protocol family"},
        {10054, "Connection reset by peer"},
        {10093, "WinSock not initialized"},
        {11001, "Host not found"},
        {11003, "Non-recoverable error"},
        {11004, ""},
        {10000, "Not a WinSock error"},
        {-1, "Not a WinSock error"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(WSAErrorText(code), text) << code;
    }
}

TEST(WsaErrorsTest, ErrnoValuesMapOntoTheirCodes) {
    // An errno value without a counterpart, here ENOENT, gives 0.
    const std::pair<int, int> cases[] = {
        {EINTR, 10004},        {EACCES, 10013},       {EAGAIN, 10035},
        {EMSGSIZE, 10040},     {EADDRINUSE, 10048},   {ECONNRESET, 10054},
        {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065}, {ENOENT, 0},
    };
    for (const auto& [error, code] : cases) {
        EXPECT_EQ(wsaErrorFromErrno(error), code) << error;
    }
    // getaddrinfo() reports failures in its own set of numbers, separate from errno, so they have
    // a mapping of their own.
    EXPECT_EQ(wsaErrorFromAddrInfo(EAI_NONAME), 11001);
    EXPECT_EQ(wsaErrorFromAddrInfo(EAI_FAIL), 11003);
}

TEST(WsaErrorsTest, SocketErrorTextPrefersTheWinSockText) {
    EXPECT_EQ(socketErrorText(EADDRINUSE), "Address already in use");
    // ENOENT maps to 0, whose own text would be "No Error", so the system's text is used instead.
    EXPECT_EQ(socketErrorText(ENOENT), std::strerror(ENOENT));
}

}  // namespace
}  // namespace korvane
