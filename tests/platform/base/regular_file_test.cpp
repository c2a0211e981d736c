// Files a user can name are read and written only when they are regular files, and an open
// never blocks: a FIFO, a device, a socket or a folder in a file's place is refused with a text
// that names the file and what stands there.
#include "platform/base/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/set_aside.h"
#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

struct SpecialFile {
    const char* kind;  // as the refusal names it
    std::function<void(const fs::path&)> make;
};

// The things that can stand where a file belongs. The socket is bound and left so.
std::vector<SpecialFile> specialFiles() {
    return {
        {"a FIFO (named pipe)", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a character device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a socket",
         [](const fs::path& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         }},
    };
}

void expectRefusal(const IoResult& result, const fs::path& path, const char* kind) {
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.detail.find("\"" + path.string() + "\""), std::string::npos) << result.detail;
    EXPECT_NE(result.detail.find(kind), std::string::npos) << result.detail;
    EXPECT_NE(result.detail.find("not a regular file"), std::string::npos) << result.detail;
}

TEST(RegularFile, EveryReaderAndWriterRefusesWhatIsNoRegularFile) {
    testing::TempFolder folder;
    for (const SpecialFile& special : specialFiles()) {
        SCOPED_TRACE(special.kind);
        const fs::path path = folder / (std::string("data-") + std::to_string(::getpid()));
        special.make(path);

        UniqueFd fd;
        expectRefusal(openRegularFile(path, fd), path, special.kind);
        EXPECT_FALSE(fd);
        std::string whole;
        expectRefusal(readWholeFile(path, 1 << 20, whole), path, special.kind);
        EXPECT_TRUE(whole.empty());
        FileInPieces pieces;
        expectRefusal(pieces.open(path, 1 << 20), path, special.kind);
        expectRefusal(appendToRegularFile(path, "line\r\n", 0600), path, special.kind);
        expectRefusal(openRegularFileForWriting(path, WriteMode::Truncate, 0600, fd), path,
                      special.kind);
        expectRefusal(replaceFileKeepingMode(path, "content", 0600), path, special.kind);
        fs::path aside;
        expectRefusal(copyAside(path, aside), path, special.kind);

        // What stood there is still there, untouched.
        EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
        fs::remove(path);
    }
}

TEST(RegularFile, AFifoWithAReaderIsRefusedForWritingToo) {
    testing::TempFolder folder;
    const fs::path path = folder / "journal.txt";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader);
    expectRefusal(appendToRegularFile(path, "line\r\n", 0600), path, "a FIFO (named pipe)");
    char byte = 0;
    EXPECT_LE(::read(reader.get(), &byte, 1), 0);  // nothing went into the pipe
}

TEST(RegularFile, RegularFilesAndLinksToThemAreReadAndWritten) {
    testing::TempFolder folder;
    const fs::path path = folder / "kv_errors.txt";
    ASSERT_TRUE(appendToRegularFile(path, "one\r\n", 0600).ok());
    ASSERT_TRUE(appendToRegularFile(path, "two\r\n", 0600).ok());
    EXPECT_EQ(testing::TempFolder::read(path.string()), "one\r\ntwo\r\n");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const fs::path link = folder / "link.txt";
    fs::create_symlink(path, link);
    std::string whole;
    ASSERT_TRUE(readWholeFile(link, 100, whole).ok());
    EXPECT_EQ(whole, "one\r\ntwo\r\n");
    UniqueFd fd;
    ASSERT_TRUE(openRegularFileForWriting(link, WriteMode::Truncate, 0600, fd, Links::Follow).ok());
    ASSERT_TRUE(writeAllTo(fd.get(), "new"));
    fd.reset();
    EXPECT_EQ(testing::TempFolder::read(path.string()), "new");

    UniqueFd missing;
    EXPECT_EQ(openRegularFile(folder / "missing", missing).error, ENOENT);
}

// A link in the place of one of the program's own files leads no write elsewhere: the
// writers refuse it and name it, the saves of its own files replace the link itself, and
// the target keeps its bytes and its mode.
TEST(RegularFile, ALinkIsNeverWrittenThroughUnlessTheCallerFollowsIt) {
    testing::TempFolder folder;
    const fs::path target = folder / "notes.txt";
    const fs::path link = folder / "journal.dat";
    const auto plant = [&] {
        fs::remove(link);
        folder.write("notes.txt", "the user's notes\n");
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
        fs::create_symlink(target, link);
    };
    const auto expectTargetUntouched = [&] {
        EXPECT_EQ(testing::TempFolder::read(target.string()), "the user's notes\n");
        EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read |
                                                        fs::perms::others_read);
    };
    const auto expectNamedLink = [&](const IoResult& result) {
        EXPECT_EQ(result.error, ELOOP) << result.detail;
        EXPECT_NE(result.detail.find("\"" + link.string() + "\" is a symbolic link to \"" +
                                     target.string() + "\""),
                  std::string::npos)
            << result.detail;
    };

    plant();
    expectNamedLink(appendToRegularFile(link, "line\r\n", 0600));
    UniqueFd fd;
    expectNamedLink(openRegularFileForWriting(link, WriteMode::Truncate, 0600, fd));
    EXPECT_FALSE(fd);
    expectTargetUntouched();
    EXPECT_TRUE(fs::is_symlink(link));

    // The program's own file: the save takes the link's place.
    ASSERT_TRUE(replaceOwnFile(link, "records", 0600).ok());
    expectTargetUntouched();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
    EXPECT_EQ(testing::TempFolder::read(link.string()), "records");
    EXPECT_EQ(fs::status(link).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    plant();
    ASSERT_TRUE(replaceOwnFileStreamed(
                    link, [](const ContentWrite& write) { write("streamed"); }, 0600)
                    .ok());
    expectTargetUntouched();
    EXPECT_EQ(testing::TempFolder::read(link.string()), "streamed");

    // A log sets the link aside and goes on in a file of its own.
    plant();
    fs::path aside;
    ASSERT_TRUE(moveLinkAside(link, aside).ok());
    EXPECT_EQ(aside, setAsideName(link, 0));
    EXPECT_TRUE(fs::is_symlink(aside));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    ASSERT_TRUE(appendToRegularFile(link, "line\r\n", 0600).ok());
    expectTargetUntouched();
    ASSERT_TRUE(moveLinkAside(link, aside).ok());
    EXPECT_TRUE(aside.empty()) << "a regular file stays where it is";
}

}  // namespace
}  // namespace korvane::platform
