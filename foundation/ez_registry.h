// TEZRegistry: the settings component through which the program reads and writes the
// settings store (platform/registry): settings by backslash path below a base key, tables as
// binary values, and the REGEDIT4 export of a key tree.
//
// Paths: every value operation joins the property Key (the base key joined with SubKey)
// with the path given, and splits the result at its last backslash into the key path and
// the value name: with Key "Software\Firm\App\Settings", the path "Windows\MainWndLeft"
// names the value "MainWndLeft" of the key "...\Settings\Windows".
//
// Values travel as Variant: REG_SZ is a string, REG_DWORD an integer, and a 16-byte
// REG_BINARY value holds the variant record of a single, double, currency or date (type
// word, three reserved words, the 8 data bytes). Typed reads with a default
// (ReadValueDef, ReadValueInRange) fall back to the default when the value is missing,
// unreadable or, for integers, outside the inclusive range; all other failures of the store
// raise EEzRegistryError "Registry-Fehler: <code> (<text>)" with the store's Win32 result
// code (2 not found, 5 access denied, 234 more data, ...).
//
// Tables (record store): WriteBinary / GetValueSize / ReadBinary / ValueExists /
// DeleteValue with the table's value name.
//
// Each call is one complete store operation, saved at once; a TEZRegistry may be shared
// between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/component.h"
#include "foundation/user_error.h"
#include "foundation/variant.h"
#include "platform/registry/registry.h"

namespace korvane {

// A failure of the settings store. what() is "Registry-Fehler: %d (%s)" with the result
// code and its text; Detail() names the key or value and, for a damaged or unwritable
// file, the file and the reason. For the user (UserText) it names the settings file and the
// reason, or the entry, in the user's language.
class EEzRegistryError : public ELocalizedError {
  public:
    // `entry`: the key or value concerned; `file` (as the file system names it) and
    // `systemError` for a failure of the settings file.
    explicit EEzRegistryError(std::int32_t code, std::string detail = {}, std::string entry = {},
                              std::string file = {}, int systemError = 0);
    std::int32_t Code() const { return code_; }
    const std::string& Detail() const { return detail_; }
    const std::string& File() const { return file_; }
    int SystemError() const { return systemError_; }
    std::string UserText(const ResModule& language) const override;

  private:
    std::int32_t code_;
    std::string detail_;
    std::string entry_;
    std::string file_;
    int systemError_ = 0;
};

// One entry of GetValueNames: the value's name and its registry type.
struct TValueNameEntry {
    std::string Name;
    std::uint32_t Type = 0;
    bool operator==(const TValueNameEntry&) const = default;
};

class TEZRegistry : public TComponentEx {
  public:
    // `store` null: the standard store files of the user (RegistryFiles::standard()).
    explicit TEZRegistry(TComponent* owner = nullptr,
                         std::shared_ptr<platform::Registry> store = nullptr);
    ~TEZRegistry() override;

    // Index into the root table: 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER (default),
    // 2 HKEY_LOCAL_MACHINE, 3 HKEY_USERS, 4 HKEY_CURRENT_CONFIG, 5 HKEY_DYN_DATA,
    // 6 HKEY_PERFORMANCE_DATA. Other numbers raise EEzRegistryError (87).
    std::uint8_t RootKey() const;
    void SetRootKey(std::uint8_t index);

    // Key reads as JoinPath(BaseKey, SubKey); SetKey sets the base key only. Saving and
    // restoring the base goes through BaseKey, so the subkey is never folded into it.
    std::string Key() const;
    void SetKey(std::string baseKey);
    std::string BaseKey() const;
    std::string SubKey() const;
    void SetSubKey(std::string subKey);
    // The last non-zero result that Check saw.
    std::int32_t LastError() const;

    // A + "\" + B; A when B is empty, B when A is empty.
    static std::string JoinPath(std::string_view a, std::string_view b);
    // Splits at the last backslash: (key path, value name); without one, ("", path).
    static void SplitPath(std::string_view path, std::string& keyPath, std::string& valueName);
    // True for 0; any other result is stored in LastError and raised.
    bool Check(std::int32_t result);

