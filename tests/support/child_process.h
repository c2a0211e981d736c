// A program started in the background for a test: its standard input is a pipe, its output
// lines are read with a time-out, and it can be signalled and waited for.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_environment.h"

namespace korvane::testing {

class ChildProcess {
  public:
    // Starts `args` (args[0] is the program's path) with `extraEnv` entries in place of the
    // inherited ones of their names.
    ChildProcess(std::vector<std::string> args, const std::vector<std::string>& extraEnv) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> envText = childEnvironment(extraEnv);
        std::vector<char*> env = environmentPointers(envText);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = output[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        closeInput();
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void write(const std::string& text) {
        [[maybe_unused]] const auto written = ::write(input_, text.data(), text.size());
    }
    void writeLine(const std::string& line) { write(line + "\n"); }
    void closeInput() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }

    // The next output line within `timeoutMs`; nothing at the end or on time-out.
    std::optional<std::string> readLine(int timeoutMs = 5000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd readable{output_, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) {
                return std::nullopt;
            }
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // What the program wrote so far, waiting up to `timeoutMs` for the first bytes.
    std::string readText(int timeoutMs) {
        pollfd readable{output_, POLLIN, 0};
        if (pending_.empty() && ::poll(&readable, 1, timeoutMs) == 1) {
            char buffer[4096];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got > 0) {
                pending_.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return std::exchange(pending_, {});
    }
    // Reads lines until one begins with `prefix` (within `timeoutMs` in all); that line.
    // The default is generous: a sanitizer build on a loaded machine starts slowly, and the
    // wait ends as soon as the line comes.
    std::optional<std::string> waitForLine(const std::string& prefix, int timeoutMs = 30000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            auto line = readLine(static_cast<int>(std::max<long long>(left.count(), 0)));
            if (!line || line->rfind(prefix, 0) == 0) {
                return line;
            }
            seen_.push_back(*line);
        }
    }
    // Whether the program's output reaches its end within `timeoutMs` (what it still writes
    // is passed over): at the end of the program, unless another process holds it open.
    bool outputEnds(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        pending_.clear();
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd readable{output_, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got == 0) {
                return true;
            }
            if (got < 0 && errno != EINTR && errno != EAGAIN) {
                return false;
            }
        }
    }
    // Lines passed over by waitForLine.
    const std::vector<std::string>& seen() const { return seen_; }

    void signal(int number) { ::kill(pid_, number); }
    // Waits at most `timeoutMs` for the end: the exit status as a shell shows it (128 + the
    // signal's number for a program that a signal ended); nothing while it still runs.
    std::optional<int> waitAtMost(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!reap(WNOHANG)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            ::poll(nullptr, 0, 20);
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    // Waits for the end; the exit status, or -1 when it was ended by a signal.
    int wait() {
        reap(0);
        return exitStatus();
    }
    // Once it ended: the exit status, or -1 when it was ended by a signal.
    int exitStatus() const { return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

  private:
    // Collects the end once (a second waitpid would find no child); true when it has ended.
    bool reap(int options) {
        if (exited_ || pid_ <= 0) {
            return exited_;
        }
        pid_t got = 0;
        do {
            got = ::waitpid(pid_, &status_, options);
        } while (got < 0 && errno == EINTR);
        exited_ = got == pid_;
        return exited_;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::vector<std::string> seen_;
};

}  // namespace korvane::testing
