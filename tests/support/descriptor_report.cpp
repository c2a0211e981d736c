// A stand-in for a program the telephone starts (a browser, a player, the telephone started by
// the telephony provider): it writes the descriptors it was started with into the file its
// first argument names, one line each, the number and what it leads to ("0 /dev/null",
// "3 socket:[81723]"), after a first line "pid N" with its process id. The file appears whole
// (written beside it, then renamed). With a second argument "stay" it then stays until it is
// killed, as a browser left open does.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: descriptor_report FILE [stay]\n");
        return 2;
    }
    std::vector<std::string> lines;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(folder);
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || std::atoi(name.c_str()) == own) {
                continue;
            }
            char target[4096] = {};
            const std::string link = "/proc/self/fd/" + name;
            const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
            lines.push_back(name + " " + (length > 0 ? std::string(target, length) : "?"));
        }
        ::closedir(folder);
    }
    const std::string file = argv[1];
    const std::string part = file + ".part";
    if (FILE* out = std::fopen(part.c_str(), "we")) {
        std::fprintf(out, "pid %d\n", static_cast<int>(::getpid()));
        for (const std::string& line : lines) {
            std::fprintf(out, "%s\n", line.c_str());
        }
        std::fclose(out);
        std::rename(part.c_str(), file.c_str());
    }
    if (argc > 2 && std::string(argv[2]) == "stay") {
        for (;;) {
            ::pause();
        }
    }
    return 0;
}
