// kvdaemon without XDG_RUNTIME_DIR: its local channels live in "/tmp/korvane-<uid>", a name
// any user can take first. Another user's folder of that name does not stop the telephone:
// it runs in a folder of the user's own, where a second start finds it and hands its
// switches over, and the other user's folder stays empty. The test has a /tmp of its own (a
// tmpfs in this program's mount namespace, tests/support/private_shm.sh), so that the
// folder it gives away is its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/tools/isdnsim/sim_process.h"
#include "tests/tools/kvdaemon/user_folders.h"

namespace {

namespace fs = std::filesystem;
using korvane::testing::ChildProcess;

const char* const kRuntimeNetwork = R"(
[controller 1]
channels = 2
msn = 5551
options = internal
)";

// A tmpfs over /tmp for the life of the object, in this program's own mount namespace.
class OwnTmp {
  public:
    OwnTmp() {
        const char* own = std::getenv("KORVANE_PRIVATE_SHM");
        if (own == nullptr || std::string(own) != "1") {
            why_ = "no mount namespace of its own can be made here (unshare)";
        } else if (::geteuid() != 0) {
            why_ = "needs root to give a folder to another user";
        } else if (::mount("korvane-test-tmp", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
            why_ = std::string("cannot mount a tmpfs over /tmp: ") + std::strerror(errno);
        }
    }
    ~OwnTmp() {
        if (why_.empty()) {
            ::umount2("/tmp", MNT_DETACH);
        }
    }
    OwnTmp(const OwnTmp&) = delete;
    OwnTmp& operator=(const OwnTmp&) = delete;
    // Empty when /tmp is this test's own.
    const std::string& why() const { return why_; }

  private:
    std::string why_;
};

// Whether `child` prints a line holding `text` within 60 s; what it printed goes to `said`.
bool printed(ChildProcess& child, const std::string& text, std::string& said) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = child.readLine(1000);
        if (line) {
            said += *line + "\n";
            if (line->find(text) != std::string::npos) {
                return true;
            }
        } else if (child.waitAtMost(0)) {
            return false;
        }
    }
    return false;
}

TEST(KvDaemonRuntimeFolder, AFolderAnotherUserMadeFirstInTmpDoesNotStopTheStart) {
    const OwnTmp tmp;
    if (!tmp.why().empty()) {
        GTEST_SKIP() << tmp.why();
    }
    const fs::path taken = "/tmp/korvane-" + std::to_string(::geteuid());
    fs::create_directories(taken);
    fs::permissions(taken, fs::perms::all);
    ASSERT_EQ(::chown(taken.c_str(), 54321, 54321), 0);
    {
        isdnsim::test::SimProcess sim{kRuntimeNetwork, true};
        korvane::testing::UserFolders folder{sim.folder()};
        std::vector<std::string> environment;
        for (const std::string& entry : folder.environment()) {
            if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0) {
                environment.push_back(entry);
            }
        }
        environment.push_back("XDG_CACHE_HOME=" + (folder.path() / "cache").string());
        const auto kvdaemon = [&](const std::string& switches) {
            std::vector<std::string> command{
                "/usr/bin/env", "-u",     "XDG_RUNTIME_DIR",
                "-u",           "TMPDIR", std::string(KORVANE_BIN_DIR) + "/kvdaemon"};
            if (!switches.empty()) {
                command.push_back(switches);
            }
            return std::make_unique<ChildProcess>(command, environment);
        };
        std::string said;
        auto daemon = kvdaemon("");
        ASSERT_TRUE(printed(*daemon, "kvdaemon: started (0)", said)) << said;
        auto second = kvdaemon("-h");
        EXPECT_EQ(::korvane::testing::endsWithin(*second, "the second start, which hands over"), 0);
        daemon->signal(SIGTERM);
        EXPECT_TRUE(printed(*daemon, "kvdaemon: stopped", said)) << said;
        EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of the telephone"), 0);
    }
    EXPECT_TRUE(fs::is_empty(taken)) << "nothing goes into the other user's folder";
}

}  // namespace
