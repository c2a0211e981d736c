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

}  // namespace korvane::testing
