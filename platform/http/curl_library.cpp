/*
 * Loads libcurl at run time, looks up the functions the requests call and keeps the outcome for
 * the whole process. The first question about availability, the problem or the entries runs load;
 * later ones read the same stored result, be it success or failure. A failed load is therefore not
 * tried again, and changing KORVANE_CURL_LIBRARY afterwards does not alter it. Requests get either
 * the complete table of entries or nullptr.
 */
#include "platform/http/curl_library.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/shared_library.h"
#include "platform/http/curl_entries.h"

namespace korvane::platform {

namespace {

struct CurlLibrary {
    CurlEntries entries;
    // Set as the last step of load; while it is false, entries may be empty or only partly filled
    // and must not be handed out.
    bool available = false;
    std::string problem;
};

CurlLibrary load() {
    CurlLibrary library;
    const std::string file = curlLibraryFileName();
    platform::SharedLibrary module;
    std::string why;
    if (!module.open(file, why)) {
        library.problem = "the HTTP library \"" + file + "\" cannot be loaded (" + why +
                          "); install libcurl4 to fetch documents";
        return library;
    }
    CurlEntries& e = library.entries;
    std::string missing;
    CURLcode (*globalInit)(long) = nullptr;
    module.bind("curl_global_init", globalInit, missing);
    module.bind("curl_easy_init", e.easyInit, missing);
    module.bind("curl_easy_cleanup", e.easyCleanup, missing);
    module.bind("curl_easy_setopt", e.easySetopt, missing);
    module.bind("curl_easy_perform", e.easyPerform, missing);
    module.bind("curl_easy_getinfo", e.easyGetinfo, missing);
    module.bind("curl_easy_strerror", e.easyStrerror, missing);
    module.bind("curl_slist_append", e.slistAppend, missing);
    module.bind("curl_slist_free_all", e.slistFreeAll, missing);
    if (!missing.empty()) {
        library.problem = "the HTTP library \"" + file + "\" lacks " + missing +
                          "; install libcurl4 (7.55 or later)";
        return library;
    }
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        library.problem = "the HTTP library \"" + file + "\" could not set itself up";
        return library;
    }
    // Never closed: libcurl's global state lives until the process ends.
    module.keepLoaded();
    library.available = true;
    return library;
}

const CurlLibrary& library() {
    // A function-local static is initialised once even when several threads ask together: the
    // others wait until load has finished.
    static const CurlLibrary loaded = load();
    return loaded;
}

}  // namespace

std::string curlLibraryFileName() {
    const char* file = std::getenv("KORVANE_CURL_LIBRARY");
    return (file != nullptr && *file != '\0') ? file : "libcurl.so.4";
}

bool curlLibraryAvailable() {
    return library().available;
}

std::string curlLibraryProblem() {
    return library().problem;
}

const CurlEntries* curlEntries() {
    return library().available ? &library().entries : nullptr;
}

}  // namespace korvane::platform
