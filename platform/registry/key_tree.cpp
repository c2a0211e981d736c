/*
 * Searches, edits, splits paths into and merges the key trees that hold a root's content in
 * memory. Values are searched from front to back, while subkeys are found by binary search, so the
 * insert and the lookups go through the same position function and rely on the same case-folded
 * order. A path is first split into parts, which findKey follows without changing the tree and
 * createKey follows while adding what is missing. applyChanges compares two states of a tree and
 * replays the difference on a third, using the same find, set and delete methods.
 */
#include "platform/registry/key_tree.h"

#include <algorithm>

#include "platform/base/case_fold.h"
#include "platform/base/never_destroyed.h"

namespace korvane::platform {
namespace {

// The length 3 is given because the literal begins with a zero byte: built from the bare literal,
// the view would end there and be empty, and no name would ever match.
bool hasLineBreakOrZero(std::string_view name) {
    return name.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

template <typename Node>
auto* findValueIn(Node& node, std::string_view valueName) {
    for (auto& value : node.values) {
        if (equalsIgnoreCase1252(value.name, valueName))
            return &value;
    }
    // The cast gives the null the same pointer type as the return above, const or not after Node,
    // since a deduced return type must agree in all returns.
    return static_cast<decltype(&node.values.front())>(nullptr);
}

// Gives the first subkey not less than the name, which is either the key itself or the place to
// insert it. Callers must therefore still test for the end and for equality. Renaming a key in
// place could break the order this search needs.
template <typename Node>
auto subkeyPosition(Node& node, std::string_view keyName) {
    return std::lower_bound(node.subkeys.begin(), node.subkeys.end(), keyName,
                            [](const RegKeyNode& key, std::string_view name) {
                                return compareIgnoreCase1252(key.name, name) < 0;
                            });
}

template <typename Node>
auto* findSubkeyIn(Node& node, std::string_view keyName) {
    auto it = subkeyPosition(node, keyName);
    if (it == node.subkeys.end() || !equalsIgnoreCase1252(it->name, keyName)) {
        return static_cast<decltype(&*it)>(nullptr);
    }
    return &*it;
}

template <typename Node>
Node* findKeyIn(Node& root, const std::vector<std::string>& parts) {
    Node* node = &root;
    for (const auto& part : parts) {
        node = node->findSubkey(part);
        if (node == nullptr)
            return nullptr;
    }
    return node;
}

}  // namespace

const RegValue* RegKeyNode::findValue(std::string_view valueName) const {
    return findValueIn(*this, valueName);
}

RegValue* RegKeyNode::findValue(std::string_view valueName) {
    return findValueIn(*this, valueName);
}

void RegKeyNode::setValue(std::string_view valueName, std::uint32_t type,
                          std::vector<std::uint8_t> data) {
    if (RegValue* existing = findValue(valueName)) {
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    values.push_back(RegValue{std::string(valueName), type, std::move(data)});
}

bool RegKeyNode::deleteValue(std::string_view valueName) {
    RegValue* value = findValue(valueName);
    if (value == nullptr)
        return false;
    // The found pointer lies inside the vector, so its distance from data() is the index to erase;
    // later values move up by one.
    values.erase(values.begin() + (value - values.data()));
    return true;
}

const RegKeyNode* RegKeyNode::findSubkey(std::string_view keyName) const {
    return findSubkeyIn(*this, keyName);
}

RegKeyNode* RegKeyNode::findSubkey(std::string_view keyName) {
    return findSubkeyIn(*this, keyName);
}

// The reference stays good only until this node's subkeys are next inserted or erased, as either
// may move the nodes.
RegKeyNode& RegKeyNode::subkey(std::string_view keyName) {
    auto it = subkeyPosition(*this, keyName);
    if (it != subkeys.end() && equalsIgnoreCase1252(it->name, keyName))
        return *it;
    RegKeyNode created;
    created.name = std::string(keyName);
    return *subkeys.insert(it, std::move(created));
}

bool RegKeyNode::deleteSubkey(std::string_view keyName) {
    auto it = subkeyPosition(*this, keyName);
    if (it == subkeys.end() || !equalsIgnoreCase1252(it->name, keyName))
        return false;
    subkeys.erase(it);
    return true;
}

bool isValidKeyName(std::string_view name) {
    return !name.empty() && name.size() <= kRegMaxKeyNameLength &&
           name.find('\\') == std::string_view::npos && !hasLineBreakOrZero(name);
}

bool isValidValueName(std::string_view name) {
    return name.size() <= kRegMaxValueNameLength && !hasLineBreakOrZero(name);
}

// For "Software\App" the first cut is 8, so "Software" is stored and 9 characters are dropped;
// "App" then has no cut and ends the loop. An empty path gives no parts, which stands for the
// root. On false, parts keeps the names accepted so far.
bool splitKeyPath(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view part = path.substr(0, cut);
        if (!part.empty()) {
            if (!isValidKeyName(part) || parts.size() >= kRegMaxKeyDepth)
                return false;
            parts.emplace_back(part);
        }
        if (cut == std::string_view::npos)
            break;
        path.remove_prefix(cut + 1);
    }
    return true;
}

const RegKeyNode* findKey(const RegKeyNode& root, const std::vector<std::string>& parts) {
    return findKeyIn(root, parts);
}

RegKeyNode* findKey(RegKeyNode& root, const std::vector<std::string>& parts) {
    return findKeyIn(root, parts);
}

RegKeyNode& createKey(RegKeyNode& root, const std::vector<std::string>& parts) {
    RegKeyNode* node = &root;
    for (const auto& part : parts)
        node = &node->subkey(part);
    return *node;
}

// With Count 1 before, Count 2 after, and Count 1 plus Size 5 in the target, the target ends with
// Count 2 and Size 5. Where both sides changed the same value, the one from after wins. The target
// must be a separate tree, as it is altered while the other two are walked.
void applyChanges(const RegKeyNode& before, const RegKeyNode& after, RegKeyNode& target) {
    for (const RegValue& value : after.values) {
        const RegValue* old = before.findValue(value.name);
        if (old == nullptr || *old != value)
            target.setValue(value.name, value.type, value.data);
    }
    for (const RegValue& value : before.values) {
        if (after.findValue(value.name) == nullptr)
            target.deleteValue(value.name);
    }
    static NeverDestroyed<const RegKeyNode> kNoKey;  // a save at the process's end needs it
    for (const RegKeyNode& key : after.subkeys) {
        const RegKeyNode* old = before.findSubkey(key.name);
        // Equal subtrees are skipped whole. A new key is compared with an empty one, so everything
        // in it is carried over, and target.subkey creates it even when it holds nothing.
        if (old == nullptr || *old != key)
            applyChanges(old != nullptr ? *old : kNoKey.get(), key, target.subkey(key.name));
    }
    for (const RegKeyNode& key : before.subkeys) {
        if (after.findSubkey(key.name) == nullptr)
            target.deleteSubkey(key.name);
    }
}

}  // namespace korvane::platform
