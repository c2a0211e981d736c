/*
 * Turns a configured command line into a running program that is no child of the caller.
 * SplitCommandLine makes the words, and StartDetached has FindProgram resolve the first of them to
 * a path, then forks twice and waits only for the short-lived first child. Errors known before the
 * second fork come back as text; the exit code of the first child tells whether that fork worked.
 */
#include "tsp/client_start.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/base/inherited_descriptors.h"

namespace korvane::tsp {

// A quote only toggles grouping, so it may stand inside a word: a"b c"d gives ab cd. A backslash
// is an ordinary character, and an unclosed quote groups up to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            // Set at the quote itself, so that "" yields an empty word instead of vanishing.
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

std::string FindProgram(const std::string& program) {
    if (program.empty()) {
        return {};
    }
    if (program.find('/') != std::string::npos) {
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    }
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The comparison includes the end because a trailing colon leaves one more, empty entry: for
    // "/bin:" the second round starts at 5, the size, and tries the current directory.
    while (start <= folders.size()) {
        const auto colon = folders.find(':', start);
        const auto folder =
            folders.substr(start, colon == std::string::npos ? colon : colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return {};
}

bool StartDetached(const std::vector<std::string>& argv, std::string& error) {
    if (argv.empty()) {
        error = "the command line is empty";
        return false;
    }
    // The search allocates memory and reads the environment, so it has to come before the fork.
    const std::string program = FindProgram(argv[0]);
    if (program.empty()) {
        error = "\"" + argv[0] + "\" is no program that can be run (check TSPClientApp)";
        return false;
    }
    // Everything the children need is made before the fork: after it only async-signal-safe
    // calls are made.
    std::vector<char*> args;
    // The pointers borrow from `argv`, which must stay unchanged until the fork; the children then
    // use their own copy. The program sees argv[0] as it was written, not the path that was found.
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const pid_t intermediate = ::fork();
    if (intermediate < 0) {
        error = std::string("no process could be made: ") + std::strerror(errno);
        return false;
    }
    if (intermediate == 0) {
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            // The program gets nothing of the process that loaded the provider: no signal
            // blocked, /dev/null for its standard descriptors (the host's output would stay
            // open for as long as the program runs) and no other descriptor.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            platform::standardDescriptorsToNull();
            platform::closeDescriptorsAboveStandard();
            ::execve(program.c_str(), args.data(), environ);
            ::_exit(127);
        }
        ::_exit(child < 0 ? 1 : 0);
    }
    int status = 0;
    // A signal in the host may interrupt the wait, which is then repeated so that the child is
    // still reaped.
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit code 1 means that the second fork failed. A failing execve ends the grandchild with
    // 127, which is not seen here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the program could not be started";
        return false;
    }
    return true;
}

}  // namespace korvane::tsp
