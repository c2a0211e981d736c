#include "platform/base/semaphore_probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/base/unique_fd.h"

namespace korvane::platform {
namespace {

// The semaphore lives in the file's shared mapping, exactly as sem_open maps it; mapping the
// file ourselves lets the probe name the folder and look at the file before touching it.
class MappedSemaphore {
  public:
    explicit MappedSemaphore(int fd) {
        void* address = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address != MAP_FAILED) {
            semaphore_ = static_cast<sem_t*>(address);
        }
    }
    ~MappedSemaphore() {
        if (semaphore_ != nullptr) {
            ::munmap(semaphore_, sizeof(sem_t));
        }
    }
    MappedSemaphore(const MappedSemaphore&) = delete;
    MappedSemaphore& operator=(const MappedSemaphore&) = delete;
    sem_t* get() const { return semaphore_; }

  private:
    sem_t* semaphore_ = nullptr;
};

// Takes the semaphore within `limit` (on the monotonic clock) and gives it back at once.
bool takeAndGiveBack(sem_t* semaphore, std::chrono::milliseconds limit) {
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto total = std::chrono::nanoseconds(limit).count() + deadline.tv_nsec;
    deadline.tv_sec += static_cast<time_t>(total / 1000000000);
    deadline.tv_nsec = static_cast<long>(total % 1000000000);
    for (;;) {
        if (::sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline) == 0) {
            ::sem_post(semaphore);
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// A refusal for want of memory or descriptors: it says nothing about the lock, and a lock
// that is well would be reported as broken, with the advice to remove it under the programs
// that use it.
bool isShortage(int error) {
    return error == ENOMEM || error == EMFILE || error == ENFILE || error == EAGAIN;
}

// The finding about the semaphore in `path`; one without a path when it answered.
SemaphoreProbeFinding probeOne(const std::string& path, std::chrono::milliseconds limit) {
    using Kind = SemaphoreProbeFinding::Kind;
    SemaphoreProbeFinding finding{Kind::CannotOpen, path, 0, 0, 0};
    const UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (!fd) {
        finding.error = errno;
        if (isShortage(finding.error)) {
            finding.path.clear();  // this process's want, not the lock's fault: nothing known
            return finding;
        }
        if (::lstat(path.c_str(), &info) == 0) {
            finding.owner = info.st_uid;
            finding.kind = S_ISREG(info.st_mode) ? Kind::CannotOpen : Kind::NotAFile;
        }
        return finding;
    }
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        finding.kind = Kind::NotAFile;
        return finding;
    }
    finding.owner = info.st_uid;
    // A shorter file would fault when its semaphore is touched.
    if (static_cast<std::size_t>(info.st_size) != sizeof(sem_t)) {
        finding.kind = Kind::WrongSize;
        finding.size = static_cast<long long>(info.st_size);
        return finding;
    }
    const MappedSemaphore semaphore(fd.get());
    if (semaphore.get() == nullptr) {
        finding.kind = Kind::CannotMap;
        finding.error = errno;
        if (isShortage(finding.error)) {
            finding.path.clear();
        }
        return finding;
    }
    if (takeAndGiveBack(semaphore.get(), limit)) {
        finding.path.clear();  // answered: no finding
        return finding;
    }
    finding.kind = Kind::Stuck;
    return finding;
}

// The semaphore of the regular file `path`, mapped; none when it is no such file.
struct OpenSemaphore {
    UniqueFd fd;
    std::unique_ptr<MappedSemaphore> mapping;
};

OpenSemaphore openSemaphore(const std::string& path) {
    OpenSemaphore open{UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)), nullptr};
    struct stat info {};
    if (!open.fd || ::fstat(open.fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) != sizeof(sem_t)) {
        return open;
    }
    open.mapping = std::make_unique<MappedSemaphore>(open.fd.get());
    if (open.mapping->get() == nullptr) {
        open.mapping.reset();
    }
    return open;
}

}  // namespace

int semaphoreValue(const std::string& path) {
    const OpenSemaphore semaphore = openSemaphore(path);
    int value = -1;
    if (!semaphore.mapping || ::sem_getvalue(semaphore.mapping->get(), &value) != 0) {
        return -1;
    }
    return value;
}

bool giveBackStaleSemaphore(const std::string& path, const std::function<bool()>& stale) {
    const OpenSemaphore semaphore = openSemaphore(path);
    if (!semaphore.mapping) {
        return false;
    }
    // Two programs that both found the lock stale must not both give it back: the second
    // looks again once the first is done, and finds it free.
    for (int tries = 0; ::flock(semaphore.fd.get(), LOCK_EX | LOCK_NB) != 0; ++tries) {
        if (errno != EWOULDBLOCK || tries >= 100) {
            return false;
        }
        ::usleep(10000);
    }
    int value = -1;
    const bool givenBack = ::sem_getvalue(semaphore.mapping->get(), &value) == 0 && value == 0 &&
                           stale() && ::sem_post(semaphore.mapping->get()) == 0;
    ::flock(semaphore.fd.get(), LOCK_UN);
    return givenBack;
}

std::vector<std::string> filesStartingWith(const std::string& folder,
                                           const std::string& namePrefix) {
    std::vector<std::string> files;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return files;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.compare(0, namePrefix.size(), namePrefix) == 0) {
            files.push_back(folder + "/" + name);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<SemaphoreProbeFinding> probeSemaphores(const std::string& folder,
                                                   const std::string& namePrefix,
                                                   std::chrono::milliseconds limit) {
    std::vector<SemaphoreProbeFinding> findings;
    for (const std::string& path : filesStartingWith(folder, "sem." + namePrefix)) {
        SemaphoreProbeFinding finding = probeOne(path, limit);
        if (!finding.path.empty()) {
            findings.push_back(std::move(finding));
        }
    }
    return findings;
}

std::string userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return "uid " + std::to_string(uid);
}

}  // namespace korvane::platform
