/*
 * Keeps an INI text as a list of lines and answers every lookup by scanning them, with no index
 * that a change would have to update. Lookups and edits go through findSection, which yields a
 * range of line numbers, and mostly on through findKey within that range. A range holds only until
 * lines are inserted or erased, so each public call finds its own. Names and values are taken out
 * of the raw lines on demand, which leaves untouched lines in their original spelling.
 */
#include "platform/ini/ini_document.h"

#include "platform/base/case_fold.h"

namespace korvane::platform {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The section name of a "[name]" line.
std::optional<std::string_view> sectionName(std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    // Text after the first "]" is ignored and blanks inside the brackets are dropped: "[ Main ] x"
    // names the section "Main". A line with no "]" is no header and does not end the section
    // before it.
    const std::size_t close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

bool isComment(std::string_view line) {
    const std::string_view t = trim(line);
    // Blank lines count as comments too, so that key lookups and key lists pass over them.
    return t.empty() || t.front() == ';';
}

// The key of a "key=value" line (a line without "=" is a key without a value).
std::string_view keyName(std::string_view line) {
    return trim(line.substr(0, line.find('=')));
}

std::string valueOf(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return {};
    std::string_view v = trim(line.substr(eq + 1));
    // Just one outer pair of quotes goes, and the size check keeps a lone quote as it is. As the
    // split is at the first "=", the line k="a=b" gives a=b.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

}  // namespace

IniDocument IniDocument::parse(std::string_view text) {
    IniDocument doc;
    const std::size_t firstBreak = text.find('\n');
    if (firstBreak != std::string_view::npos) {
        // The first line break decides for the whole document: a text mixing both kinds is saved
        // with the first kind throughout. Without a break the default CR LF stays.
        doc.lineEnd_ = firstBreak > 0 && text[firstBreak - 1] == '\r' ? "\r\n" : "\n";
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        doc.lines_.emplace_back(line);
        // The last line had no line break. A text that does end in one leaves nothing after it, so
        // "a\n" and "a" both give one line, and text() ends both with a line end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return doc;
}

std::string IniDocument::text() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += lineEnd_;
    }
    return out;
}

std::optional<IniDocument::Range> IniDocument::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(lines_[i]);
        if (!name || !equalsIgnoreCase1252(*name, section))
            continue;
        // The section runs to the next header or the end of the text. For the lines "[a]", "x=1",
        // "", "[b]" section a is {0, 3}, so the blank line belongs to it.
        std::size_t end = i + 1;
        while (end < lines_.size() && !sectionName(lines_[end]))
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniDocument::findKey(const Range& range, std::string_view key) const {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        if (!isComment(lines_[i]) && equalsIgnoreCase1252(keyName(lines_[i]), key))
            return i;
    }
    return std::nullopt;
}

// Looks only in the first section of that name, even when a later one of the same name has the
// key. A key without "=" or with nothing after it gives an empty string, not nullopt.
std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const {
    const auto range = findSection(section);
    if (!range)
        return std::nullopt;
    const auto line = findKey(*range, key);
    if (!line)
        return std::nullopt;
    return valueOf(lines_[*line]);
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const auto range = findSection(section);
    if (!range) {
        // Parts the new section from the text above by one blank line, unless the text is empty or
        // already ends in one.
        if (!lines_.empty() && !trim(lines_.back()).empty())
            lines_.emplace_back();
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::string(key) + "=" + std::string(value));
        return;
    }
    if (const auto line = findKey(*range, key)) {
        // The whole line is rebuilt, so blanks around the key and the old value go: " Key = old"
        // becomes "Key=new".
        lines_[*line] = std::string(keyName(lines_[*line])) + "=" + std::string(value);
        return;
    }
    // After the section's last entry, before the blank lines that part it from the next.
    std::size_t at = range->end;
    // With the lines "[a]", "x=1", "", "[b]", at goes from 3 to 2 and the new key lands right
    // below x=1. The bound header + 1 keeps it below the header in a section without entries.
    while (at > range->header + 1 && trim(lines_[at - 1]).empty())
        --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  std::string(key) + "=" + std::string(value));
}

bool IniDocument::deleteKey(std::string_view section, std::string_view key) {
    const auto range = findSection(section);
    if (!range)
        return false;
    const auto line = findKey(*range, key);
    if (!line)
        return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
    return true;
}

bool IniDocument::deleteSection(std::string_view section) {
    const auto range = findSection(section);
    if (!range)
        return false;
    // The range includes comments and trailing blank lines, which go as well. A later section with
    // the same name stays and is the one found from then on.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
    return true;
}

std::vector<std::string> IniDocument::sections() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (const auto name = sectionName(line))
            names.emplace_back(*name);
    }
    return names;
}

// An unknown section and one without keys both give an empty list. Repeated keys are listed each
// time they occur, though value() reads only the first.
std::vector<std::string> IniDocument::keys(std::string_view section) const {
    std::vector<std::string> names;
    const auto range = findSection(section);
    if (!range)
        return names;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (!isComment(lines_[i]))
            names.emplace_back(keyName(lines_[i]));
    }
    return names;
}

}  // namespace korvane::platform
