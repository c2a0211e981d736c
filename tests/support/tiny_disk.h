// A full disk for a test, in a process of its own: a child process makes a mount namespace of
// its own (unshare), mounts a tmpfs of a given size over a folder the test made, fills it up
// but for a given room, and runs the test's body there. Nothing outside the child sees the
// tmpfs; it goes with the child. The body copies out what the test looks at afterwards and
// returns a text of what it saw.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

struct TinyDiskRun {
    bool ran = false;  // false: no namespace or tmpfs could be had here (`text` says why)
    std::string text;  // what the body returned
};

// Runs `body` in a child process with a tmpfs of `bytes` over `folder` (which exists), filled
// by a file "filler" but for `room` bytes; `options` are further mount options
// ("nr_inodes=2": no file or folder can be made once the filler is there).
inline TinyDiskRun runOnTinyDisk(const std::filesystem::path& folder, std::size_t bytes,
                                 std::size_t room, const std::function<std::string()>& body,
                                 const std::string& options = {}) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return {false, std::string("pipe: ") + std::strerror(errno)};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string text;
        bool ran = false;
        const std::string size = "size=" + std::to_string(bytes) + ",mode=0700" +
                                 (options.empty() ? std::string() : "," + options);
        if (::unshare(CLONE_NEWNS) != 0) {
            text = std::string("unshare: ") + std::strerror(errno);
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                   ::mount("korvane-test-disk", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
            text = std::string("mount: ") + std::strerror(errno);
        } else {
            const int filler =
                ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const std::vector<char> block(4096, 'f');
            while (filler >= 0 && ::write(filler, block.data(), block.size()) > 0) {
            }
            const off_t full = filler >= 0 ? ::lseek(filler, 0, SEEK_END) : 0;
            if (filler >= 0 && ::ftruncate(filler, full > static_cast<off_t>(room)
                                                       ? full - static_cast<off_t>(room)
                                                       : 0) == 0) {
                ::close(filler);
                ran = true;
                text = body();
            } else {
                text = std::string("filling the disk: ") + std::strerror(errno);
            }
        }
        const std::string message = (ran ? "1" : "0") + text;
        std::size_t done = 0;
        while (done < message.size()) {
            const ssize_t n = ::write(pipe[1], message.data() + done, message.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    if (child < 0) {
        ::close(pipe[0]);
        return {false, std::string("fork: ") + std::strerror(errno)};
    }
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        message.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (message.empty()) {
        // It died in the body: a failure of the test, not a reason to skip it.
        return {true, "the child ended without a word (status " + std::to_string(status) + ")"};
    }
    return {message[0] == '1', message.substr(1)};
}

}  // namespace korvane::testing
