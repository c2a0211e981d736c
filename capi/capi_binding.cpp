#include "capi/capi_binding.h"

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <climits>
#include <cstdlib>

namespace korvane {

namespace {

constexpr std::array<const char*, kCapiEntryCount> kEntryNames = {
    "capi20_register",    "capi20_release",           "capi20_put_message",
    "capi20_get_message", "capi20_waitformessage",    "capi20_get_manufacturer",
    "capi20_get_version", "capi20_get_serial_number", "capi20_get_profile",
    "capi20_isinstalled",
};

template <typename Function>
void bind(void* module, CapiEntry entry, Function& slot, std::uint32_t& mask) {
    void* address = dlsym(module, kEntryNames[static_cast<std::size_t>(entry)]);
    slot = reinterpret_cast<Function>(address);
    if (address != nullptr) {
        mask |= 1u << static_cast<int>(entry);
    }
}

// The Linux CAPI library prints its own debug lines on standard error from its first call
// on; they stay off unless $KORVANE_CAPI_LIBRARY_DEBUG asks for them (a tool's --verbose).
void quietLibraryDebugOutput(void* module) {
    const char* keep = std::getenv("KORVANE_CAPI_LIBRARY_DEBUG");
    if (keep != nullptr && *keep != '\0' && *keep != '0') {
        return;
    }
    using SetTraceLevel = void (*)(int);
    if (auto set = reinterpret_cast<SetTraceLevel>(dlsym(module, "capi20ext_set_tracelevel"))) {
        set(0);
    }
}

}  // namespace

std::string capiLibraryFileName() {
    const char* file = std::getenv("KORVANE_CAPI_LIBRARY");
    return (file != nullptr && *file != '\0') ? file : "libcapi20.so.3";
}

const char* capiEntryName(CapiEntry entry) {
    return kEntryNames[static_cast<std::size_t>(entry)];
}

bool CapiBinding::LoadCapiFunctions(const std::string& file) {
    if (module_ != nullptr) {
        return true;
    }
    lastLoadError_.clear();
    dlerror();
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        lastLoadError_ = why != nullptr ? why : "unknown loader error";
        return false;
    }
    quietLibraryDebugOutput(module);
    foundMask_ = 0;
    bind(module, CapiEntry::Register, functions_.Register, foundMask_);
    bind(module, CapiEntry::Release, functions_.Release, foundMask_);
    bind(module, CapiEntry::PutMessage, functions_.PutMessage, foundMask_);
    bind(module, CapiEntry::GetMessage, functions_.GetMessage, foundMask_);
    bind(module, CapiEntry::WaitForSignal, functions_.WaitForSignal, foundMask_);
    bind(module, CapiEntry::GetManufacturer, functions_.GetManufacturer, foundMask_);
    bind(module, CapiEntry::GetVersion, functions_.GetVersion, foundMask_);
    bind(module, CapiEntry::GetSerialNumber, functions_.GetSerialNumber, foundMask_);
    bind(module, CapiEntry::GetProfile, functions_.GetProfile, foundMask_);
    bind(module, CapiEntry::Installed, functions_.Installed, foundMask_);
    module_ = module;
    return true;
}

int CapiBinding::UnloadCapiFunctions() {
    if (module_ == nullptr) {
        return 0;
    }
    if (dlclose(module_) != 0) {
        return -1;
    }
    module_ = nullptr;
    functions_ = CapiFunctions{};
    foundMask_ = 0;
    return 0;
}

std::string CapiBinding::FilePath() const {
    if (module_ == nullptr) {
        return {};
    }
    link_map* map = nullptr;
    if (dlinfo(module_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return {};
    }
    char resolved[PATH_MAX];
    if (realpath(map->l_name, resolved) != nullptr) {
        return resolved;
    }
    return map->l_name;
}

}  // namespace korvane
