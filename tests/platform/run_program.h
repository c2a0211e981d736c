#pragma once
// Runs a program directly (no shell) with extra environment entries and waits for it; its
// standard output and error go to files. For tests of command-line tools and of outside
// programs we check against.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_environment.h"

namespace korvane::testing {

// Exit status of the program, -1 when it could not be started or did not exit normally.
// `extraEnv` entries ("NAME=value") take the place of the inherited ones of their names;
// names in `dropEnv` are not passed on.
inline int runProgram(std::vector<std::string> args, const std::vector<std::string>& extraEnv,
                      const std::filesystem::path& out, const std::filesystem::path& err,
                      const std::vector<std::string>& dropEnv = {}) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = childEnvironment(extraEnv, dropEnv);
    std::vector<char*> env = environmentPointers(envText);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err == out) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
        ::waitpid(pid, &status, 0);
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

}  // namespace korvane::testing
