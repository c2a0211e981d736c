/*
 * Runs the simulator as a child process and talks to it over two pipes: commands go to its
 * standard input, and its output gathers in buffer_ and is handed out line by line. Construction
 * fills a fresh folder, launches the program, learns the port from its first line and writes that
 * port where the CAPI library looks for it under HOME, which changes for the whole test process.
 * launch() overwrites pid_, in_ and out_, so it expects no child to be held; stop() resets the
 * three to -1, and kill, restart, a failed start and the destructor go through it.
 */
#include "tests/tools/isdnsim/sim_process.h"

#include <capi20.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/base/semaphore_probe.h"

namespace isdnsim::test {

namespace {
// Far beyond any start; only a simulator that hangs before listening meets it.
constexpr int kStartWaitMs = 120000;
}  // namespace

void writeFileAt(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed open ends here too: the stream stays in its failed state and the insertion does
    // nothing.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string makeTempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/isdnsim-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so the string itself becomes the folder's name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    return pattern;
}

SimProcess::SimProcess(const std::string& config, bool fast,
                       const std::vector<std::pair<std::string, std::string>>& files)
    : folder_(makeTempFolder()), fast_(fast) {
    for (const auto& [name, bytes] : files) {
        writeFile(name, bytes);
    }
    writeFile("sim.conf", config);
    // Port 0 asks for a free one. launch() stores the real number in port_, so .capi20rc cannot be
    // written before it returns.
    launch(0);
    writeFile(".capi20rc", "REMOTE rcapi 127.0.0.1 " + std::to_string(port_) + "\nTRACELEVEL 0\n");
    ::setenv("HOME", folder_.c_str(), 1);
}

void SimProcess::launch(unsigned port) {
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC drops the original ends at exec, while the dup2 copies survive. Without it the
    // child would hold the write end of its own input and not see the end when stop() closes in_.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> args = {std::string(KORVANE_BIN_DIR) + "/isdnsim",
                                     "--port",
                                     std::to_string(port),
                                     "--config",
                                     folder_ + "/sim.conf",
                                     "--log",
                                     logPath(),
                                     "--record-dir",
                                     folder_,
                                     "--stdin"};
    if (fast_) {
        args.push_back("--fast");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        const int errors =
            ::open((folder_ + "/sim.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errors >= 0) {
            ::dup2(errors, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        // execv needs the closing null. The pointers lead into args, which must not change after
        // they are taken.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    // After a restart, leftover output of the previous process would otherwise be taken for the
    // first line.
    buffer_.clear();
    // A simulator that has not started yet is waited for as long as it runs: a loaded
    // machine starts a sanitizer program in seconds, and one that ends closes its output.
    const std::string first = readLine(kStartWaitMs);
    const std::string prefix = "isdnsim listening on 127.0.0.1:";
    // A timeout or a closed output reaches this test as an "error ..." line, which lacks the
    // prefix as well.
    if (first.compare(0, prefix.size(), prefix) != 0) {
        // During construction a throw means that the destructor does not run, so the child and the
        // pipes are released here.
        stop();
        throw std::runtime_error("the simulator did not start: \"" + first + "\"; " +
                                 readFile("sim.err"));
    }
    port_ = static_cast<unsigned>(std::stoul(first.substr(prefix.size())));
}

void SimProcess::kill() {
    // The guard matters: a pid of -1 would send the signal to all processes the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
    stop();
}

void SimProcess::restart() {
    stop();
    launch(port_);
}

void SimProcess::pause() {
    if (paused_) {
        return;
    }
    if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) {
        // Without a process kill() was not called and errno means nothing, hence the separate
        // text.
        throw std::runtime_error("cannot hold the simulator (process " + std::to_string(pid_) +
                                 "): " + (pid_ <= 0 ? "it is not running" : std::strerror(errno)));
    }
    paused_ = true;
}

void SimProcess::resume() {
    if (paused_) {
        ::kill(pid_, SIGCONT);
        paused_ = false;
    }
}

SimProcess::~SimProcess() {
    resume();  // the release below asks the simulator
    // libcapi20 keeps its query connection until an application is released; a register
    // and release closes it, so that the next simulator of this process is asked afresh.
    // A program killed on its way out can have left the library's lock taken; the register
    // would then wait for good, so the lock is tried first and the register left out.
    const auto stuck = korvane::platform::probeSemaphores(
        korvane::platform::kSharedMemoryFolder, "CAPI20_shared_sem.", std::chrono::seconds(5));
    unsigned appl = 0;
    if (!stuck.empty()) {
        std::cerr << "the CAPI library's lock " << stuck.front().path
                  << " is left taken (a CAPI program killed while it held it?)\n";
    } else if (pid_ > 0 && capi20_register(1, 2, 128, &appl) == 0) {
        capi20_release(appl);
    }
    stop();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Returns the raw waitpid status, not the exit code: an exit with 2 reads as 512 on Linux, a death
// by SIGKILL as 9. With no process held the result is -1.
int SimProcess::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    resume();  // a held simulator reads no end of input
    if (in_ >= 0) {
        ::close(in_);  // end of input stops the simulator
        in_ = -1;
    }
    int status = 0;
    // Waits up to about 5 seconds, 500 rounds of 10 ms, before force is used; pid_ stays positive
    // when the rounds run out.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        ::poll(nullptr, 0, 10);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Closed after the process has ended, because writing its last output into a pipe without a
    // reader would raise SIGPIPE.
    if (out_ >= 0) {
        ::close(out_);
        out_ = -1;
    }
    return status;
}

std::string SimProcess::readLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched before reading, since one read can bring several lines: "a\nok\n"
        // serves two calls.
        const auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        // The remaining time is computed anew in each round, so output arriving in pieces does not
        // extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return "error test timeout waiting for the simulator";
        }
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        // Zero means that the other end is closed. An unfinished line left in the buffer is not
        // returned.
        if (n <= 0) {
            return "error the simulator closed its output";
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::vector<std::string> SimProcess::command(const std::string& line, int timeoutMs) {
    return commandsAtOnce({line}, timeoutMs).front();
}

std::vector<std::vector<std::string>> SimProcess::commandsAtOnce(
    const std::vector<std::string>& lines, int timeoutMs) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        // One error reply per command keeps the result as long as the input, so callers can index
        // it.
        return std::vector<std::vector<std::string>>(lines.size(),
                                                     {"error cannot write to the simulator"});
    }
    std::vector<std::vector<std::string>> replies(lines.size());
    for (auto& reply : replies) {
        for (;;) {
            // The timeout counts for one line, not for the whole reply. Failures come back as
            // "error ..." and so end the loop.
            reply.push_back(readLine(timeoutMs));
            const std::string& last = reply.back();
            if (last.rfind("ok", 0) == 0 || last.rfind("error", 0) == 0) {
                break;
            }
        }
    }
    return replies;
}

std::string SimProcess::ok(const std::string& line, int timeoutMs) {
    const auto lines = command(line, timeoutMs);
    if (lines.back().rfind("ok", 0) != 0) {
        std::string all;
        for (const auto& l : lines) {
            all += l + "\n";
        }
        throw std::runtime_error("\"" + line + "\" failed: " + all);
    }
    // A longer reply yields its last two lines: "a", "b", "ok" gives "b\nok".
    return lines.size() > 1 ? lines[lines.size() - 2] + "\n" + lines.back() : lines.back();
}

void SimProcess::writeFile(const std::string& name, const std::string& bytes) const {
    writeFileAt(folder_ + "/" + name, bytes);
}

std::string SimProcess::readFile(const std::string& name) const {
    // A missing file reads as an empty string, without an error.
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace isdnsim::test
