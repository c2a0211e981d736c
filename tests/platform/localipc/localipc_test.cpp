// The local channels: the private runtime folder, names, copy-data windows and their
// request packets, and mailslot paths.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/base/thread_start.h"
#include "platform/localipc/accept_reserve.h"
#include "platform/localipc/copy_data.h"
#include "platform/localipc/mailslot_socket.h"
#include "platform/localipc/named_endpoint.h"
#include "platform/localipc/runtime_folder.h"
#include "platform/localipc/seqpacket.h"
#include "tests/support/descriptors_used_up.h"
#include "tests/support/forked_child.h"
#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

// Checks local channels whose files lie below XDG_RUNTIME_DIR, which the fixture points at a
// temporary folder for the length of each test. The first tests cover folders, names and the
// packet form of a request. The window tests then send requests by class name: the handler runs on
// the thread of the window's loop, and its return value travels back to the sender, which blocks
// until then. So some thread must turn that loop, or be waiting in a send of its own, for an
// answer to come. The last test uses up the descriptors in a child process and takes connections
// with the reserve.
class LocalIpcTest : public ::testing::Test {
  protected:
    LocalIpcTest() { ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1); }
    ~LocalIpcTest() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    korvane::testing::TempFolder folder;
};

// The folder is made beforehand with wider rights, so the test covers tightening an existing
// folder and not just creating one.
TEST_F(LocalIpcTest, TheRuntimeFolderIsPrivate) {
    ::mkdir((folder.path() / "korvane").c_str(), 0755);
    const auto path = runtimeFolder();
    EXPECT_EQ(path, folder.path() / "korvane");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);  // made private again
}

TEST_F(LocalIpcTest, ARuntimeFolderThatIsNoFolderIsRefused) {
    folder.write("korvane", "a file");
    EXPECT_THROW(runtimeFolder(), ELocalIpcError);
}

TEST_F(LocalIpcTest, NamesMustBeOneFileName) {
    // An empty name, "." or ".." would mean a folder instead of an entry in it, and a slash would
    // lead into another one. Blanks are allowed.
    for (const char* bad : {"", ".", "..", "a/b"}) {
        EXPECT_THROW(checkedEndpointName(bad), ELocalIpcError) << bad;
    }
    EXPECT_EQ(checkedEndpointName("IPCKorvane 2Dravenholt Software"),
              "IPCKorvane 2Dravenholt Software");
}

TEST_F(LocalIpcTest, MailslotIdsBecomeFolders) {
    EXPECT_EQ(mailslotPath("Korvane\\TspMailslot_144"),
              folder.path() / "korvane" / "mailslot" / "Korvane" / "TspMailslot_144");
    // Each part between backslashes becomes one folder level, so empty parts, dots and forward
    // slashes are refused before they can change where the path leads.
    for (const char* bad : {"", "\\x", "a\\", "a\\..\\b", "a/b", "."}) {
        EXPECT_THROW(mailslotPath(bad), ELocalIpcError) << bad;
    }
}

TEST_F(LocalIpcTest, CopyDataRequestsAreBoundedByTheirLength) {
    CopyDataRequest request;
    request.sender = "KorvaneTSPServer";
    request.dwData = 2975;
    request.data = {1, 2, 3};
    const auto packet = encodeCopyDataRequest(request);
    // Five fixed bytes, the 16 characters of the sender and three bytes of data make 24.
    ASSERT_EQ(packet.size(), 5u + 16u + 3u);
    CopyDataRequest back;
    std::string error;
    ASSERT_TRUE(decodeCopyDataRequest(packet, back, error));
    EXPECT_EQ(back.sender, request.sender);
    EXPECT_EQ(back.dwData, 2975u);
    EXPECT_EQ(back.data, request.data);
    // Four bytes are too few for the fixed part. Ten hold it but just five of the sender's 16
    // characters, and the error names the length the packet claims.
    EXPECT_FALSE(decodeCopyDataRequest(std::span(packet).first(4), back, error));
    EXPECT_FALSE(decodeCopyDataRequest(std::span(packet).first(10), back, error));
    EXPECT_NE(error.find("sender of 16 bytes"), std::string::npos) << error;
    request.sender.assign(101, 'x');
    EXPECT_THROW(encodeCopyDataRequest(request), ELocalIpcError);
}

