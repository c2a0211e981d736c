/*
 * Turns registry key trees into REGEDIT4 text, and such text into keys that can be applied to a
 * registry store. Export gathers lines recursively and joins them at the end. Import first parses
 * the whole text into a list without touching the store, so a malformed line is reported before
 * anything is changed; the list is then applied one root at a time. Writer and parser must stay in
 * step on escapes, hex wrapping and value types, or exported values will not come back the same.
 */
#include "foundation/regedit4.h"

#include <cstdio>
#include <map>

namespace korvane {

using platform::RegKeyNode;
using platform::RegResult;
using platform::RegRoot;
using platform::RegValue;

namespace {

constexpr std::size_t kBytesPerContinuationLine = 25;

// Text of a REG_SZ value that the quoted form carries unchanged: one terminating zero byte
// at the end, no other zero byte and no line break.
bool quotableText(const std::vector<std::uint8_t>& data) {
    // Data without a final zero, empty data included, has to go out as hex: the parser adds one
    // zero byte to each quoted text and would change it.
    if (data.empty() || data.back() != 0)
        return false;
    // The parser takes a quoted text from a single line, so a line break inside would cut it off
    // before its closing quote.
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] == 0 || data[i] == '\r' || data[i] == '\n')
            return false;
    }
    return true;
}

std::string quotedRegText(std::string_view text) {
    return "\"" + regedit4Escape(text) + "\"";
}

}  // namespace

std::string regedit4Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        // The text a\b"c comes out as a\\b\"c, which quotedText turns back.
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string regedit4Hex(std::string_view prefix, const std::vector<std::uint8_t>& data) {
    std::string out(prefix);
    char digits[3];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02X", data[i]);
        out += digits;
        // The last byte gets neither comma nor break, so 26 bytes stay on one line and the 27th
        // opens a second. Empty data leaves the prefix alone, which hexValue reads back as no
        // bytes.
        if (i + 1 == data.size())
            break;
        out.push_back(',');
        if (i > 0 && i % kBytesPerContinuationLine == 0)
            out += "\\\r\n";
    }
    return out;
}

std::string regedit4ValueLine(const RegValue& value) {
    std::string line = value.name.empty() ? std::string("@") : quotedRegText(value.name);
    line.push_back('=');
    // Whatever does not fit its short form falls through to the last branch: a REG_DWORD of 3
    // bytes is written as hex(4): with just those 3 bytes.
    if (value.type == platform::kRegSz && quotableText(value.data)) {
        line += quotedRegText(std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                               value.data.size() - 1));
    } else if (value.type == platform::kRegDword && value.data.size() == 4) {
        // The lowest byte is stored first: 2A 00 00 00 gives 0000002A. The top byte is made
        // unsigned before its shift, since from 80 hex up the result does not fit a signed int.
        const std::uint32_t v = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                                static_cast<std::uint32_t>(value.data[3]) << 24;
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08X", v);
        line += text;
    } else if (value.type == platform::kRegBinary) {
        line += regedit4Hex("hex:", value.data);
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        line += regedit4Hex(prefix, value.data);
    }
    return line;
}

void appendRegedit4Key(const std::string& keyPath, const RegKeyNode& key,
                       std::vector<std::string>& lines) {
    lines.emplace_back();
    lines.push_back("[" + keyPath + "]");
    // Values must come before the subkeys: the parser gives a value line to the last header above
    // it.
    for (const auto& value : key.values)
        lines.push_back(regedit4ValueLine(value));
    for (const auto& sub : key.subkeys)
        appendRegedit4Key(keyPath + "\\" + sub.name, sub, lines);
}

