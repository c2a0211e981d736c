#include "controls/viewer_launch.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <utility>

#include "platform/base/inherited_descriptors.h"

namespace korvane {
namespace {

std::atomic<int> watched{0};

int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Whether this thread can watch a child: Qt's loop runs on it and the kernel gives process
// descriptors (asked once, with this process's own).
bool canWatch() {
    static const bool descriptors = [] {
        const int fd = openProcessDescriptor(::getpid());
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }();
    const QCoreApplication* application = QCoreApplication::instance();
    return descriptors && application != nullptr &&
           QThread::currentThread() == application->thread();
}

std::vector<char*> argumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

// In the child: every signal unblocked (the telephone blocks the ones it reads through a
// descriptor, and a blocked mask would pass into the browser), a session of its own, then
// the program. An exec that fails writes its errno into `report`.
[[noreturn]] void execute(char* const* args, int report) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    // What the program prints is no message of the telephone's, and it reads nothing of the
    // telephone's input. It keeps no other descriptor of the telephone's: a browser left open
    // would keep the connection to the CAPI server, and with it the telephone's calls, after
    // the telephone ended.
    platform::standardDescriptorsToNull();
    platform::closeDescriptorsAboveStandard(report);
    ::execvp(args[0], args);
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The errno an exec wrote into the pipe, 0 when it closed on a successful exec.
int readExecError(int report) {
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(report, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == sizeof error ? error : 0;
}

void reap(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// Forks a child that runs `body` with the write end of a close-on-exec pipe, into which an
// exec that fails writes its errno. The child's id (-1 when none was made) and that errno, 0
// once every exec in the child worked.
std::pair<pid_t, int> forkReporting(const std::function<void(int report)>& body) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return {-1, errno};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return {-1, error};
    }
    if (child == 0) {
        ::close(report[0]);
        body(report[1]);
        ::_exit(127);
    }
    ::close(report[1]);
    const int error = readExecError(report[0]);
    ::close(report[0]);
    return {child, error};
}

// A grandchild that the system adopts: nothing of it is left to this process.
int launchDetached(char* const* args) {
    const auto [child, error] = forkReporting([args](int report) {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            execute(args, report);
        }
        if (grandchild < 0) {
            const int failure = errno;
            (void)!::write(report, &failure, sizeof failure);
        }
        ::_exit(0);
    });
    if (child > 0) {
        int status = 0;
        reap(child, &status);
    }
    return error;
}

// Reaps the child once its process descriptor says it has ended.
void watch(pid_t pid, int descriptor, const std::string& program, TViewerFailed failed,
           TViewerSucceeded succeeded) {
    auto* notifier =
        new QSocketNotifier(descriptor, QSocketNotifier::Read, QCoreApplication::instance());
    ++watched;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, pid, descriptor, program, failed = std::move(failed),
                      succeeded = std::move(succeeded)] {
                         int status = 0;
                         pid_t ended = 0;
                         while ((ended = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
                         }
                         if (ended == 0) {
                             return;  // still running
                         }
                         notifier->setEnabled(false);
                         notifier->deleteLater();
                         ::close(descriptor);
                         --watched;
                         int exitStatus = 0;
                         if (ended == pid && WIFEXITED(status)) {
                             exitStatus = WEXITSTATUS(status);
                         } else if (ended == pid && WIFSIGNALED(status)) {
                             exitStatus = 128 + WTERMSIG(status);
                         }
                         if (exitStatus != 0 && failed) {
                             failed(program, exitStatus);
                         } else if (exitStatus == 0 && succeeded) {
                             succeeded();
                         }
                     });
}

}  // namespace

int LaunchViewer(const std::vector<std::string>& argv, TViewerFailed failed,
                 TViewerSucceeded succeeded) {
    if (argv.empty() || argv.front().empty()) {
        return EINVAL;
    }
    std::vector<char*> args = argumentVector(argv);
    if (!canWatch()) {
        const int error = launchDetached(args.data());
        if (error == 0 && succeeded) {
            succeeded();  // its end is the system's: the start is all that is known
        }
        return error;
    }
    const auto [child, error] =
        forkReporting([&args](int report) { execute(args.data(), report); });
    if (child < 0) {
        return error;
    }
    if (error != 0) {
        int status = 0;
        reap(child, &status);
        return error;
    }
    const int descriptor = openProcessDescriptor(child);
    if (descriptor < 0) {
        // Only when this process has run out of descriptors: the child then stays unreaped
        // until the telephone ends, which is all it costs.
        if (succeeded) {
            succeeded();
        }
        return 0;
    }
    watch(child, descriptor, argv.front(), std::move(failed), std::move(succeeded));
    return 0;
}

int WatchedViewers() {
    return watched.load();
}

}  // namespace korvane
