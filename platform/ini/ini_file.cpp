/*
 * Reads and writes single INI entries straight from and to disk, keeping nothing in memory between
 * calls. Reads go through load and turn any failure into the caller's default. Writes and
 * deletions go through modify, which locks, reads the current content, applies a small change
 * function and saves only if that function reports a change. Names and values to be written are
 * checked before the lock is taken.
 */
#include "platform/ini/ini_file.h"

#include <cerrno>
#include <functional>

#include "platform/base/file_lock.h"
#include "platform/base/settings_folder.h"
#include "platform/ini/ini_document.h"

namespace korvane::platform {
namespace {

IniDocument load(const std::filesystem::path& file) {
    std::string text;
    // A failed read gives an empty document, in which no key is found, so the readers need no
    // error path of their own.
    if (!readWholeFile(file, kIniFileMaxBytes, text).ok())
        return {};
    return IniDocument::parse(text);
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Names and values that would read back differently or break other lines are refused.
IoResult checkEntry(std::string_view section, std::string_view key, std::string_view value) {
    const bool badSection =
        section.empty() || hasLineBreak(section) || section.find(']') != std::string_view::npos;
    // A key starting with "[" could read back as a section header and one starting with ";" as a
    // comment. The empty test comes first because front() needs at least one character.
    const bool badKey = key.empty() || hasLineBreak(key) ||
                        key.find('=') != std::string_view::npos || key.front() == '[' ||
                        key.front() == ';';
    if (badSection || badKey || hasLineBreak(value)) {
        return {EINVAL, "cannot write [" + std::string(section) + "] " + std::string(key) +
                            ": section and key names must not be empty or hold line breaks, "
                            "\"]\" (section) or \"=\" (key), and values no line breaks"};
    }
    return {};
}

// Runs `change` on the newest content under the lock and saves when it reports a change.
IoResult modify(const std::filesystem::path& file,
                const std::function<bool(IniDocument&)>& change) {
    // The lock must be held before the read: if two writers read the same old content, the later
    // save would drop the earlier change. Being local to the function, it spans the read, the
    // change and the save.
    FileLock lock;
    if (IoResult locked = FileLock::lockExclusive(file, lock); !locked.ok())
        return locked;
    removeStaleTempFiles(file);
    std::string text;
    const IoResult read = readWholeFile(file, kIniFileMaxBytes, text);
    // A missing file is the one read error let through: it counts as an empty document, so that a
    // first write can create the file.
    if (!read.ok() && read.error != ENOENT)
        return read;  // never replace what could not be read
    IniDocument doc = IniDocument::parse(text);
    // Nothing changed counts as success and leaves the file unwritten.
    if (!change(doc))
        return {};
    return writeFileAtomically(file, doc.text(), 0600);
}

}  // namespace

std::filesystem::path iniFilePath(std::string_view name) {
    // Any slash will do, so "./a.ini" is relative to the working directory, not to the settings
    // folder.
    if (name.find('/') != std::string_view::npos)
        return std::filesystem::path(name);
    const std::filesystem::path folder = settingsFolder("KORVANE_INI_DIR");
    return folder / std::filesystem::path(name);
}

std::string readIniString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view def) {
    const auto value = load(file).value(section, key);
    return value ? *value : std::string(def);
}

// Converts as much of the text as fits the pattern and never fails: "-12abc" gives -12, "abc"
// gives 0, and "+ 5" gives 0 because a blank after the sign ends the number.
std::int32_t parseIniInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    unsigned base = 10;
    // Needs both characters, so a lone "0" stays decimal. "0x1F" gives 1, then 1 * 16 + 15 = 31,
    // and "0x" with no digits after it gives 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    std::uint32_t value = 0;  // wraps like the 32-bit conversion it stands in for
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        value = value * base + digit;
    }
    // Negating in unsigned arithmetic avoids signed overflow: "-2147483648" comes out as the
    // smallest 32-bit integer. Larger input wraps, so "4294967295" gives -1.
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::int32_t readIniInteger(const std::filesystem::path& file, std::string_view section,
                            std::string_view key, std::int32_t def) {
    const auto value = load(file).value(section, key);
    // Only a missing or empty value gives def; a value with no digits in it is converted and gives
    // 0.
    if (!value || value->empty())
        return def;
    return parseIniInteger(*value);
}

IoResult writeIniString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value) {
    if (IoResult bad = checkEntry(section, key, value); !bad.ok())
        return bad;
    return modify(file, [&](IniDocument& doc) {
        // Compares with the value as a reader would get it, without blanks and outer quotes, so
        // writing abc over "abc" in quotes changes nothing. A missing key is unequal even to an
        // empty value and is therefore added.
        if (doc.value(section, key) == std::string(value))
            return false;
        doc.setValue(section, key, value);
        return true;
    });
}

IoResult writeIniInteger(const std::filesystem::path& file, std::string_view section,
                         std::string_view key, std::int32_t value) {
    // Written in decimal, which parseIniInteger turns back into the same number over the whole
    // 32-bit range.
    return writeIniString(file, section, key, std::to_string(value));
}

IoResult deleteIniKey(const std::filesystem::path& file, std::string_view section,
                      std::string_view key) {
    // Deleting a key that does not exist, or from a missing file, succeeds without a save, as
    // deleteKey then returns false.
    return modify(file, [&](IniDocument& doc) { return doc.deleteKey(section, key); });
}

IoResult deleteIniSection(const std::filesystem::path& file, std::string_view section) {
    return modify(file, [&](IniDocument& doc) { return doc.deleteSection(section); });
}

}  // namespace korvane::platform
