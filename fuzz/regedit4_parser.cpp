// Fuzzes the REGEDIT4 parser. Whatever it accepts must write back to REGEDIT4 text that
// parses to the same keys and values.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/regedit4.h"

using namespace korvane;

// Parses the input and, for each key not marked for removal, replays its values into a fresh node,
// writes that node as REGEDIT4 text and parses it back. The result must be one key with the same
// path and values. Text the parser refuses with a Regedit4Error ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<Regedit4Key> keys;
    try {
        keys = parseRegedit4(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Regedit4Error&) {
        return 0;
    }
    for (const auto& key : keys) {
        if (key.remove)
            continue;
        platform::RegKeyNode node;
        for (const auto& value : key.values) {
            if (value.remove) {
                // Removals act on the node in file order, so the reread text is compared with the
                // node's values, not with key.values.
                node.deleteValue(value.name);
            } else {
                node.setValue(value.name, value.type, value.data);
            }
        }
        std::string path(platform::regRootName(key.root));
        for (const auto& part : key.path)
            path += "\\" + part;
        std::vector<std::string> lines{std::string(kRegedit4Header)};
        appendRegedit4Key(path, node, lines);
        const auto again = parseRegedit4(joinRegedit4Lines(lines));
        if (again.size() != 1 || again[0].path != key.path ||
            again[0].values.size() != node.values.size()) {
            std::abort();
        }
        // Values are compared by position, so writing and parsing must keep the node's order too.
        for (std::size_t i = 0; i < node.values.size(); ++i) {
            const auto& v = again[0].values[i];
            const auto& w = node.values[i];
            if (v.name != w.name || v.type != w.type || v.data != w.data)
                std::abort();
        }
    }
    return 0;
}