std::string joinRegedit4Lines(const std::vector<std::string>& lines) {
    std::string text;
    // One element may span several lines of the file, since wrapped hex data brings its own
    // breaks.
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// ---- parser

Regedit4Error::Regedit4Error(int line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Takes a CR off the end as well, so lines ending in CR LF and in LF look alike to the parser.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses 1..maxDigits hexadecimal digits that make up all of `text`.
bool parseHexNumber(std::string_view text, std::size_t maxDigits, std::uint32_t& out) {
    if (text.empty() || text.size() > maxDigits)
        return false;
    out = 0;
    // Digits shift in from the right: 2A gives 2, then 2 * 16 + 10 = 42. After a bad digit `out`
    // is left partly built, and the callers throw.
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        out = out << 4 | static_cast<std::uint32_t>(d);
    }
    return true;
}

// Walks the text once with views into it, so the text must outlive the parser. The last entry of
// keys_ is the key that value lines belong to. An instance is good for one run.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::vector<Regedit4Key> run() {
        std::string_view line;
        bool sawHeader = false;
        while (nextLine(line)) {
            const std::string_view t = trimmed(line);
            // Until the header is seen only blank lines may pass. A comment line above it is
            // refused, because comments are recognized further down.
            if (!sawHeader) {
                if (t.empty())
                    continue;
                if (t != kRegedit4Header)
                    fail("the text does not begin with \"REGEDIT4\"");
                sawHeader = true;
                continue;
            }
            if (t.empty() || t.front() == ';')
                continue;
            if (t.front() == '[') {
                keyHeader(t);
            } else if (t.front() == '"' || t.front() == '@') {
                valueLine(t);
            } else {
                fail("expected a [key] header or a \"name\"=value line");
            }
        }
        if (!sawHeader)
            fail("the text does not begin with \"REGEDIT4\"");
        return std::move(keys_);
    }

  private:
    [[noreturn]] void fail(const std::string& what) const { throw Regedit4Error(lineNo_, what); }

    // hexValue also calls this for continuation lines, so lineNo_ counts every line of the text
    // and errors name the line really read. A final LF does not yield one more empty line.
    bool nextLine(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        const std::size_t end = text_.find('\n', pos_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line = text_.substr(pos_, stop - pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        ++lineNo_;
        return true;
    }

    void keyHeader(std::string_view t) {
        const std::size_t close = t.rfind(']');
        if (close == std::string_view::npos || close != t.size() - 1) {
            fail("a key header must end with \"]\"");
        }
        std::string_view inner = t.substr(1, close - 1);
        Regedit4Key key;
        if (!inner.empty() && inner.front() == '-') {
            key.remove = true;
            inner.remove_prefix(1);
        }
        // For [-HKCU\Software\X] the minus is gone by now, the root name is HKCU and the path
        // Software\X. Without a backslash the whole text is the root name and the path is empty.
        const std::size_t cut = inner.find('\\');
        const std::string_view rootName = inner.substr(0, cut);
        const auto root = platform::regRootFromName(rootName);
        if (!root)
            fail("\"" + std::string(rootName) + "\" is not a registry root");
        key.root = *root;
        const std::string_view path =
            cut == std::string_view::npos ? std::string_view() : inner.substr(cut + 1);
        if (!platform::splitKeyPath(path, key.path)) {
            fail("invalid key path \"" + std::string(path) + "\"");
        }
        // applyKey relies on this: it splits the last name off the path of a deleted key, which
        // needs at least one name.
        if (key.remove && key.path.empty())
            fail("a root cannot be deleted");
        keys_.push_back(std::move(key));
    }

    // Reads a quoted string starting at t[0] == '"'; returns the rest after the closing quote.
    std::string_view quotedText(std::string_view t, std::string& out) {
        out.clear();
        for (std::size_t i = 1; i < t.size(); ++i) {
            const char c = t[i];
            if (c == '"')
                return t.substr(i + 1);
            // Only a doubled backslash and an escaped quote are undone. Any other backslash stays,
            // so C:\new keeps its backslash and its n.
            if (c == '\\' && i + 1 < t.size() && (t[i + 1] == '\\' || t[i + 1] == '"')) {
                out.push_back(t[++i]);
            } else {
                out.push_back(c);
            }
        }
        fail("a quoted text has no closing quote");
    }

    void valueLine(std::string_view t) {
        if (keys_.empty())
            fail("a value line before the first [key] header");
        Regedit4Key& key = keys_.back();
        if (key.remove)
            fail("a value line below a key that is deleted");

        Regedit4Value value;
        std::string_view rest;
        if (t.front() == '@') {
            rest = t.substr(1);
        } else {
            rest = quotedText(t, value.name);
        }
        if (!platform::isValidValueName(value.name))
            fail("invalid value name");
        rest = trimmed(rest);
        if (rest.empty() || rest.front() != '=')
            fail("expected \"=\" after the value name");
        rest = trimmed(rest.substr(1));

        if (rest == "-") {
            value.remove = true;
        } else if (!rest.empty() && rest.front() == '"') {
            std::string text;
            if (!trimmed(quotedText(rest, text)).empty())
                fail("text after the closing quote");
            value.type = platform::kRegSz;
            value.data.assign(text.begin(), text.end());
            value.data.push_back(0);
        } else if (rest.substr(0, 6) == "dword:") {
            std::uint32_t v = 0;
            if (!parseHexNumber(rest.substr(6), 8, v))
                fail("dword: needs 1 to 8 hex digits");
            value.type = platform::kRegDword;
            // Lowest byte first, the reverse of regedit4ValueLine: dword:2a gives 2A 00 00 00.
            value.data = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        } else if (rest.substr(0, 3) == "hex") {
            hexValue(rest.substr(3), value);
        } else {
            fail("unknown value data; expected \"text\", dword:, hex: or hex(N):");
        }
        key.values.push_back(std::move(value));
    }

    // Plain hex: means binary, while hex(7): sets type 7. The bytes run on over as many lines as
    // end in a backslash.
    void hexValue(std::string_view rest, Regedit4Value& value) {
        value.type = platform::kRegBinary;
        if (!rest.empty() && rest.front() == '(') {
            const std::size_t close = rest.find(')');
            if (close == std::string_view::npos ||
                !parseHexNumber(rest.substr(1, close - 1), 8, value.type)) {
                fail("hex(N): needs a hexadecimal type number");
            }
            rest = rest.substr(close + 1);
        }
        if (rest.empty() || rest.front() != ':')
            fail("expected \":\" after hex");
        rest.remove_prefix(1);

        for (;;) {
            // Trimming comes first, so that blanks or a CR behind the backslash do not hide it.
            rest = trimmed(rest);
            const bool continues = !rest.empty() && rest.back() == '\\';
            if (continues)
                rest.remove_suffix(1);
            hexBytes(rest, value.data);
            if (!continues)
                return;
            // This line is taken here and not seen by run(), so an empty line ends the value and a
            // comment line is refused as a bad byte.
            std::string_view next;
            if (!nextLine(next))
                fail("the hex data ends with \"\\\" on the last line");
            rest = next;
        }
    }

    void hexBytes(std::string_view list, std::vector<std::uint8_t>& out) {
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view item = trimmed(list.substr(0, comma));
            std::uint32_t byte = 0;
            // An empty item passes only at the end of the list, where a comma may stand before a
            // continuation backslash: 01,02, gives two bytes, while 01,,02 fails.
            if (!item.empty() || comma != std::string_view::npos) {
                if (!parseHexNumber(item, 2, byte)) {
                    fail("\"" + std::string(item) + "\" is not a hex byte");
                }
                out.push_back(static_cast<std::uint8_t>(byte));
            }
            if (comma == std::string_view::npos)
                return;
            list.remove_prefix(comma + 1);
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int lineNo_ = 0;
    std::vector<Regedit4Key> keys_;
};

void applyKey(const Regedit4Key& key, RegKeyNode& top) {
    if (key.remove) {
        // For Software\X the parent Software is looked up and X deleted from it. A parent that is
        // not found means there is nothing to delete, and is no error.
        std::vector<std::string> parent(key.path.begin(), key.path.end() - 1);
        if (RegKeyNode* node = platform::findKey(top, parent))
            node->deleteSubkey(key.path.back());
        return;
    }
    RegKeyNode& node = platform::createKey(top, key.path);
    for (const auto& value : key.values) {
        if (value.remove) {
            node.deleteValue(value.name);
        } else {
            node.setValue(value.name, value.type, value.data);
        }
    }
}

}  // namespace

std::vector<Regedit4Key> parseRegedit4(std::string_view text) {
    return Parser(text).run();
}

RegResult importRegedit4(platform::Registry& store, const std::vector<Regedit4Key>& keys,
                         RegRoot* failedRoot) {
    // Holds pointers into `keys`, in text order within each root, so a key deleted and then given
    // again further down is created anew. The roots themselves go in the order of RegRoot, not of
    // the text.
    std::map<RegRoot, std::vector<const Regedit4Key*>> byRoot;
    for (const auto& key : keys)
        byRoot[key.root].push_back(&key);
    for (const auto& [root, rootKeys] : byRoot) {
        const auto& batch = rootKeys;  // a lambda cannot capture a structured binding in C++20
        const RegResult r = store.update(root, [&](RegKeyNode& top, bool& changed) {
            for (const Regedit4Key* key : batch)
                applyKey(*key, top);
            changed = true;
            return platform::kRegSuccess;
        });
        // The first failure ends the import. Roots updated before it keep their changes, and
        // `failedRoot` is written only here.
        if (r != platform::kRegSuccess) {
            if (failedRoot)
                *failedRoot = root;
            return r;
        }
    }
    return platform::kRegSuccess;
}

}  // namespace korvane
