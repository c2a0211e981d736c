// Semaphore files as the C library's sem_open makes them (a shared mapping of a file of one
// sem_t), made in a test folder, and one left taken by a killed process.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace korvane::testing {

// A shared semaphore in `path` with `value`.
inline void makeSemaphoreFile(const std::string& path, unsigned value) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, sizeof(sem_t)), 0);
    void* memory = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(memory, MAP_FAILED);
    ASSERT_EQ(::sem_init(static_cast<sem_t*>(memory), 1, value), 0);
    ::munmap(memory, sizeof(sem_t));
    ::close(fd);
}

inline int semaphoreFileValue(const std::string& path) {
    int value = -1;
    const int fd = ::open(path.c_str(), O_RDWR);
    void* memory = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory != MAP_FAILED) {
        ::sem_getvalue(static_cast<sem_t*>(memory), &value);
        ::munmap(memory, sizeof(sem_t));
    }
    ::close(fd);
    return value;
}

// A child process takes the semaphore in `path` and is killed while it holds it.
inline void takeSemaphoreAndDie(const std::string& path) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        void* memory = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::sem_wait(static_cast<sem_t*>(memory));
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// A living process that maps the file `path` until the object goes, as every program that has
// the CAPI library loaded maps the library's shared memory: while it lives, nobody can say
// that a taken lock has no holder.
class ProcessMappingFile {
  public:
    explicit ProcessMappingFile(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR);
            void* memory = fd >= 0 ? ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
            const char answer = memory != MAP_FAILED ? 'y' : 'n';
            [[maybe_unused]] const auto written = ::write(ready[1], &answer, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char answer = 'n';
        mapped_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~ProcessMappingFile() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    ProcessMappingFile(const ProcessMappingFile&) = delete;
    ProcessMappingFile& operator=(const ProcessMappingFile&) = delete;
    bool mapped() const { return mapped_; }
    pid_t pid() const { return child_; }

  private:
    pid_t child_ = -1;
    bool mapped_ = false;
};

}  // namespace korvane::testing
