// kvcsv: looks rows up in a delimited text file, or prints it, through the table library.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/trace_switch.h"
#include "platform/dbfile/dbfile.h"
#include "platform/dbfile/table_file.h"
#include "tools/common/input_file.h"

namespace {

using namespace korvane::platform;

constexpr const char* kUsage = R"(Usage:
  kvcsv lookup [options] FILE TEXT   print the rows whose searched column matches TEXT
  kvcsv dump [options] FILE          print every row
  kvcsv --help

Options:
  --sep CHAR           field separator, one character or \t (default ;)
  --cols N             column count of the table (default 0: the widest line decides)
  --search-cols LIST   lookup: columns to search, e.g. "1" or "1,3" or "2-4" (default 1)
  --mode MODE          lookup: exact, start or end: the field equals, begins or ends
                       with TEXT (default exact)
  --ignore-case        lookup: letters match in either case (Windows-1252)
  --numbers            put "#ROW " before each row (its line number in the file)

Rows are printed as stored: their fields joined by the separator, bytes unchanged.
Exit status: 0 rows printed, 1 nothing matched, 2 error.
)";

// The command line after checking. Once parse returns, command is "lookup" or "dump", and text is
// non-empty for lookup and empty for dump.
struct Options {
    std::string command;
    std::string file;
    std::string text;
    char separator = ';';
    int columns = 0;
    std::string searchColumns = "1";
    // Zero stands for an exact match; otherwise it holds one of the library's match flags, which
    // main combines with the other search flags.
    std::uint32_t match = 0;
    bool ignoreCase = false;
    bool numbers = false;
};

// std::exit does not destroy the locals of the calling functions, so main closes the table before
// it can get here with one open.
[[noreturn]] void fail(const std::string& message) {
    std::cerr << "kvcsv: " << message << "\n";
    std::exit(2);
}

// Options may stand before, between or after the other arguments: those are collected first and
// judged once everything has been read. Each problem ends the program through fail, so a returned
// result is complete.
Options parse(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as the option's value whatever it looks like, so "--sep -" sets
        // a minus sign. Advancing i keeps the value from being read as an argument itself.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                fail(std::string(arg) + " needs a value (see kvcsv --help)");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--sep") {
            const std::string sep = value();
            // Matches the two characters backslash and t. A real tab is accepted by the
            // one-character branch below, while line ends are refused there because they separate
            // rows.
            if (sep == "\\t") {
                options.separator = '\t';
            } else if (sep.size() == 1 && sep != "\n" && sep != "\r") {
                options.separator = sep[0];
            } else {
                fail("--sep takes one character, not \"" + sep + "\"");
            }
        } else if (arg == "--cols") {
            const std::string cols = value();
            char* end = nullptr;
            const long n = std::strtol(cols.c_str(), &end, 10);
            // The empty test is needed because strtol reads nothing from "" and leaves end on the
            // terminator, which would look like a valid 0. Values too large for long are clamped
            // and fail the upper bound.
            if (cols.empty() || *end != '\0' || n < 0 || n > 65535) {
                fail("--cols takes a number from 0 to 65535, not \"" + cols + "\"");
            }
            options.columns = static_cast<int>(n);
        } else if (arg == "--search-cols") {
            options.searchColumns = value();
        } else if (arg == "--mode") {
            const std::string mode = value();
            if (mode == "exact") {
                options.match = 0;
            } else if (mode == "start") {
                options.match = kDbFileMatchStart;
            } else if (mode == "end") {
                options.match = kDbFileMatchEnd;
            } else {
                fail("--mode takes exact, start or end, not \"" + mode + "\"");
            }
        } else if (arg == "--ignore-case") {
            options.ignoreCase = true;
        } else if (arg == "--numbers") {
            options.numbers = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            fail("unknown option " + std::string(arg) + " (see kvcsv --help)");
        } else {
            // A lone "-" also lands here, since an option must be longer than one character. A
            // TEXT such as "-x" is refused as an unknown option.
            positional.emplace_back(arg);
        }
    }
    // The count includes the command word: three for lookup FILE TEXT, two for dump FILE. With no
    // arguments it is 2, and the test for an empty list below fails first, before positional[0] is
    // read.
    const std::size_t want = !positional.empty() && positional[0] == "lookup" ? 3 : 2;
    if (positional.empty() || (positional[0] != "lookup" && positional[0] != "dump") ||
        positional.size() != want) {
        fail("expected \"lookup FILE TEXT\" or \"dump FILE\" (see kvcsv --help)");
    }
    options.command = positional[0];
    options.file = positional[1];
    if (want == 3) {
        options.text = positional[2];
        if (options.text.empty()) {
            fail("lookup needs a non-empty TEXT; dump prints every row");
        }
    }
    return options;
}

