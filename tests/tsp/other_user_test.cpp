// Both links of the provider refuse a process of another user, also when the socket files
// were opened up to everybody.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/localipc/copy_data.h"
#include "platform/localipc/mailslot_socket.h"
#include "tests/daemon/links/link_test_support.h"
#include "tsp/server.h"

namespace korvane::tsp {
namespace {

// Runs `body` as the user "nobody" in a child; its exit status.
int asOtherUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first: once the user ID is no longer root's, the process may not
        // change its group any more.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was ended by a signal has no exit status. It is reported as 99, which differs
    // from the codes the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

int connectTo(const std::filesystem::path& path, int type) {
    const int fd = ::socket(AF_UNIX, type, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is left out of the copy, so the path stays terminated
    // even when it fills the field.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    return fd;
}

// Climbs from the socket's folder up to `from` and stops once the path is shorter than `from`, so
// the socket must lie below it. Each folder on the way needs search permission, or the other user
// would fail on the path and never reach the check under test.
void openUp(const std::filesystem::path& from, const std::filesystem::path& socket) {
    for (auto p = socket.parent_path(); p.string().size() >= from.string().size();
         p = p.parent_path()) {
        ::chmod(p.c_str(), 0755);
    }
    ::chmod(socket.c_str(), 0666);
}

TEST(OtherUser, IsRefusedByTheServerWindowAndTheMailslot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    testing::RuntimeFolder folder;
    platform::MessageLoop loop;
    TspServer server(TspVariant::TwoWay(), LinkNames{"unused", "TestUidServer", "TestUidClient",
                                                     folder.path() / "k.ini"});
    ASSERT_EQ(server.TSPInterface_Init(loop), TSPERR_NOERROR);
    platform::MailslotServer program("KorvaneTest\\UidSlot");
    const auto window = platform::copyDataWindowPath("TestUidServer");
    openUp(folder.path(), window);
    openUp(folder.path(), program.path());

    // A connect record to the server window: closed without an answer.
    const auto request = platform::encodeCopyDataRequest(
        {"Intruder", TSP_MAGIC, TSPMessage{TSP_CONNECT, 0, ""}.encode()});
    int status = asOtherUser([&] {
        const int fd = connectTo(window, SOCK_SEQPACKET);
        if (fd < 0) {
            return 11;
        }
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // The child waits here while the test waits for the child, so the refusal must come
        // without the message loop being run.
        char answer[8];
        return ::recv(fd, answer, sizeof answer, 0) <= 0 ? 0 : 12;
    });
    EXPECT_EQ(status, 0) << "10 no user switch, 11 no connection, 12 answered";
    // Runs whatever may have been queued, so that a connect record accepted by mistake would show
    // up as a client window.
    loop.processMessages();
    EXPECT_TRUE(server.GetClientWindow().empty());

    // A make-call message into the program's mailslot: dropped by the reader.
    status = asOtherUser([&] {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, program.path().c_str(), sizeof address.sun_path - 1);
        // The literal is split because a hex escape takes all hex digits that follow: joined, the
        // last \x00 would swallow the number.
        const char message[] =
            "\x02\x00\x00\x00"
            "0301234";
        return ::sendto(fd, message, sizeof message, 0, reinterpret_cast<sockaddr*>(&address),
                        sizeof address) > 0
                   ? 0
                   : 11;
    });
    // Sending a datagram succeeds even though the message is refused, because the sender is judged
    // only when the program reads it.
    EXPECT_EQ(status, 0) << "10 no user switch, 11 not sent";
    // The message has 4 + 7 + 1 = 12 bytes, so an empty result cannot come from a buffer that is
    // too small.
    std::vector<std::uint8_t> buffer(100);
    EXPECT_FALSE(program.readMessage(buffer).has_value()) << "the message of another user";
}

}  // namespace
}  // namespace korvane::tsp
