// kvdb: lists, copies and generates the record-store files of the telephone's lists.
#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/records/record_catalog.h"
#include "foundation/text.h"
#include "foundation/trace_switch.h"

namespace {

using korvane::TJTable;
using korvane::TJTableType;

// 1 stands for a file that cannot be used and for any other failure while working, 2 for arguments
// that make no valid command, so a script can tell the two apart.
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// The caller picks the stream: standard output when help was asked for, standard error after a
// wrong call, so that the text never mixes with dumped records.
void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: kvdb dump TYPE FILE         print every record's fields, one a line\n"
                 "       kvdb copy TYPE IN OUT       load IN and save it as OUT\n"
                 "       kvdb gen TYPE N OUT [--seed S]  write N plausible records to OUT\n"
                 "       kvdb --help\n"
                 "TYPE is one of:\n");
    for (const auto& type : korvane::TableTypes()) {
        // The description is a view that need not end in a zero byte, so its length is passed
        // along; the name is copied into a string to get that ending.
        std::fprintf(out, "  %-11s %.*s\n", std::string(type.name).c_str(),
                     static_cast<int>(type.description.size()), type.description.data());
    }
    std::fprintf(out,
                 "A file that is cut short, holds a text without its end, begins with the\n"
                 "\"JFM2\" header of a phone book when TYPE is another table, or holds records\n"
                 "that are no TYPE's gives an error that names the file and the offset, and exit\n"
                 "code 1. Bad arguments give exit code 2.\n");
}

// UsageError and InputError are plain structs, not derived from std::exception, so main catches
// each by its own type and picks the exit code and whether the usage text follows.
struct UsageError {
    std::string message;
};

struct InputError {
    std::string message;
};

// Callers get a reference and need no null check. As it runs while the arguments of dump, copy and
// generate are prepared, an unknown type ends the program before a file is opened.
const TJTableType& tableType(std::string_view name) {
    const TJTableType* type = korvane::FindTableType(name);
    if (type == nullptr) {
        throw UsageError{"unknown table type \"" + std::string(name) + "\""};
    }
    return *type;
}

std::size_t parseCount(std::string_view text, std::string_view what) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses anything but digits to the end: "12x" stops before the x, "-1" does not fit an
    // unsigned type, and a number too large reports an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError{std::string(what) + " must be a whole number, not \"" + std::string(text) +
                         "\""};
    }
    return value;
}

// Loads a file whole and refuses it when it is not well-formed.
void loadStrict(TJTable& table, const std::string& fileName) {
    try {
        table.LoadFromFile(fileName);
    } catch (const korvane::EWrongTableFile& wrong) {
        throw InputError{fileName + ": offset 0: " + wrong.what()};
    }
    // A load can also come back without an exception and leave an issue behind. Without this test
    // dump would print, and copy would save, the records of a damaged file as if they were whole.
    if (const auto& issue = table.LastLoadIssue()) {
        throw InputError{fileName + ": offset " + std::to_string(issue->offset) + ": " +
                         issue->what};
    }
}

// The five bytes Windows-1252 leaves undefined would reach the terminal as C1 controls.
bool isUndefinedInCp1252(unsigned char c) {
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// Stored texts are Windows-1252; the terminal gets UTF-8, with control characters and the
// backslash escaped so that every field stays on its line.
std::string printable(std::string_view stored) {
    std::string escaped;
    for (const char ch : stored) {
        // Where char is signed, a stored byte such as 0xE9 is negative and would pass the test for
        // control characters below; as unsigned it is 233 and is kept.
        const auto c = static_cast<unsigned char>(ch);
        // A line feed becomes \x0a. The backslash itself becomes \x5c, so a stored text that
        // already reads \x0a cannot be mistaken for an escaped line feed.
        if (c < 0x20 || c == 0x7F || c == '\\' || isUndefinedInCp1252(c)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            escaped += escape;
        } else {
            escaped.push_back(ch);
        }
    }
    // Converted last, because the tests above look at single stored bytes; the escapes are plain
    // ASCII and come through unchanged.
    return korvane::cp1252ToUtf8(escaped);
}

int dump(const TJTableType& type, const std::string& fileName) {
    auto table = type.create();
    // The whole file is loaded and checked before the first line is printed, so a refused file
    // leaves nothing on standard output.
    loadStrict(*table, fileName);
    std::printf("# %s: %.*s, %zu records\n", fileName.c_str(),
                static_cast<int>(type.description.size()), type.description.data(),
                table->RecordCount());
    for (std::size_t i = 0; i < table->RecordCount(); ++i) {
        const auto& record = table->GetRecord(i);
        korvane::RecordFieldList fields;
        record.DescribeFields(fields);
        std::printf("record %zu\n", i + 1);
        for (const auto& field : fields) {
            std::printf("%s: %s\n", field.name.c_str(), printable(field.value).c_str());
        }
    }
    return 0;
}

int copy(const TJTableType& type, const std::string& in, const std::string& out) {
    auto table = type.create();
    // Loaded and checked before the save, so a refused input never gets as far as writing the
    // output file.
    loadStrict(*table, in);
    table->SaveToFile(out);
    return 0;
}

int generate(const TJTableType& type, std::size_t count, const std::string& out,
             std::uint32_t seed) {
    auto table = type.create();
    // The seed is 1 unless --seed gives another; nothing here takes it from the clock.
    korvane::SampleRandom random(seed);
    korvane::AppendSamples(*table, count, random, type.fillPlausible);
    table->SaveToFile(out);
    return 0;
}

int run(std::vector<std::string> args) {
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            printUsage(stdout);
            return 0;
        }
        if (args[i] == "--seed") {
            if (i + 1 >= args.size()) {
                throw UsageError{"--seed needs a number"};
            }
            seed = static_cast<std::uint32_t>(parseCount(args[i + 1], "the seed"));
            // The option and its value are taken out, so --seed may stand anywhere and the counts
            // below see only the command's own words: "gen TYPE 5 OUT --seed 7" leaves four.
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            // The next word has moved to index i, and this cancels the loop's ++i so that it is
            // looked at too. At i = 0 the unsigned value wraps round and the ++i brings it back to
            // 0.
            --i;
        }
    }
    if (args.empty()) {
        throw UsageError{"no command given"};
    }
    // Refers into args, which must not change from here on.
    const std::string& command = args[0];
    if (command == "dump" && args.size() == 3) {
        return dump(tableType(args[1]), args[2]);
    }
    if (command == "copy" && args.size() == 4) {
        return copy(tableType(args[1]), args[2], args[3]);
    }
    if (command == "gen" && args.size() == 4) {
        return generate(tableType(args[1]), parseCount(args[2], "N"), args[3], seed);
    }
    throw UsageError{"unknown command or wrong number of arguments: \"" + command + "\""};
}

}  // namespace

int main(int argc, char** argv) {
    korvane::StartDebugFromArguments(argc, argv);
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "kvdb: %s\n", e.message.c_str());
        printUsage(stderr);
        return kExitUsage;
    } catch (const InputError& e) {
        std::fprintf(stderr, "kvdb: %s\n", e.message.c_str());
        // The usage text is left out here: the arguments were right, and it would bury the message
        // with the file and the offset.
        return kExitBadInput;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvdb: %s\n", e.what());
        return kExitBadInput;
    }
}
