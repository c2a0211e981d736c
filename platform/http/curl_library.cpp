#include "platform/http/curl_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "platform/http/curl_entries.h"

namespace korvane::platform {

namespace {

struct CurlLibrary {
    CurlEntries entries;
    bool available = false;
    std::string problem;
};

template <typename Function>
bool bind(void* module, const char* name, Function& slot, std::string& missing) {
    slot = reinterpret_cast<Function>(dlsym(module, name));
    if (slot == nullptr) {
        missing += missing.empty() ? name : std::string(", ") + name;
    }
    return slot != nullptr;
}

CurlLibrary load() {
    CurlLibrary library;
    const std::string file = curlLibraryFileName();
    dlerror();
    // Never closed: libcurl's global state lives until the process ends.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        library.problem = "the HTTP library \"" + file + "\" cannot be loaded (" +
                          (why != nullptr ? why : "unknown loader error") +
                          "); install libcurl4 to fetch documents";
        return library;
    }
    CurlEntries& e = library.entries;
    std::string missing;
    CURLcode (*globalInit)(long) = nullptr;
    bind(module, "curl_global_init", globalInit, missing);
    bind(module, "curl_easy_init", e.easyInit, missing);
    bind(module, "curl_easy_cleanup", e.easyCleanup, missing);
    bind(module, "curl_easy_setopt", e.easySetopt, missing);
    bind(module, "curl_easy_perform", e.easyPerform, missing);
    bind(module, "curl_easy_getinfo", e.easyGetinfo, missing);
    bind(module, "curl_easy_strerror", e.easyStrerror, missing);
    bind(module, "curl_slist_append", e.slistAppend, missing);
    bind(module, "curl_slist_free_all", e.slistFreeAll, missing);
    if (!missing.empty()) {
        library.problem = "the HTTP library \"" + file + "\" lacks " + missing +
                          "; install libcurl4 (7.55 or later)";
        return library;
    }
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        library.problem = "the HTTP library \"" + file + "\" could not set itself up";
        return library;
    }
    library.available = true;
    return library;
}

const CurlLibrary& library() {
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
