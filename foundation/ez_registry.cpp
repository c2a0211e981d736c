/*
 * Reads, writes, deletes and exports typed settings kept in a platform::Registry, for a component
 * that remembers a root, a base key and a sub key. The value methods join their argument to Key(),
 * open or create the key under the current root, do one operation and close it. Result codes go
 * through check(); on a failure raise() keeps the code in lastError_ and throws EEzRegistryError,
 * which UserText later turns into a message in the user's language. ComponentLock guards the
 * component's own fields while they are read or set; it is not held here across a call into the
 * store.
 */
#include "foundation/ez_registry.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "foundation/ez_registry_watch.h"
#include "foundation/regedit4.h"
#include "platform/base/atomic_file.h"
#include "platform/base/bytes.h"
#include "platform/base/regular_file.h"
#include "platform/registry/result_codes.h"

namespace korvane {

using platform::RegAccess;
using platform::RegKey;
using platform::RegResult;

namespace {

constexpr std::size_t kVariantRecordSize = 16;

std::string registryErrorMessage(std::int32_t code) {
    return "Registry-Fehler: " + std::to_string(code) + " (" + platform::registryResultText(code) +
           ")";
}

// Codes that concern the file behind a root rather than one key or value. For these raise() always
// adds the store's detail, the file name and the system error.
bool isFileError(std::int32_t code) {
    return code == platform::kRegCorrupt || code == platform::kRegCannotRead ||
           code == platform::kRegCannotWrite || code == platform::kRegDiskFull;
}

std::vector<std::uint8_t> dwordBytes(std::int32_t value) {
    ByteWriter out;
    out.i32(value);
    return out.take();
}

// The 16-byte variant record: type word, three reserved words (zero), 8 data bytes.
std::vector<std::uint8_t> variantRecord(TVarType type, std::uint64_t payload) {
    // The payload goes out low byte first, so a Single, widened to 64 bits, occupies the first
    // four data bytes and leaves the last four zero. variantFromRecord therefore reads just a u32
    // for it.
    ByteWriter out;
    out.u16(static_cast<std::uint16_t>(type));
    out.fill(6, 0);
    out.u64(payload);
    return out.take();
}

// Expects the 16 bytes that ReadValue has already checked for. The reserved words are skipped
// without a test of their content.
Variant variantFromRecord(const std::vector<std::uint8_t>& data) {
    ByteReader in(std::span<const std::uint8_t>(data), "variant record");
    const auto type = static_cast<TVarType>(in.u16());
    in.skip(6);
    switch (type) {
        case TVarType::Single:
            return Variant::Single(std::bit_cast<float>(in.u32()));
        case TVarType::Double:
            return Variant::Double(in.f64());
        case TVarType::Currency:
            return Variant::Currency(TCurrency{in.i64()});
        case TVarType::Date:
            return Variant::Date(in.f64());
        default:
            return {};  // no other type is stored this way: never read as a wild value
    }
}

}  // namespace

// The exception's own message holds the code and its text. entry_, file_ and systemError_ are kept
// apart for UserText, which does not show detail_.
EEzRegistryError::EEzRegistryError(std::int32_t code, std::string detail, std::string entry,
                                   std::string file, int systemError)
    : ELocalizedError(registryErrorMessage(code)),
      code_(code),
      detail_(std::move(detail)),
      entry_(std::move(entry)),
      file_(std::move(file)),
      systemError_(systemError) {}

std::string EEzRegistryError::UserText(const ResModule& language) const {
    // The settings file refused, full, unreadable or damaged; an entry missing or wrong.
    constexpr std::uint32_t MSG_SETTINGS_ACCESS_DENIED = 51170;
    constexpr std::uint32_t MSG_SETTINGS_DISK_FULL = 51171;
    constexpr std::uint32_t MSG_SETTINGS_CANNOT_WRITE = 51172;
    constexpr std::uint32_t MSG_SETTINGS_CANNOT_READ = 51173;
    constexpr std::uint32_t MSG_SETTINGS_DAMAGED = 51174;
    constexpr std::uint32_t MSG_SETTINGS_ENTRY_MISSING = 51175;
    constexpr std::uint32_t MSG_SETTINGS_ENTRY_INVALID = 51176;
    constexpr std::uint32_t MSG_SETTINGS_OTHER = 51177;
    constexpr std::uint32_t MSG_SETTINGS_NOT_A_FILE = 51192;
    const std::string file = PathForText(file_);
    // Without a system error number the reason is made up from the code: EACCES for a denied
    // access, EIO for the rest.
    const std::string why = SystemErrorText(language, systemError_ != 0 ? systemError_
                                                      : code_ == platform::kRegAccessDenied ? EACCES
                                                                                            : EIO);
    switch (code_) {
        // raise() names a file for this code only when the system itself refused it. With no file
        // the denial concerns the key, and the general message at the end gives the code and the
        // entry.
        case platform::kRegAccessDenied:
            if (!file_.empty()) {
                return TComponentEx::ModuleResText(language, MSG_SETTINGS_ACCESS_DENIED, file, why);
            }
            break;
        case platform::kRegDiskFull:
            return TComponentEx::ModuleResText(language, MSG_SETTINGS_DISK_FULL, file);
        case platform::kRegCannotWrite:
            return TComponentEx::ModuleResText(language, MSG_SETTINGS_CANNOT_WRITE, file, why);
        case platform::kRegCannotRead:
            return TComponentEx::ModuleResText(language, MSG_SETTINGS_CANNOT_READ, file, why);
        case platform::kRegCorrupt:
            // A folder, a device or a pipe in the file's place is not read at all.
            if (systemError_ == EISDIR || systemError_ == platform::kNotRegularFile) {
                return TComponentEx::ModuleResText(language, MSG_SETTINGS_NOT_A_FILE, file);
            }
            return TComponentEx::ModuleResText(language, MSG_SETTINGS_DAMAGED, file);
        case platform::kRegNotFound:
            return TComponentEx::ModuleResText(language, MSG_SETTINGS_ENTRY_MISSING, entry_);
        case platform::kRegInvalidParameter:
            return TComponentEx::ModuleResText(language, MSG_SETTINGS_ENTRY_INVALID, entry_);
        default:
            break;
    }
    return TComponentEx::ModuleResText(language, MSG_SETTINGS_OTHER, std::to_string(code_),
                                       entry_.empty() ? file : entry_);
}

// With a store passed in, several components can work on the same registry; with a null pointer
// this one creates its own.
TEZRegistry::TEZRegistry(TComponent* owner, std::shared_ptr<platform::Registry> store)
    : TComponentEx(owner),
      store_(store ? std::move(store) : std::make_shared<platform::Registry>()) {}

TEZRegistry::~TEZRegistry() {
    Destroying();
    NotifyChange(false);
}

// ---- properties and paths

std::uint8_t TEZRegistry::RootKey() const {
    // The lock needs a non-const component, hence the cast in the const getters; the fields
    // themselves are only read.
    ComponentLock lock(const_cast<TEZRegistry&>(*this));
    return rootKey_;
}

void TEZRegistry::SetRootKey(std::uint8_t index) {
    // Tested before anything is changed: a refused index leaves the old root in place.
    if (!platform::regRootFromIndex(index)) {
        throw EEzRegistryError(platform::kRegInvalidParameter,
                               "root index " + std::to_string(index) + " is not 0 to 6");
    }
    ComponentLock lock(*this);
    rootKey_ = index;
}

// Joins base and sub key under one lock, so both parts belong to the same moment.
std::string TEZRegistry::Key() const {
    ComponentLock lock(const_cast<TEZRegistry&>(*this));
    return JoinPath(key_, subKey_);
}

// Sets the base part only, while Key() returns both parts: with sub key "B", SetKey("A") makes
// Key() return "A\B".
void TEZRegistry::SetKey(std::string baseKey) {
    ComponentLock lock(*this);
    key_ = std::move(baseKey);
}

std::string TEZRegistry::BaseKey() const {
    ComponentLock lock(const_cast<TEZRegistry&>(*this));
    return key_;
}

std::string TEZRegistry::SubKey() const {
    ComponentLock lock(const_cast<TEZRegistry&>(*this));
    return subKey_;
}

void TEZRegistry::SetSubKey(std::string subKey) {
    ComponentLock lock(*this);
    subKey_ = std::move(subKey);
}

std::int32_t TEZRegistry::LastError() const {
    ComponentLock lock(const_cast<TEZRegistry&>(*this));
    return lastError_;
}

// An empty part adds no separator, so a path never gains a leading or trailing backslash here.
// Backslashes already in the parts are kept: "A\" and "B" give two in a row.
std::string TEZRegistry::JoinPath(std::string_view a, std::string_view b) {
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    std::string joined(a);
    joined += '\\';
    joined += b;
    return joined;
}

// Cuts at the last backslash: "A\B\Size" gives key "A\B" and value "Size"; a path without one
// names a value directly under the root. As callers join Key() first, an empty argument turns the
// last part of Key() into the value name. The outputs are copies, so path may view a temporary,
// but it must not view keyPath or valueName.
void TEZRegistry::SplitPath(std::string_view path, std::string& keyPath, std::string& valueName) {
    const std::size_t cut = path.rfind('\\');
    if (cut == std::string_view::npos) {
        keyPath.clear();
        valueName = std::string(path);
    } else {
        keyPath = std::string(path.substr(0, cut));
        valueName = std::string(path.substr(cut + 1));
    }
}

// Returns the code instead of throwing and leaves lastError_ alone; detail is emptied on success.
std::int32_t TEZRegistry::CheckStore(std::string& detail) {
    const std::int32_t result = store_->checkRoot(root());
    detail = result == platform::kRegSuccess ? std::string() : store_->errorDetail(root());
    return result;
}

std::int32_t TEZRegistry::SetAsideDamagedStore(std::string& aside, std::string& detail) {
    std::filesystem::path moved;
    const std::int32_t result = store_->setAsideDamaged(root(), moved);
    aside = moved.string();
    detail = result == platform::kRegSuccess ? std::string() : store_->errorDetail(root());
    return result;
}

// Builds the exception for the caller to throw. The root is read once, so that detail, file and
// error number all describe the same one.
EEzRegistryError TEZRegistry::StoreFailure(std::int32_t code) const {
    const platform::RegRoot r = root();
    return EEzRegistryError(code, store_->errorDetail(r), std::string(), store_->file(r).string(),
                            store_->errorNumber(r));
}

// The batch is opened for the root read here, while each write inside work asks root() again. So
// work must not change RootKey, or its writes go to a root other than the one batched.
void TEZRegistry::WriteAtOnce(const std::function<void()>& work) {
    check(store_->batch(root(), work), Key());
}

platform::RegRoot TEZRegistry::root() const {
    // The optional is dereferenced without a test. This relies on rootKey_ holding a valid index,
    // which SetRootKey enforces.
    return *platform::regRootFromIndex(RootKey());
}

bool TEZRegistry::Check(std::int32_t result) {
    return check(result, Key());
}

// Returns true or throws, never false. No return follows raise() because it ends in a throw.
bool TEZRegistry::check(std::int32_t result, std::string_view keyPath, std::string_view value) {
    if (result == platform::kRegSuccess)
        return true;
    raise(result, keyPath, value);
}

void TEZRegistry::raise(std::int32_t code, std::string_view keyPath, std::string_view value) {
    {
        // The code is stored before the throw, so LastError() can still be asked after the
        // exception is caught. A later success does not reset it. The block ends the lock before
        // root() locks again and the store is called.
        ComponentLock lock(*this);
        lastError_ = code;
    }
    const platform::RegRoot r = root();
    std::string entry = std::string(keyPath);
    if (!value.empty())
        entry += "\\" + std::string(value);
    std::string detail = std::string(platform::regRootName(r)) + "\\" + std::string(keyPath);
    if (!value.empty())
        detail += " value \"" + std::string(value) + "\"";
    std::string file;
    int systemError = 0;
    if (isFileError(code))
        detail += ": " + store_->errorDetail(r);
    // A file the system refused gives its own reason; a key opened for reading only none.
    const int refused = store_->errorNumber(r);
    if (isFileError(code) || (code == platform::kRegAccessDenied &&
                              (refused == EACCES || refused == EPERM || refused == EROFS))) {
        file = store_->file(r).string();
        systemError = refused;
    }
    throw EEzRegistryError(code, std::move(detail), std::move(entry), std::move(file), systemError);
}

// Reads and deletes come through here and writes through create(), so looking up a missing key
// fails instead of leaving a new one behind.
RegKey TEZRegistry::open(std::string_view keyPath, RegAccess access) {
    RegKey key;
    check(store_->openKey(root(), keyPath, access, key), keyPath);
    return key;
}

RegKey TEZRegistry::create(std::string_view keyPath) {
    RegKey key;
    check(store_->createKey(root(), keyPath, key), keyPath);
    return key;
}

// ---- values

Variant TEZRegistry::ReadValue(std::string_view path) {
    std::string keyPath;
    std::string name;
    SplitPath(JoinPath(Key(), path), keyPath, name);
    RegKey key = open(keyPath, RegAccess::Read);
    platform::RegValue value;
    check(key.getValue(name, value), keyPath, name);
    // Closing returns a result of its own, which is checked like the others.
    check(key.close(), keyPath);

    switch (value.type) {
        case platform::kRegSz: {
            // The text ends at the first zero byte, or at the end of the data if there is none. A
            // string written with a zero inside therefore comes back shortened.
            const auto end = std::find(value.data.begin(), value.data.end(), 0);
            return Variant(std::string(value.data.begin(), end));
        }
        case platform::kRegDword:
            // Data of the wrong length gives an empty variant, not an exception; ReadValueDef then
            // replaces it with the default.
            if (value.data.size() != 4)
                return {};
            return Variant(ByteReader(std::span<const std::uint8_t>(value.data)).i32());
        case platform::kRegBinary:
            if (value.data.size() != kVariantRecordSize)
                return {};
            return variantFromRecord(value.data);
        default:
            return {};
    }
}

void TEZRegistry::WriteValue(std::string_view path, const Variant& value) {
    std::string keyPath;
    std::string name;
    SplitPath(JoinPath(Key(), path), keyPath, name);

    // Type and data are complete before create() is called, so a variant that cannot be stored
    // leaves no new key behind.
    std::uint32_t type = platform::kRegNone;
    std::vector<std::uint8_t> data;
    switch (value.Type()) {
        case TVarType::SmallInt:
        case TVarType::Integer:
        case TVarType::Byte:
        case TVarType::Boolean:
            // The four types share one stored form, so the original type is lost: a Boolean or a
            // Byte is read back from a 32-bit integer.
            type = platform::kRegDword;
            data = dwordBytes(value.AsInteger());
            break;
        case TVarType::Single:
            type = platform::kRegBinary;
            data = variantRecord(TVarType::Single, std::bit_cast<std::uint32_t>(value.AsSingle()));
            break;
        case TVarType::Double:
            type = platform::kRegBinary;
            data = variantRecord(TVarType::Double, std::bit_cast<std::uint64_t>(value.AsDouble()));
            break;
        case TVarType::Currency:
            type = platform::kRegBinary;
            data = variantRecord(TVarType::Currency,
                                 static_cast<std::uint64_t>(value.AsCurrency().Raw));
            break;
        case TVarType::Date:
            type = platform::kRegBinary;
            data = variantRecord(TVarType::Date, std::bit_cast<std::uint64_t>(value.AsDate()));
            break;
        case TVarType::String:
            type = platform::kRegSz;
            data.assign(value.AsString().begin(), value.AsString().end());
            data.push_back(0);
            break;
        default: {
            // Writing nothing while the caller believes the value stored would lose it.
            ComponentLock lock(*this);
            // This throw does not go through raise(), so the code has to be recorded by hand.
            lastError_ = platform::kRegInvalidParameter;
            throw EEzRegistryError(platform::kRegInvalidParameter,
                                   "value \"" + name + "\" of " + keyPath + ": a variant of type " +
                                       std::to_string(static_cast<int>(value.Type())) +
                                       " cannot be stored");
        }
    }
    RegKey key = create(keyPath);
    check(key.setValue(name, type, data), keyPath, name);
    check(key.close(), keyPath);
}

// The default stands in for a missing value, for data ReadValue cannot interpret and for every
// other registry error, a damaged file included; CheckStore tells those apart. After a caught
// error LastError() still holds its code. Exceptions of other types pass through.
Variant TEZRegistry::ReadValueDef(std::string_view path, const Variant& def) {
    try {
        Variant value = ReadValue(path);
        return value.IsEmpty() ? def : value;
    } catch (const EEzRegistryError&) {
        return def;
    }
}

// Both limits are allowed values. Only ordinals are tested, so a string or a Double is returned
// whatever it holds. The default is not held to the range: with limits 1 to 10 and default 0, a
// stored 11 gives 0.
Variant TEZRegistry::ReadValueInRange(std::string_view path, std::int32_t minimum,
                                      std::int32_t maximum, const Variant& def) {
    Variant value = ReadValueDef(path, def);
    if (value.IsOrdinal() && (value.AsInteger() < minimum || value.AsInteger() > maximum)) {
        return def;
    }
    return value;
}

// False means that the value could not be queried, for whatever reason, and LastError() then holds
// the code. The name is handed on unsplit, so it may contain a backslash, which the methods taking
// a single path would treat as a separator.
bool TEZRegistry::ValueExists(std::string_view section, std::string_view name) {
    const std::string keyPath = JoinPath(Key(), section);
    try {
        RegKey key = open(keyPath, RegAccess::Read);
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        check(key.queryValue(name, type, {}, size), keyPath, name);
        check(key.close(), keyPath);
        return true;
    } catch (const EEzRegistryError&) {
        return false;
    }
}

void TEZRegistry::DeleteValue(std::string_view section, std::string_view name) {
    const std::string keyPath = JoinPath(Key(), section);
    RegKey key = open(keyPath, RegAccess::All);
    check(key.deleteValue(name), keyPath, name);
    check(key.close(), keyPath);
}

// Counts the stored bytes, not the characters or the payload: the string "abc" takes 4 with its
// final zero, an integer 4 and a Double 16.
std::uint32_t TEZRegistry::GetValueSize(std::string_view path) {
    std::string keyPath;
    std::string name;
    SplitPath(JoinPath(Key(), path), keyPath, name);
    RegKey key = open(keyPath, RegAccess::Read);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    check(key.queryValue(name, type, {}, size), keyPath, name);
    check(key.close(), keyPath);
    return size;
}

// Stores the bytes as they are, without a variant record, but under the same registry type.
// ReadValue would take a block of exactly 16 bytes for a variant record and return empty for any
// other length, so such values are read with ReadBinary.
void TEZRegistry::WriteBinary(std::string_view path, std::span<const std::uint8_t> data) {
    std::string keyPath;
    std::string name;
    SplitPath(JoinPath(Key(), path), keyPath, name);
    RegKey key = create(keyPath);
    check(key.setValue(name, platform::kRegBinary, data), keyPath, name);
    check(key.close(), keyPath);
}

std::size_t TEZRegistry::ReadBinary(std::string_view path, std::span<std::uint8_t> buffer) {
    std::string keyPath;
    std::string name;
    SplitPath(JoinPath(Key(), path), keyPath, name);
    RegKey key = open(keyPath, RegAccess::Read);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // A zero-length buffer still has to be told apart from the size query.
    std::uint8_t none = 0;
    // An empty span may hold a null pointer, just like the {} with which GetValueSize asks for the
    // size alone. The address of none makes it a real buffer of length zero.
    const std::span<std::uint8_t> target =
        buffer.empty() ? std::span<std::uint8_t>(&none, 0) : buffer;
    check(key.queryValue(name, type, target, size), keyPath, name);
    check(key.close(), keyPath);
    return size;
}

void TEZRegistry::GetValueNames(std::string_view section, std::vector<TValueNameEntry>& lines) {
    // Cleared before the key is opened, so an exception leaves an empty list and not the names of
    // an earlier call.
    lines.clear();
    const std::string keyPath = JoinPath(Key(), section);
    RegKey key = open(keyPath, RegAccess::Read);
    TValueNameEntry entry;
    // The first failing call, normally kRegNoMoreItems, ends the list.
    for (std::uint32_t i = 0; key.enumValue(i, entry.Name, entry.Type) == platform::kRegSuccess;
         ++i) {
        lines.push_back(entry);
    }
    check(key.close(), keyPath);
}

// ---- export

void TEZRegistry::ExportKey(int rootIndex, std::string_view path, std::vector<std::string>& lines) {
    // The root and path come from the arguments alone; RootKey and Key() play no part. Lines are
    // added after those already in the list, and each call adds its own header.
    const auto exportRoot = platform::regRootFromIndex(rootIndex);
    if (!exportRoot) {
        throw EEzRegistryError(platform::kRegInvalidParameter,
                               "root index " + std::to_string(rootIndex) + " is not 0 to 6");
    }
    // One trailing backslash is dropped, as it would otherwise end up inside the brackets of the
    // key line.
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    std::string keyPath(platform::regRootName(*exportRoot));
    if (!path.empty())
        keyPath += "\\" + std::string(path);

    lines.emplace_back(kRegedit4Header);
    platform::RegKeyNode tree;
    // A key that cannot be read raises nothing: the export then consists of the header, a blank
    // line and the bare key line.
    if (store_->snapshot(*exportRoot, path, tree) == platform::kRegSuccess) {
        appendRegedit4Key(keyPath, tree, lines);
    } else {
        lines.emplace_back();
        lines.push_back("[" + keyPath + "]");
    }
}

void TEZRegistry::ExportKeyToFile(int rootIndex, std::string_view path,
                                  const std::string& fileName) {
    std::vector<std::string> lines;
    // The text is complete before the file is touched, so a wrong root index throws without
    // changing an existing file.
    ExportKey(rootIndex, path, lines);
    // Mode 0600 lets only the file's owner read and write it. A failed save throws EFileStepError,
    // not EEzRegistryError, so callers have to expect both.
    const platform::IoResult saved =
        platform::writeFileAtomically(fileName, joinRegedit4Lines(lines), 0600);
    if (!saved.ok()) {
        throw EFileStepError(saved);
    }
}

}  // namespace korvane
