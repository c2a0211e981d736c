/*
 * Builds tables that map a number to a Windows-1252 text, from the texts built into the program or
 * from files of a language module. Both ways run through StringTable::parse, which throws on the
 * first bad line; loadResModule turns that into a null module and a message, while programModule
 * lets it through. lookupResText then asks one module and, where that has no text, a second one.
 */
#include "foundation/string_table.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "foundation/folders.h"
#include "foundation/program_strings.h"
#include "foundation/text.h"
#include "platform/base/atomic_file.h"
#include "platform/base/never_destroyed.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string unescape(std::string_view text, const std::string& where) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character behind the backslash, so a doubled backslash followed by n
        // gives a backslash and an n, not a line break.
        if (++i == text.size()) {
            throw StringTableError(where + ": a backslash ends the line (write \\\\ for one)");
        }
        switch (text[i]) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                throw StringTableError(where + ": unknown escape \\" + std::string(1, text[i]) +
                                       " (use \\n, \\r, \\t or \\\\)");
        }
    }
    return out;
}

// A string table is a few hundred kilobytes; more is no string table.
constexpr std::size_t kMaxStringTableBytes = 16u << 20;

std::string readFile(const fs::path& path) {
    std::string text;
    if (const platform::IoResult read = platform::readWholeFile(path, kMaxStringTableBytes, text);
        !read.ok()) {
        throw StringTableError("cannot read string table: " + read.detail);
    }
    return text;
}

}  // namespace

// The pointer leads into the table itself and is good only while the table lives.
const std::string* StringTable::find(std::uint32_t id) const {
    const auto it = texts_.find(id);
    return it == texts_.end() ? nullptr : &it->second;
}

void StringTable::parse(std::string_view utf8, std::string_view source,
                        std::map<std::uint32_t, std::string>& into) {
    // Entries are added to what `into` already holds, so several files can form one module. On an
    // error the lines read before it stay in `into`.
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t end = utf8.find('\n', pos);
        if (end == std::string_view::npos) {
            end = utf8.size();
        }
        std::string_view line = utf8.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string where = std::string(source) + ":" + std::to_string(lineNo);
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        // Only the first = divides the line, so a text may hold more of them. Blanks around the id
        // are dropped, but the text keeps its own, even right after the =.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            throw StringTableError(where + ": expected <id>=<text>");
        }
        std::string_view idText = line.substr(first, eq - first);
        while (!idText.empty() && (idText.back() == ' ' || idText.back() == '\t')) {
            idText.remove_suffix(1);
        }
        std::uint32_t id = 0;
        // The order of these tests matters: stoul runs only on one to five digits, so it can
        // neither throw nor overflow. 99999 gets that far and fails the comparison; 007 is read as
        // 7.
        if (idText.empty() || idText.size() > 5 ||
            !std::all_of(idText.begin(), idText.end(),
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            (id = static_cast<std::uint32_t>(std::stoul(std::string(idText)))) > 65535) {
            throw StringTableError(where + ": the id \"" + std::string(idText) +
                                   "\" is not a number from 0 to 65535");
        }
        bool exact = true;
        // Escapes are undone before the conversion. A ? put in for a character that does not fit
        // is never stored, as an inexact result throws.
        std::string text = utf8ToCp1252(unescape(line.substr(eq + 1), where), '?', &exact);
        if (!exact) {
            throw StringTableError(where +
                                   ": the text holds a character that Windows-1252 "
                                   "cannot represent (or is not valid UTF-8)");
        }
        // emplace leaves an existing entry alone and reports it, which also catches an id repeated
        // in another file of the module.
        if (!into.emplace(id, std::move(text)).second) {
            throw StringTableError(where + ": the id " + std::to_string(id) +
                                   " is defined twice in this module");
        }
    }
}

// Never destroyed: the texts of what the process says while it ends through exit().
const ResModule& programModule() {
    static NeverDestroyed<const ResModule> module([] {
        std::map<std::uint32_t, std::string> texts;
        for (std::size_t i = 0; i < kProgramStringFileCount; ++i) {
            StringTable::parse(kProgramStringFiles[i].text, kProgramStringFiles[i].name, texts);
        }
        return std::make_shared<const StringTable>("", std::move(texts));
    }());
    return module.get();
}

std::string resModulePath(std::string_view logicalName) {
    if (logicalName.find('/') != std::string_view::npos) {
        return std::string(logicalName);
    }
    // The names german.dll and german both lead to lang/german below the resource folder. A name
    // with a slash was returned above unchanged, extension included.
    std::string stem(logicalName);
    if (stem.size() > 4 && cp1252SameText(std::string_view(stem).substr(stem.size() - 4), ".dll")) {
        stem.resize(stem.size() - 4);
    }
    return (fs::path(resourceDir()) / "lang" / stem).string();
}

ResModule loadResModule(std::string_view logicalName, std::string* error) {
    const fs::path path = resModulePath(logicalName);
    try {
        std::vector<fs::path> files;
        std::error_code ec;
        // With `ec` a failed look counts as no directory and no file, and ends in the "not found"
        // message. The iterator below may throw, which the catch takes as well.
        if (fs::is_directory(path, ec)) {
            for (const auto& entry : fs::directory_iterator(path)) {
                if (entry.is_regular_file() && entry.path().extension() == ".txt") {
                    files.push_back(entry.path());
                }
            }
            // A directory is listed in no fixed order; sorting makes a repeated id be reported for
            // the same file each time.
            std::sort(files.begin(), files.end());
        } else if (fs::is_regular_file(path, ec)) {
            files.push_back(path);
        } else {
            throw StringTableError("language module \"" + std::string(logicalName) +
                                   "\" not found (looked for \"" + path.string() + "\")");
        }
        std::map<std::uint32_t, std::string> texts;
        for (const auto& file : files) {
            StringTable::parse(readFile(file), file.string(), texts);
        }
        return std::make_shared<const StringTable>(std::string(logicalName), std::move(texts));
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return nullptr;
    }
}

std::string lookupResText(const ResModule& module, const ResModule& fallback, std::uint32_t id) {
    // An empty text counts as missing, so an entry left blank in `module` gets the fallback's
    // text. Either module may be null; when neither has a text, the result is empty.
    for (const ResModule* m : {&module, &fallback}) {
        if (*m) {
            if (const std::string* text = (*m)->find(id); text != nullptr && !text->empty()) {
                return *text;
            }
        }
    }
    return {};
}

}  // namespace korvane
