/*
 * Each object holds one dlopen handle, and null means that it holds none. A move hands the handle
 * on and leaves the source null, so the two do not both close it. Opening and move assignment
 * first close what was held.
 */
#include "platform/base/shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace korvane::platform {

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedLibrary::~SharedLibrary() {
    close();
}

bool SharedLibrary::open(const std::string& file, std::string& error) {
    close();
    error.clear();
    dlerror();  // a stale reason must not be taken for this load's
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        // dlerror may return null, from which no string can be built, so a text naming the file
        // stands in.
        error = why != nullptr ? why : "\"" + file + "\" could not be loaded";
        return false;
    }
    return true;
}

bool SharedLibrary::close() {
    if (handle_ == nullptr) {
        return true;
    }
    // On a refusal the handle is kept, so loaded() stays true and close can be tried again.
    if (dlclose(handle_) != 0) {
        return false;
    }
    handle_ = nullptr;
    return true;
}

bool SharedLibrary::alreadyLoaded(const std::string& file) {
    // RTLD_NOLOAD loads nothing: it yields a handle only when the library is already in the
    // process.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) {
        dlerror();  // not loaded: no reason to keep
        return false;
    }
    dlclose(handle);  // only the count that the look added
    return true;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

std::string SharedLibrary::path() const {
    link_map* map = nullptr;
    if (handle_ == nullptr || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr) {
        return {};
    }
    return map->l_name;
}

}  // namespace korvane::platform