    // The value as a variant; an unassigned variant for other types and sizes. A missing key
    // or value raises.
    Variant ReadValue(std::string_view path);
    // Small integer, integer, byte and boolean (true as -1) as REG_DWORD; single, double,
    // currency and date as the 16-byte variant record in REG_BINARY; string as REG_SZ with
    // its terminating zero. Other variants (unassigned, null) raise EEzRegistryError (87)
    // and change nothing.
    void WriteValue(std::string_view path, const Variant& value);
    // ReadValue, or `def` when it is unassigned or the store raises.
    Variant ReadValueDef(std::string_view path, const Variant& def);
    // ReadValueDef; an ordinal result below `minimum` or above `maximum` gives `def`.
    // Other results (texts, binary variants) come back as read.
    Variant ReadValueInRange(std::string_view path, std::int32_t minimum, std::int32_t maximum,
                             const Variant& def);

    // Whether Key\section has the value `name` (false also when the key is missing).
    bool ValueExists(std::string_view section, std::string_view name);
    void DeleteValue(std::string_view section, std::string_view name);
    // The value's size in bytes.
    std::uint32_t GetValueSize(std::string_view path);
    // Writes a REG_BINARY value.
    void WriteBinary(std::string_view path, std::span<const std::uint8_t> data);
    // Reads a value into `buffer` and returns how many bytes it filled; the rest of the
    // buffer is untouched. A value larger than the buffer raises (234).
    std::size_t ReadBinary(std::string_view path, std::span<std::uint8_t> buffer);
    // The values of Key\section with their types, in the store's order. A missing key raises.
    void GetValueNames(std::string_view section, std::vector<TValueNameEntry>& lines);

    // On: watches the property Key's tree and calls `event` (on a watch thread) once when a
    // key below it is added or removed; while a watch is on, another "on" does nothing.
    // Off: ends the watch. The destructor switches it off.
    void NotifyChange(bool enable, std::function<void()> event = {});

    // Appends "REGEDIT4" and the REGEDIT4 text of the key `path` (one trailing backslash
    // removed) and all its subkeys under root `rootIndex` to `lines` (a hex value's line
    // holds its continuation breaks). A key that cannot be read gives its header only.
    void ExportKey(int rootIndex, std::string_view path, std::vector<std::string>& lines);
    // ExportKey into a new list, saved to `fileName` (lines end in CR LF; atomic save; a
    // new file is readable by its owner only, as the settings hold a password). Throws
    // std::runtime_error naming the file when it cannot be written.
    void ExportKeyToFile(int rootIndex, std::string_view path, const std::string& fileName);

    // Whether the store's file of the root can be read: 0, or the store's result code (1009
    // for a damaged file) with `detail` naming the file and what is wrong.
    std::int32_t CheckStore(std::string& detail);
    // Sets the root's damaged file aside (under the first free "<file>.bad", ...), so that the
    // store starts empty and saves again: 0 with `aside` the new name (empty when the file was
    // not damaged), or the result code with `detail` saying why it could not be set aside.
    std::int32_t SetAsideDamagedStore(std::string& aside, std::string& detail);
    // The failure `code` of the root's file, as the store's write would raise it: the file
    // and the system's reason, for the user.
    EEzRegistryError StoreFailure(std::int32_t code) const;

    // Runs `work` with every value it writes or deletes through this store held back and
    // written to the root's file once at its end: a whole set of settings saved with one
    // write, not one a value. Raises EEzRegistryError naming the key when that write fails.
    void WriteAtOnce(const std::function<void()>& work);

    platform::Registry& Store() { return *store_; }

  private:
    class ChangeWatch;
    platform::RegRoot root() const;
    // Opens the key of a full path; raises on failure.
    platform::RegKey open(std::string_view keyPath, platform::RegAccess access);
    platform::RegKey create(std::string_view keyPath);
    // Fails with `code` for a key or value, naming it.
    [[noreturn]] void raise(std::int32_t code, std::string_view keyPath, std::string_view value);
    bool check(std::int32_t result, std::string_view keyPath, std::string_view value = {});

    std::shared_ptr<platform::Registry> store_;
    std::uint8_t rootKey_ = 1;
    std::string key_ = "Software\\MyCompany\\MyApp";
    std::string subKey_;
    std::int32_t lastError_ = 0;
    std::unique_ptr<ChangeWatch> watch_;
};

}  // namespace korvane
