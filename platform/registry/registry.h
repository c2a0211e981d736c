#pragma once
// The settings store: a hierarchical typed registry that stands in for the Win32 registry.
//
// Each root (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...) is one file, by default
// "$XDG_CONFIG_HOME/Korvane 2/<ROOT NAME>.kvreg" (the folder can be moved with the
// environment variable KORVANE_REGISTRY_DIR). Every change is saved at once with an atomic
// replace under the file's exclusive lock, on top of the newest content of the file, so
// several processes may share a root without losing each other's settings. Every operation
// returns a Win32 result code (result_codes.h); kRegSuccess is 0.
//
// Usage, as with RegOpenKeyEx / RegQueryValueEx / RegSetValueEx:
//
//     Registry store;                                   // the standard files
//     RegKey key;
//     if (store.createKey(RegRoot::CurrentUser, "Software\\Firm\\App", key) == kRegSuccess)
//         key.setValue("Count", kRegDword, bytes);
//     std::uint32_t type = 0, size = 0;
//     key.queryValue("Count", type, {}, size);          // size first
//     std::vector<std::uint8_t> data(size);
//     key.queryValue("Count", type, data, size);        // then the data
//
// A Registry and its keys may be used from several threads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/result_codes.h"
#include "platform/registry/roots.h"

namespace korvane::platform {

class RootFile;

// The file of each root.
struct RegistryFiles {
    std::array<std::filesystem::path, kRegRootCount> paths;

    // "<folder>/HKEY_CLASSES_ROOT.kvreg", "<folder>/HKEY_CURRENT_USER.kvreg", ...
    static RegistryFiles inFolder(const std::filesystem::path& folder);
    // KORVANE_REGISTRY_DIR when set, else "$XDG_CONFIG_HOME/Korvane 2" (XDG_CONFIG_HOME
    // defaults to "$HOME/.config").
    static std::filesystem::path standardFolder();
    static RegistryFiles standard() { return inFolder(standardFolder()); }
};

enum class RegAccess {
    Read,  // KEY_READ: queries and enumeration
    All,   // KEY_ALL_ACCESS: also writes and deletes
};

// An open key. It names its root and path; the content is looked up in the file at each
// call, so a key deleted meanwhile (by this or another process) gives kRegKeyDeleted.
class RegKey {
  public:
    RegKey() = default;
    bool isOpen() const { return root_ != nullptr; }

    // RegQueryValueEx: with an empty buffer, sets `size` to the value's size (and `type`).
    // Otherwise copies the data when it fits and sets `size` to the bytes copied; a value
    // larger than the buffer gives kRegMoreData with `size` set to the size needed.
    RegResult queryValue(std::string_view name, std::uint32_t& type, std::span<std::uint8_t> buffer,
                         std::uint32_t& size) const;
    // The whole value in one call.
    RegResult getValue(std::string_view name, RegValue& out) const;
    // RegSetValueEx: creates or replaces the value. Needs RegAccess::All.
    RegResult setValue(std::string_view name, std::uint32_t type,
                       std::span<const std::uint8_t> data);
    // RegDeleteValue. Needs RegAccess::All.
    RegResult deleteValue(std::string_view name);
    // RegEnumValue / RegEnumKeyEx: the item at `index`; kRegNoMoreItems past the last.
    RegResult enumValue(std::uint32_t index, std::string& name, std::uint32_t& type) const;
    RegResult enumKey(std::uint32_t index, std::string& name) const;
    // RegCloseKey: kRegInvalidHandle when the key is not open.
    RegResult close();

  private:
    friend class Registry;
    RegResult read(const std::function<RegResult(const RegKeyNode&)>& reader) const;
    RegResult change(const std::function<RegResult(RegKeyNode&, bool&)>& change);

    std::shared_ptr<RootFile> root_;
    std::vector<std::string> parts_;
    RegAccess access_ = RegAccess::Read;
};

class Registry {
  public:
    // `hook` is called at each step of every save, `afterRead` after each read of a root file
    // and before it is cached (fault injection for tests).
    explicit Registry(const RegistryFiles& files = RegistryFiles::standard(),
                      SaveFaultHook hook = {}, std::function<void()> afterRead = {});
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // RegOpenKeyEx: kRegNotFound when the key does not exist. An empty path opens the root.
    RegResult openKey(RegRoot root, std::string_view path, RegAccess access, RegKey& out);
    // RegCreateKeyEx: opens the key with RegAccess::All, creating it and its parents.
    RegResult createKey(RegRoot root, std::string_view path, RegKey& out);
    // Deletes a key with all its subkeys and values (RegDeleteTree on the parent).
    // kRegNotFound when it does not exist; the root itself cannot be deleted.
    RegResult deleteKeyTree(RegRoot root, std::string_view path);

    // A consistent copy of the key at `path` with everything below it; out.name is the last
    // part of the path (empty for the root).
    RegResult snapshot(RegRoot root, std::string_view path, RegKeyNode& out);
    // Runs `change` on the whole root under the lock and saves once when it returns
    // kRegSuccess and sets `changed`: several changes that succeed or fail together.
    RegResult update(RegRoot root, const std::function<RegResult(RegKeyNode&, bool&)>& change);
    // Runs `work`, holding back every change it makes to the root (through any key of this
    // store), and saves them in one write at its end, on top of what other processes saved
    // meanwhile: many values set one by one cost one write of the file. Reads within `work`
    // see the changes. The result is that of the write (kRegSuccess when nothing changed);
    // should `work` throw, what it changed is saved and the exception passes on.
    RegResult batch(RegRoot root, const std::function<void()>& work);

    // Reads the root's file: kRegSuccess when it is readable (or missing: an empty root),
    // kRegCorrupt when it is damaged, another code when it cannot be read; errorDetail says why.
    RegResult checkRoot(RegRoot root);
    // A damaged root file is set aside under the first free "<file>.bad", "<file>.bad.1", ...
    // (under the file's lock, after a second look), so that the root starts empty and can be
    // saved again. kRegSuccess with `aside` empty when the file was not damaged.
    RegResult setAsideDamaged(RegRoot root, std::filesystem::path& aside);

    const std::filesystem::path& file(RegRoot root) const;
    // What failed in the root's last file access that returned an error: the file and the
    // reason, for messages. Empty when the error was not one of the file.
    std::string errorDetail(RegRoot root) const;
    // The system's error number of that failure; 0 when there was none (a damaged file).
    int errorNumber(RegRoot root) const;

  private:
    std::array<std::shared_ptr<RootFile>, kRegRootCount> roots_;
};

}  // namespace korvane::platform