// Carried through the library from one printField call to the next; row gathers the fields until
// the row is complete.
struct Printer {
    bool numbers;
    char separator;
    std::string row;
};

// Called once per field and relies on a row's fields arriving in order from 1 to colsInDatabase.
// With three columns, numbers on and file row 7, the calls build "#7 a", "#7 a;b" and "#7 a;b;c",
// and the last one writes the line. In a table with one column the same call starts and ends the
// row.
void printField(std::int32_t colsInDatabase, std::int32_t rowDatabase, std::int32_t, std::int32_t,
                std::int32_t colResult, const char* text, void* user) {
    auto& printer = *static_cast<Printer*>(user);
    if (colResult == 1) {
        printer.row = printer.numbers ? "#" + std::to_string(rowDatabase) + " " : "";
    } else {
        printer.row += printer.separator;
    }
    printer.row += text;
    if (colResult == colsInDatabase) {
        printer.row += '\n';
        std::fwrite(printer.row.data(), 1, printer.row.size(), stdout);
    }
}

std::string failure(std::int32_t code) {
    return dbfileErrorText(code) + " (" + std::to_string(code) + ")";
}

}  // namespace

int main(int argc, char** argv) {
    korvane::StartDebugFromArguments(argc, argv);
    const Options options = parse(argc, argv);
    // The cast loses nothing, because parse allows only 0 to 65535 columns.
    const DbFileHandle handle = dbfileOPEN(
        options.file.c_str(), static_cast<std::uint16_t>(options.columns), options.separator);
    if (handle == 0) {
        // Fetched first, before the calls below could run into errors of their own.
        const std::int32_t code = dbfileLASTERROR();
        std::error_code ec;
        const auto size = std::filesystem::file_size(options.file, ec);
        // Tells a file above the size limit from a real shortage of memory. Without the test of ec
        // a failed size query would pass as a huge file, since file_size then returns the largest
        // possible value. The shift by 20 turns bytes into MiB.
        if (code == kDbFileNoMemory && !ec && size > kMaxTableFileBytes) {
            fail("cannot open \"" + options.file + "\": it holds " + std::to_string(size) +
                 " bytes, more than the " + std::to_string(kMaxTableFileBytes >> 20) +
                 " MiB a table may hold (a table is read into memory whole); split it");
        }
        if (const std::string wrong = korvane::tools::inputFileProblem(options.file);
            !wrong.empty()) {
            fail("cannot open \"" + options.file + "\": " + wrong + " (" + failure(code) + ")");
        }
        fail("cannot open \"" + options.file + "\": " + failure(code) +
             "; check the path and that it is a readable text file");
    }
    Printer printer{options.numbers, options.separator, {}};
    std::uint32_t flags = 0;
    // For dump the flags stay 0 and the text is empty, so the default search column "1" is passed
    // along without the flag that announces it.
    if (options.command == "lookup") {
        flags = kDbFileSearchColumnsGiven | options.match |
                (options.ignoreCase ? kDbFileIgnoreCase : 0);
    }
    // The result is the number of rows, or a negative error code.
    const std::int32_t rows =
        dbfileSELECT(handle, options.text.c_str(), options.searchColumns.c_str(), "", 0, flags,
                     printField, &printer);
    // Closing and flushing come before the error test because fail does not return; rows already
    // printed then also appear before the message.
    dbfileCLOSE(handle);
    std::fflush(stdout);
    if (rows < 0) {
        fail("cannot read \"" + options.file + "\": " + failure(rows) +
             (rows == kDbFileInvalidParam ? "; check --search-cols against the table's columns"
                                          : ""));
    }
    // dump succeeds even for a table without rows; only a lookup that finds nothing gives 1.
    return options.command == "dump" || rows > 0 ? 0 : 1;
}