TEST_F(LocalIpcTest, SendingToAMissingWindowSaysSo) {
    CopyDataRequest request;
    const auto result = sendCopyData("NoSuchWindow", request, 500);
    EXPECT_EQ(result.status, CopyDataResult::Status::NoWindow);
    EXPECT_FALSE(findCopyDataWindow("NoSuchWindow"));
}

TEST_F(LocalIpcTest, AWindowClassExistsOnce) {
    MessageLoop loop;
    CopyDataWindow window("OnlyOnce", loop, [](const CopyDataRequest&) { return 1; });
    EXPECT_TRUE(findCopyDataWindow("OnlyOnce"));
    // A null handler is accepted elsewhere in these tests, so what is refused here is the class
    // name, taken as long as the first window lives.
    EXPECT_THROW(CopyDataWindow("OnlyOnce", loop, nullptr), ELocalIpcError);
}

// A window for which the system starts no serving thread is not made (the error says why),
// and leaves its class free: a later window of the class is made and served.
TEST_F(LocalIpcTest, AWindowThatGetsNoThreadIsNotMadeAndLeavesItsClassFree) {
    MessageLoop loop;
    {
        // Thread starts are refused until this scope ends, so the second window of the class below
        // can get its thread.
        const ThreadStartRefusal noThreads;
        try {
            CopyDataWindow window("NoThread", loop, nullptr);
            ADD_FAILURE() << "the window was made without its thread";
        } catch (const ELocalIpcError& e) {
            EXPECT_NE(std::string(e.what()).find("NoThread"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("no thread"), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(findCopyDataWindow("NoThread"));
    CopyDataWindow window("NoThread", loop, [](const CopyDataRequest&) { return 5; });
    EXPECT_TRUE(findCopyDataWindow("NoThread"));
}

TEST_F(LocalIpcTest, AWindowMayBeDestroyedByItsOwnHandler) {
    MessageLoop loop;
    auto window = std::make_unique<CopyDataWindow>("SelfClosing", loop, nullptr);
    // The new window is complete before the assignment destroys the old one. Its handler destroys
    // the window it is running for and then still reads the request, so neither the running
    // handler nor the request may go away with the window.
    window =
        std::make_unique<CopyDataWindow>("SelfClosing2", loop, [&](const CopyDataRequest& request) {
            window.reset();
            return static_cast<std::int32_t>(request.data.size());
        });
    CopyDataRequest request;
    request.data = {1, 2};
    // The send blocks until it is answered, so it needs a thread of its own while this one turns
    // the loop. Without std::launch::async the call could be deferred; wait_for would then never
    // report ready and the loop below would not end.
    auto answer =
        std::async(std::launch::async, [&] { return sendCopyData("SelfClosing2", request); });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        loop.waitAndProcess(20);
    }
    const auto result = answer.get();
    EXPECT_TRUE(result.delivered()) << result.error;
    EXPECT_EQ(result.result, 2);
    EXPECT_EQ(window, nullptr);
    EXPECT_FALSE(findCopyDataWindow("SelfClosing2"));
}

TEST_F(LocalIpcTest, AWindowThatAsksItsSenderBackIsAnswered) {
    // The sender's own window answers while the sender waits, as it must when two programs
    // send to each other at once.
    MessageLoop loop;
    // The numbers show the path taken: 7 from this window, plus 1 in the asking handler, gives 8.
    // If the send back fails, the result is -1.
    CopyDataWindow own("AskedBack", loop, [](const CopyDataRequest&) { return 7; });
    std::promise<MessageLoop*> otherLoopReady;
    std::thread other([&] {
        MessageLoop otherLoop;
        CopyDataWindow asking("AsksBack", otherLoop, [](const CopyDataRequest&) {
            const auto back = sendCopyData("AskedBack", CopyDataRequest{});
            return back.delivered() ? back.result + 1 : -1;
        });
        // Set after the window exists, so the send below cannot come too early and find no window.
        otherLoopReady.set_value(&otherLoop);
        otherLoop.run();
    });
    MessageLoop* otherLoop = otherLoopReady.get_future().get();

    // This thread does not turn its loop anywhere in the test, so AskedBack can be answered only
    // from inside this wait.
    const auto result = sendCopyData("AsksBack", CopyDataRequest{});
    // Must come before the join, because run() on the other thread goes on until it is told to
    // quit.
    otherLoop->quit();
    other.join();
    EXPECT_TRUE(result.delivered()) << result.error;
    EXPECT_EQ(result.result, 8);
}

TEST_F(LocalIpcTest, PostsThatArriveWhileASendWaitsStayForTheLoop) {
    MessageLoop loop;
    int posted = 0;
    // The handler runs on this thread although the post comes from the other one, so a plain int
    // is enough.
    MessageTarget target(loop, [&](const Message&) {
        ++posted;
        return LResult{0};
    });
    CopyDataWindow window("PostsWhileWaiting", loop, [](const CopyDataRequest&) { return 1; });
    std::promise<void> otherReady;
    std::thread other([&] {
        MessageLoop otherLoop;
        CopyDataWindow poster("PostsBack", otherLoop, [&](const CopyDataRequest&) {
            postMessage(target.handle(), kWmUser);
            // A send after the post wakes the waiting sender for certain.
            return sendCopyData("PostsWhileWaiting", CopyDataRequest{}).result;
        });
        otherReady.set_value();
        // A single turn serves the one send this test makes, after which the thread ends without a
        // quit.
        otherLoop.waitAndProcess(kInfinite);
    });
    otherReady.get_future().wait();
    EXPECT_EQ(sendCopyData("PostsBack", CopyDataRequest{}).result, 1);
    other.join();
    EXPECT_EQ(posted, 0);  // a waiting sender handles sends only
    // The wait inside the send may have used up the wake-up that the post caused. The descriptor
    // must still be readable afterwards, or a program polling it would sleep while a message lies
    // in the queue.
    pollfd wake{loop.wakeFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&wake, 1, 0), 1) << "the loop is not told of the post";
    loop.processMessages();
    EXPECT_EQ(posted, 1);
}

// At the descriptor limit a pending connection (a second start handing its command line over)
// is still taken, with the reserve's descriptor; with the reserve spent the listener is told
// that it starves instead of being woken for the same connection again and again, and once a
// descriptor is free the reserve comes back and takes the next one.
TEST_F(LocalIpcTest, AConnectionIsTakenWithTheReserveWhenNoDescriptorIsLeft) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers check memory through descriptors of their own, and this "
                    "test leaves none: the build without sanitizers runs it";
#endif
    NamedEndpoint endpoint;
    const auto path = folder.path() / "channel";
    ASSERT_EQ(endpoint.claim(path, SOCK_SEQPACKET), NamedEndpoint::Claim::Claimed);
    // Made before the descriptors run out, since it has to be holding its own by then.
    AcceptReserve reserve;
    // Three connections wait and two are to be taken, so a failed accept cannot be blamed on an
    // empty queue. The vector keeps the parties connected.
    std::vector<ConnectResult> parties;
    for (int i = 0; i < 3; ++i) {
        parties.push_back(connectSeqPacket(path, 1000));
        ASSERT_EQ(parties.back().status, ConnectResult::Status::Connected) << parties.back().error;
    }
    // The starting values are the failing ones, so a child that returns early cannot pass.
    struct Taken {
        bool withoutReserve = true;
        bool withReserve = false;
        bool starvedWithNone = false;
        bool afterOneWasFreed = false;
    };
    const auto taken = testing::resultOfChild<Taken>([&] {
        Taken result;
        if (!testing::useUpDescriptors()) {
            return result;
        }
        result.withoutReserve = static_cast<bool>(acceptConnection(endpoint.fd()));
        // Kept open on purpose: closing it would free a descriptor, and the next accept would not
        // find the reserve spent.
        UniqueFd first = reserve.accept(endpoint.fd());
        result.withReserve = static_cast<bool>(first);
        result.starvedWithNone = !reserve.accept(endpoint.fd()) && reserve.starved();
        // Closing the first connection frees one descriptor, replenish() takes it as the new
        // reserve, and the next accept spends it again.
        first.reset();
        reserve.replenish();
        result.afterOneWasFreed = reserve.accept(endpoint.fd()) && !reserve.starved();
        return result;
    });
    ASSERT_TRUE(taken.has_value());
    EXPECT_FALSE(taken->withoutReserve) << "a descriptor was left";
    EXPECT_TRUE(taken->withReserve);
    EXPECT_TRUE(taken->starvedWithNone);
    EXPECT_TRUE(taken->afterOneWasFreed);
}

}  // namespace
}  // namespace korvane::platform
