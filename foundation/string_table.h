// String tables: the resource "modules" from which every user-visible text is looked up
// by numeric id.
//
// The program's own module holds the German texts; it is compiled in from
// data/lang/de/*.txt. Further languages are string-table data files loaded at run time by
// the logical name their language list gives them: "isdn_uk.dll" is the folder
// <resource dir>/lang/isdn_uk/, whose *.txt files together make the module.
//
// Data file format (UTF-8 in the repository; texts are converted to Windows-1252 on load):
//   # a comment line; blank lines are ignored
//   50100=Kein Fehler
// The id is a decimal number 0..65535; the text runs from after "=" to the end of the line,
// where \n, \r, \t and \\ stand for a line feed, carriage return, tab and backslash. Each
// subsystem keeps its texts in a file of its own (data/lang/de/capi.txt, ...); an id may
// appear only once in a module.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

class StringTableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class StringTable {
  public:
    StringTable(std::string name, std::map<std::uint32_t, std::string> texts)
        : name_(std::move(name)), texts_(std::move(texts)) {}

    // The name the module was loaded by ("isdn_uk.dll"; "" for the program's own module).
    const std::string& name() const { return name_; }
    // The text of `id` (Windows-1252), or nullptr when the module has none.
    const std::string* find(std::uint32_t id) const;
    std::size_t size() const { return texts_.size(); }

    // Adds the entries of one data file to `into`. Throws StringTableError naming
    // `source` and the line for a malformed line, a duplicate id or a character that
    // Windows-1252 cannot hold.
    static void parse(std::string_view utf8, std::string_view source,
                      std::map<std::uint32_t, std::string>& into);

  private:
    std::string name_;
    std::map<std::uint32_t, std::string> texts_;
};

// A module handle: shared and immutable, compared by identity. Null means "the program's
// own module" wherever a module is asked for.
using ResModule = std::shared_ptr<const StringTable>;

// The program's own module (the German texts compiled in).
const ResModule& programModule();

// The path a logical module name stands for: a name with a "/" is taken as a path as it
// stands; any other name, without a ".dll" ending, is a folder below <resource dir>/lang/.
std::string resModulePath(std::string_view logicalName);

// Loads the module of a logical name: a folder of *.txt data files or a single data file.
// Returns null when it is missing or malformed; `error` then says why.
ResModule loadResModule(std::string_view logicalName, std::string* error = nullptr);

// The text of `id` in `module`, or when it has none, in `fallback`; empty when neither has
// it. A null `module` or `fallback` is skipped.
std::string lookupResText(const ResModule& module, const ResModule& fallback, std::uint32_t id);

}  // namespace korvane
