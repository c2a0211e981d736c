#pragma once
// An INI text in memory, line by line. Lookups find sections ("[name]") and keys
// ("key=value") without regard to case (Windows-1252) and ignore blanks around names and
// values; a value in double quotes loses them. Changes touch only the lines they concern,
// so comments (lines beginning with ";"), blank lines and the order of everything else stay
// as they were. The first of repeated sections or keys is the one that counts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

class IniDocument {
  public:
    IniDocument() = default;
    // Takes the text's lines; its line end (CR LF or LF) is kept for saving.
    static IniDocument parse(std::string_view text);
    // The text to save: every line followed by the document's line end (CR LF for a new one).
    std::string text() const;

    // The value of `key` in `section`; nothing when either is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Replaces the value of an existing key (keeping its spelling) or adds the key at the end
    // of the section, adding the section at the end of the text when it is missing.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Remove a key, or a section with all its lines up to the next section; false when
    // there was nothing to remove.
    bool deleteKey(std::string_view section, std::string_view key);
    bool deleteSection(std::string_view section);

    // Names of the sections, and of the keys in a section, in text order.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

  private:
    struct Range {
        std::size_t header;  // index of the "[section]" line
        std::size_t end;     // one past the section's last line
    };
    std::optional<Range> findSection(std::string_view section) const;
    std::optional<std::size_t> findKey(const Range& range, std::string_view key) const;

    std::vector<std::string> lines_;
    std::string lineEnd_ = "\r\n";
};

}  // namespace korvane::platform
