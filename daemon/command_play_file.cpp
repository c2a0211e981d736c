/*
 * Decides whether a named sound file may be played into a call and returns either its resolved
 * path or a message that says why not. ResolveCommandPlayFile resolves the two allowed folders and
 * lets problemOf find the file and test its kind, place and readability, in that order; the first
 * test that fails gives the wording. An empty problem text stands for success throughout.
 */
#include "daemon/command_play_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/user_error.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A folder as the system names it, links resolved; empty when there is none.
fs::path realFolder(const std::string& folder) {
    // An empty name skips canonical and leaves `ec` clear, so it gives an empty path just as a
    // failed lookup does.
    std::error_code ec;
    fs::path real = folder.empty() ? fs::path() : fs::canonical(folder, ec);
    return ec ? fs::path() : real;
}

bool liesBelow(const fs::path& file, const fs::path& folder) {
    // An empty folder has no components and would match the start of any path, so it has to be
    // ruled out first.
    if (folder.empty()) {
        return false;
    }
    // Compares whole components, not characters: "/a/msg" does not hold "/a/msg2/x.wav". The file
    // must also have a component left over, so the folder itself does not lie below itself. Both
    // paths must be resolved already, since ".." would be compared as a plain name.
    const auto [inFolder, inFile] =
        std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return inFolder == folder.end() && inFile != file.end();
}

// What stands at a path instead of a file, as the message words it (Windows-1252).
std::string kindText(mode_t mode, bool english) {
    if (S_ISDIR(mode)) {
        return english ? "a folder" : "ein Ordner";
    }
    if (S_ISFIFO(mode)) {
        return english ? "a FIFO (named pipe)" : "eine FIFO (benannte Pipe)";
    }
    if (S_ISCHR(mode)) {
        return english ? "a character device" : "ein zeichenorientiertes Ger\xE4t";
    }
    if (S_ISBLK(mode)) {
        return english ? "a block device" : "ein blockorientiertes Ger\xE4t";
    }
    if (S_ISSOCK(mode)) {
        return english ? "a socket" : "ein Socket";
    }
    return english ? "no regular file" : "keine gew\xF6hnliche Datei";
}

// What is wrong with `name` (empty when nothing is); `path` gets the file to play.
std::string problemOf(const std::string& name, const fs::path& messages, const fs::path& program,
                      bool english, const ResModule& language, std::string& path) {
    std::vector<fs::path> candidates;
    if (fs::path(name).is_absolute()) {
        candidates.emplace_back(name);
    } else {
        // Never below the current folder: a folder that does not exist holds nothing.
        for (const fs::path& folder : {messages, program}) {
            if (!folder.empty()) {
                candidates.push_back(folder / name);
            }
        }
    }
    struct stat info {};
    // The search stops at the first path that exists, so `info` describes that one when it ends.
    // The message folder comes before the program folder, and a match there is final even if a
    // later test refuses it.
    const auto found = std::find_if(candidates.begin(), candidates.end(), [&](const fs::path& p) {
        return ::stat(p.c_str(), &info) == 0;
    });
    if (found == candidates.end()) {
        if (fs::path(name).is_absolute()) {
            return english ? "it does not exist" : "sie existiert nicht";
        }
        return english ? "neither folder holds it" : "keiner der Ordner enth\xE4lt sie";
    }
    // The kind comes from stat, without opening anything; opening a FIFO could wait for a writer.
    if (!S_ISREG(info.st_mode)) {
        return (english ? "it is " : "sie ist ") + kindText(info.st_mode, english) +
               (english ? ", not a sound file" : ", keine Tondatei");
    }
    std::error_code ec;
    // Links and ".." are resolved before the place is tested, so a name such as "../x.wav" or a
    // link is judged by where it leads.
    const fs::path real = fs::canonical(*found, ec);
    if (ec || (!liesBelow(real, messages) && !liesBelow(real, program))) {
        // The resolved path is added just where it tells the user something new, that is, when it
        // differs from the path that was tried.
        const std::string where = real.empty() || real == *found
                                      ? std::string()
                                      : " (\"" + PathForText(real.string()) + "\")";
        return english ? "it lies outside the folders it may be played from" + where
                       : "sie liegt au\xDF"
                         "erhalb der Ordner, aus denen gespielt wird" +
                             where;
    }
    if (::access(real.c_str(), R_OK) != 0) {
        return (english ? "it cannot be read (" : "sie kann nicht gelesen werden (") +
               SystemErrorText(language, errno) + ")";
    }
    // Set after the last test, and to the resolved path, so what is played is the file that was
    // tested.
    path = real.string();
    return {};
}

}  // namespace

TCommandPlayFile ResolveCommandPlayFile(const std::string& name, const std::string& messageDir,
                                        const std::string& programDir, bool english,
                                        const ResModule& language) {
    TCommandPlayFile result;
    const std::string problem = problemOf(name, realFolder(messageDir), realFolder(programDir),
                                          english, language, result.path);
    // `refusal` is still empty here, which is how the caller knows that `path` can be used; in the
    // other case `path` is empty and `refusal` is filled.
    if (problem.empty()) {
        return result;
    }
    result.path.clear();
    // The folders are the file system's names; the message is text.
    const std::string messages = PathForText(messageDir);
    const std::string program = PathForText(programDir);
    // The message names both folders as they were configured, not as resolved, and ends by saying
    // that the number was not dialled, so the caller must not dial after a refusal.
    result.refusal =
        english
            ? "The file \"" + name + "\" is not played into the call: " + problem +
                  ". The telephone plays only files of the message folder \"" + messages +
                  "\" and of the program folder \"" + program + "\"; the number was not dialled."
            : "Die Datei \"" + name + "\" wird nicht in den Anruf gespielt: " + problem +
                  ". Das Telefon spielt nur Dateien aus dem Nachrichtenordner \"" + messages +
                  "\" und aus dem Programmordner \"" + program +
                  "\"; die Nummer wurde nicht gew\xE4hlt.";
    return result;
}

}  // namespace korvane
