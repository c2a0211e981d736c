/*
 * Gives callers keys and whole-root operations on the settings store, each carried out as a
 * callback on the tree that a root's RootFile supplies. Opening or creating a key checks the path
 * and then stores the shared RootFile, the path parts and the access in the RegKey. Later calls on
 * that key pass through its private read or change, which find the node again from those parts.
 * Keys of one root share one RootFile with the Registry, and with it the cached tree, the last
 * error and a running batch.
 */
#include "platform/registry/registry.h"

#include <algorithm>
#include <cstring>

#include "platform/base/settings_folder.h"
#include "platform/registry/root_file.h"
#include "platform/registry/store_file.h"

namespace korvane::platform {

RegistryFiles RegistryFiles::inFolder(const std::filesystem::path& folder) {
    RegistryFiles files;
    // The index is cast to RegRoot here and back to an index in Registry's methods, so the
    // enumerators have to run from 0 to kRegRootCount - 1.
    for (int i = 0; i < kRegRootCount; ++i) {
        files.paths[static_cast<std::size_t>(i)] =
            folder / (std::string(regRootName(static_cast<RegRoot>(i))) + ".kvreg");
    }
    return files;
}

std::filesystem::path RegistryFiles::standardFolder() {
    return settingsFolder("KORVANE_REGISTRY_DIR");
}

// ---- RegKey

RegResult RegKey::read(const std::function<RegResult(const RegKeyNode&)>& reader) const {
    if (!isOpen())
        return kRegInvalidHandle;
    return root_->read([&](const RegKeyNode& root) {
        const RegKeyNode* node = findKey(root, parts_);
        return node == nullptr ? kRegKeyDeleted : reader(*node);
    });
}

RegResult RegKey::change(const std::function<RegResult(RegKeyNode&, bool&)>& change) {
    if (!isOpen())
        return kRegInvalidHandle;
    // Access is checked before the root is touched, so a refused write takes no file lock and
    // reads nothing.
    if (access_ != RegAccess::All)
        return kRegAccessDenied;
    // The callback has to set changed whenever it alters the node and succeeds, because update
    // saves nothing otherwise.
    return root_->update([&](RegKeyNode& root, bool& changed) {
        RegKeyNode* node = findKey(root, parts_);
        return node == nullptr ? kRegKeyDeleted : change(*node, changed);
    });
}

RegResult RegKey::queryValue(std::string_view name, std::uint32_t& type,
                             std::span<std::uint8_t> buffer, std::uint32_t& size) const {
    return read([&](const RegKeyNode& node) {
        const RegValue* value = node.findValue(name);
        if (value == nullptr)
            return kRegNotFound;
        type = value->type;
        const auto needed = static_cast<std::uint32_t>(value->data.size());
        // A null data pointer, as an empty span {} has, asks for the size; the test is not on the
        // length. A buffer with an address but length 0 gets kRegMoreData for any value that has
        // data.
        if (buffer.data() == nullptr) {
            size = needed;
            return kRegSuccess;
        }
        // Nothing is copied in part: a 4-byte value and a 2-byte buffer give size 4 and an
        // untouched buffer. The type has been set by then.
        if (needed > buffer.size()) {
            size = needed;
            return kRegMoreData;
        }
        std::copy(value->data.begin(), value->data.end(), buffer.begin());
        size = needed;
        return kRegSuccess;
    });
}

RegResult RegKey::getValue(std::string_view name, RegValue& out) const {
    return read([&](const RegKeyNode& node) {
        const RegValue* value = node.findValue(name);
        if (value == nullptr)
            return kRegNotFound;
        out = *value;
        return kRegSuccess;
    });
}

RegResult RegKey::setValue(std::string_view name, std::uint32_t type,
                           std::span<const std::uint8_t> data) {
    // Checked before the handle and the access, so a bad name gives kRegInvalidParameter even on a
    // closed key. An empty name passes, as it names the default value.
    if (!isValidValueName(name) || data.size() > kStoreFileMaxBytes / 2)
        return kRegInvalidParameter;
    return change([&](RegKeyNode& node, bool& changed) {
        const RegValue* old = node.findValue(name);
        if (old != nullptr && old->type == type &&
            std::equal(old->data.begin(), old->data.end(), data.begin(), data.end())) {
            return kRegSuccess;  // nothing to save
        }
        node.setValue(name, type, std::vector<std::uint8_t>(data.begin(), data.end()));
        changed = true;
        return kRegSuccess;
    });
}

RegResult RegKey::deleteValue(std::string_view name) {
    return change([&](RegKeyNode& node, bool& changed) {
        changed = node.deleteValue(name);
        return changed ? kRegSuccess : kRegNotFound;
    });
}

// The index counts in the order of first writing, and each call looks at the current content.
// Deleting a value shifts the later ones down, so a loop that deletes as it goes should run from
// the last index to the first; snapshot gives a list that stays put.
RegResult RegKey::enumValue(std::uint32_t index, std::string& name, std::uint32_t& type) const {
    return read([&](const RegKeyNode& node) {
        if (index >= node.values.size())
            return kRegNoMoreItems;
        name = node.values[index].name;
        type = node.values[index].type;
        return kRegSuccess;
    });
}

RegResult RegKey::enumKey(std::uint32_t index, std::string& name) const {
    return read([&](const RegKeyNode& node) {
        if (index >= node.subkeys.size())
            return kRegNoMoreItems;
        name = node.subkeys[index].name;
        return kRegSuccess;
    });
}

RegResult RegKey::close() {
    if (!isOpen())
        return kRegInvalidHandle;
    // Drops only this key's share of the RootFile. A key left open keeps it alive, even beyond the
    // Registry that opened it.
    root_.reset();
    parts_.clear();
    return kRegSuccess;
}

// ---- Registry

Registry::Registry(const RegistryFiles& files, SaveFaultHook hook,
                   std::function<void()> afterRead) {
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        // Only the path and the callbacks are stored here; a root's file is first read when an
        // operation needs it.
        roots_[i] = std::make_shared<RootFile>(files.paths[i], hook, afterRead);
    }
}

