// The binding of the CAPI 2.0 library: the Linux CAPI library (libcapi20.so.3) loaded at
// run time and bound by entry name, so that the program starts and explains itself on a
// machine without it.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capi/shared_lock/capi_shared_lock.h"
#include "platform/base/shared_library.h"

namespace korvane {

// The entries in the order of the found mask (bit 0 = Register ... bit 9 = Installed).
enum class CapiEntry : int {
    Register,
    Release,
    PutMessage,
    GetMessage,
    WaitForSignal,
    GetManufacturer,
    GetVersion,
    GetSerialNumber,
    GetProfile,
    Installed,
};
inline constexpr int kCapiEntryCount = 10;

// Entries without which no call can be made: register, release, put, get, wait, profile
// and installed. Manufacturer, version and serial number are optional.
inline constexpr std::uint32_t kCapiRequiredEntries = 0x31F;

// The library file: $KORVANE_CAPI_LIBRARY when set, else "libcapi20.so.3".
std::string capiLibraryFileName();

// The entry points with the Linux CAPI library's argument lists.
struct CapiFunctions {
    unsigned (*Register)(unsigned maxLogicalConnection, unsigned maxBDataBlocks,
                         unsigned maxBDataLen, unsigned* applId) = nullptr;
    unsigned (*Release)(unsigned applId) = nullptr;
    unsigned (*PutMessage)(unsigned applId, unsigned char* message) = nullptr;
    unsigned (*GetMessage)(unsigned applId, unsigned char** message) = nullptr;
    unsigned (*WaitForSignal)(unsigned applId, struct timeval* timeout) = nullptr;
    unsigned char* (*GetManufacturer)(unsigned controller, unsigned char* buffer) = nullptr;
    unsigned char* (*GetVersion)(unsigned controller, unsigned char* buffer) = nullptr;
    unsigned char* (*GetSerialNumber)(unsigned controller, unsigned char* buffer) = nullptr;
    unsigned (*GetProfile)(unsigned controller, unsigned char* buffer) = nullptr;
    unsigned (*Installed)() = nullptr;
    // Not among the entries of the found mask: the descriptor of a registered application,
    // readable while a message waits for it (capi20_fileno); null where the library has none.
    int (*Fileno)(unsigned applId) = nullptr;
    // Not among them either: where the library's configuration sends it (capi20ext_get_*),
    // known once CAPI_INSTALLED has read it: the module ("rcapi" for a remote CAPI, "" for
    // the local driver), and a remote CAPI's host and port.
    char* (*Driver)() = nullptr;
    char* (*Host)() = nullptr;
    int (*Port)() = nullptr;
};

// The library names of the entries, in found-mask order.
const char* capiEntryName(CapiEntry entry);

// `CapiBinding`: the entry table, the found mask, the last load error and the module.
class CapiBinding {
  public:
    CapiBinding() = default;
    ~CapiBinding() { UnloadCapiFunctions(); }
    CapiBinding(const CapiBinding&) = delete;
    CapiBinding& operator=(const CapiBinding&) = delete;

    // Loads `file` and looks every entry up; true when the library was loaded (whether or
    // not every entry was found). An already loaded binding stays as it is. The Linux CAPI
    // library's lock is tried first: when it stays taken, nothing is loaded and the load
    // error says which file and how to recover.
    bool LoadCapiFunctions(const std::string& file);
    // Unloads the library and clears the table. Returns 0, or the loader's failure.
    int UnloadCapiFunctions();

    bool Loaded() const { return module_.loaded(); }
    const CapiFunctions& Functions() const { return functions_; }
    std::uint32_t FoundMask() const { return foundMask_; }
    bool Has(CapiEntry entry) const { return (foundMask_ >> static_cast<int>(entry)) & 1u; }
    // What the loader said when loading failed ("" after a successful load).
    const std::string& LastLoadError() const { return lastLoadError_; }
    // Why the library was not loaded when its lock stayed taken, or why a call that takes
    // the lock was not made, for a text in the program's language; nothing otherwise.
    const std::optional<CapiSharedLockProblem>& LockProblem() const { return lockProblem_; }
    // Tries the library's lock before a call that takes it (registering, releasing,
    // unloading, which runs the library's exit code): a lock left by a program that ended is
    // given back, and one that stays taken for `limit` (half a second once it was found
    // stuck) becomes the LockProblem. False then: the call would wait for ever.
    bool LockAnswers(std::chrono::milliseconds limit = kCapiSharedLockWait);
    // The locks given back (files) since the last call, for a text that says so.
    std::vector<std::string> TakeGivenBackLocks();
    // The full path of the loaded library; "" when not loaded.
    std::string FilePath() const;
    // The remote CAPI that the library's configuration names, as "host:port"; "" for the
    // local driver or before CAPI_INSTALLED has read the configuration.
    std::string RemoteServer() const;

  private:
    platform::SharedLibrary module_;
    CapiFunctions functions_;
    std::uint32_t foundMask_ = 0;
    std::string lastLoadError_;
    std::optional<CapiSharedLockProblem> lockProblem_;
    std::vector<std::string> givenBack_;
};

}  // namespace korvane
