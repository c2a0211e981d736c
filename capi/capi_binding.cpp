#include "capi/capi_binding.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <utility>

#include "capi/shared_lock/capi_exit_guard.h"

namespace korvane {

namespace {

constexpr std::array<const char*, kCapiEntryCount> kEntryNames = {
    "capi20_register",    "capi20_release",           "capi20_put_message",
    "capi20_get_message", "capi20_waitformessage",    "capi20_get_manufacturer",
    "capi20_get_version", "capi20_get_serial_number", "capi20_get_profile",
    "capi20_isinstalled",
};

template <typename Function>
void bind(const platform::SharedLibrary& module, CapiEntry entry, Function& slot,
          std::uint32_t& mask) {
    std::string missing;  // a missing entry only clears its bit
    if (module.bind(kEntryNames[static_cast<std::size_t>(entry)], slot, missing)) {
        mask |= 1u << static_cast<int>(entry);
    }
}

// The Linux CAPI library prints its own debug lines on standard error from its first call
// on; they stay off unless $KORVANE_CAPI_LIBRARY_DEBUG asks for them (a tool's --verbose).
void quietLibraryDebugOutput(const platform::SharedLibrary& module) {
    const char* keep = std::getenv("KORVANE_CAPI_LIBRARY_DEBUG");
    if (keep != nullptr && *keep != '\0' && *keep != '0') {
        return;
    }
    using SetTraceLevel = void (*)(int);
    if (auto set = reinterpret_cast<SetTraceLevel>(module.symbol("capi20ext_set_tracelevel"))) {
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
    if (module_.loaded()) {
        return true;
    }
    // The Linux CAPI library takes its machine-wide lock as it is loaded; a lock left taken
    // by a killed program would hang this one for good, so it is tried first, with a limit.
    lockProblem_.reset();
    if (!platform::SharedLibrary::alreadyLoaded(file)) {
        lockProblem_ = findCapiSharedLockProblem(kCapiSharedLockWait, platform::kSharedMemoryFolder,
                                                 &givenBack_);
        if (lockProblem_) {
            lastLoadError_ = lockProblem_->text(true);
            return false;
        }
    }
    platform::SharedLibrary module;
    if (!module.open(file, lastLoadError_)) {
        return false;
    }
    // Its exit code takes the lock too: the guard keeps a stuck lock from holding up the end.
    installCapiExitGuard();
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
    std::string missing;  // without it the messages are fetched by a receive thread
    module.bind("capi20_fileno", functions_.Fileno, missing);
    module.bind("capi20ext_get_driver", functions_.Driver, missing);
    module.bind("capi20ext_get_host", functions_.Host, missing);
    module.bind("capi20ext_get_port", functions_.Port, missing);
    module_ = std::move(module);
    return true;
}

bool CapiBinding::LockAnswers(std::chrono::milliseconds limit) {
    if (lockProblem_) {
        limit = std::min(limit, std::chrono::milliseconds(500));
    }
    lockProblem_ = findCapiSharedLockProblem(limit, platform::kSharedMemoryFolder, &givenBack_);
    return !lockProblem_;
}

std::vector<std::string> CapiBinding::TakeGivenBackLocks() {
    return std::exchange(givenBack_, {});
}

int CapiBinding::UnloadCapiFunctions() {
    if (module_.loaded() && !LockAnswers()) {
        // Unloading runs the library's exit code, which would wait for the stuck lock for
        // good: the library stays, and the exit guard ends the program without that code.
        module_.keepLoaded();
    } else if (!module_.close()) {
        return -1;
    }
    functions_ = CapiFunctions{};
    foundMask_ = 0;
    return 0;
}

std::string CapiBinding::FilePath() const {
    const std::string path = module_.path();
    char resolved[PATH_MAX];
    if (!path.empty() && realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return path;
}

std::string CapiBinding::RemoteServer() const {
    if (functions_.Host == nullptr || functions_.Port == nullptr) {
        return {};
    }
    const char* host = functions_.Host();
    if (host == nullptr || *host == '\0') {
        return {};
    }
    // The library keeps the port as a 16-bit number and hands it out sign-extended (a
    // port above 32767 comes as a negative one); its remote module takes 0 as 2662.
    const unsigned port = static_cast<unsigned>(functions_.Port()) & 0xFFFFu;
    return std::string(host) + ":" + std::to_string(port == 0 ? 2662 : port);
}

}  // namespace korvane