Registry::~Registry() = default;

RegResult Registry::openKey(RegRoot root, std::string_view path, RegAccess access, RegKey& out) {
    // Cleared first, so that after any failure the caller holds a closed key and not the one that
    // was open before.
    out = RegKey{};
    std::vector<std::string> parts;
    if (!splitKeyPath(path, parts))
        return kRegInvalidParameter;
    const auto& file = roots_[static_cast<std::size_t>(root)];
    const RegResult r = file->read([&](const RegKeyNode& top) {
        return findKey(top, parts) != nullptr ? kRegSuccess : kRegNotFound;
    });
    if (r != kRegSuccess)
        return r;
    out.root_ = file;
    out.parts_ = std::move(parts);
    out.access_ = access;
    return kRegSuccess;
}

RegResult Registry::createKey(RegRoot root, std::string_view path, RegKey& out) {
    out = RegKey{};
    std::vector<std::string> parts;
    if (!splitKeyPath(path, parts))
        return kRegInvalidParameter;
    const auto& file = roots_[static_cast<std::size_t>(root)];
    const RegResult r = file->update([&](RegKeyNode& top, bool& changed) {
        // An existing key leaves changed false, so opening it this way does not rewrite the file.
        if (findKey(top, parts) == nullptr) {
            // The qualifier is needed because inside the class the plain name finds this member
            // and hides the free function.
            platform::createKey(top, parts);
            changed = true;
        }
        return kRegSuccess;
    });
    if (r != kRegSuccess)
        return r;
    out.root_ = file;
    out.parts_ = std::move(parts);
    out.access_ = RegAccess::All;
    return kRegSuccess;
}

RegResult Registry::deleteKeyTree(RegRoot root, std::string_view path) {
    std::vector<std::string> parts;
    // No parts means the root itself, which has no parent to delete it from; a path of backslashes
    // alone ends here too.
    if (!splitKeyPath(path, parts) || parts.empty())
        return kRegInvalidParameter;
    // For "Software\App" this keeps "App" and leaves "Software" as the path of the parent, whose
    // subkey list the deletion has to alter.
    const std::string last = parts.back();
    parts.pop_back();
    return update(root, [&](RegKeyNode& top, bool& changed) {
        RegKeyNode* parent = findKey(top, parts);
        changed = parent != nullptr && parent->deleteSubkey(last);
        return changed ? kRegSuccess : kRegNotFound;
    });
}

RegResult Registry::snapshot(RegRoot root, std::string_view path, RegKeyNode& out) {
    std::vector<std::string> parts;
    if (!splitKeyPath(path, parts))
        return kRegInvalidParameter;
    return roots_[static_cast<std::size_t>(root)]->read([&](const RegKeyNode& top) {
        const RegKeyNode* node = findKey(top, parts);
        if (node == nullptr)
            return kRegNotFound;
        // Copied inside the reader, while the RootFile's mutex keeps other threads from changing
        // the tree.
        out = *node;
        return kRegSuccess;
    });
}

RegResult Registry::update(RegRoot root,
                           const std::function<RegResult(RegKeyNode&, bool&)>& change) {
    return roots_[static_cast<std::size_t>(root)]->update(change);
}

// No lock is held while work runs, so it can use keys of this root freely; changes other threads
// make through this store meanwhile join the batch. Batches may nest, and only the outermost end
// writes.
RegResult Registry::batch(RegRoot root, const std::function<void()>& work) {
    RootFile& file = *roots_[static_cast<std::size_t>(root)];
    if (const RegResult begun = file.beginBatch(); begun != kRegSuccess)
        return begun;
    try {
        work();
    } catch (...) {
        // Each begin needs its end, or later updates would stay held back. The result of this
        // write is dropped in favour of the exception.
        file.endBatch();
        throw;
    }
    return file.endBatch();
}

const std::filesystem::path& Registry::file(RegRoot root) const {
    return roots_[static_cast<std::size_t>(root)]->path();
}

RegResult Registry::checkRoot(RegRoot root) {
    // The reader does nothing, so the result is that of refreshing the cache. Inside a batch the
    // file is not looked at and the result is kRegSuccess.
    return roots_[static_cast<std::size_t>(root)]->read(
        [](const RegKeyNode&) { return kRegSuccess; });
}

RegResult Registry::setAsideDamaged(RegRoot root, std::filesystem::path& aside) {
    return roots_[static_cast<std::size_t>(root)]->setAsideIfDamaged(aside);
}

std::string Registry::errorDetail(RegRoot root) const {
    return roots_[static_cast<std::size_t>(root)]->lastDetail();
}

int Registry::errorNumber(RegRoot root) const {
    return roots_[static_cast<std::size_t>(root)]->lastSystemError();
}

}  // namespace korvane::platform
