// kvreg: reads and changes the settings store from the command line, and exports and
// imports REGEDIT4 files. Names and data on the command line and the terminal are UTF-8;
// the store and the REGEDIT4 files hold Windows-1252.

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ez_registry.h"
#include "foundation/regedit4.h"
#include "foundation/text.h"
#include "foundation/trace_switch.h"
#include "platform/base/atomic_file.h"

namespace {

using korvane::EEzRegistryError;
using namespace korvane::platform;

// Goes to standard output for --help and to standard error after a UsageError. The exit codes
// listed here must match what main returns.
constexpr const char* kUsage = R"(Usage: kvreg [--root ROOT] [--file STORE] COMMAND ARGUMENTS...

Reads and changes the settings store of Korvane.

Commands:
  get KEY [NAME]            print a value (no NAME, "" or "@": the key's default value)
  set KEY NAME TYPE DATA    write a value; TYPE is sz (text), dword (decimal or 0x...)
                            or binary (hex digits, e.g. 01ab02)
  delete KEY [NAME]         delete a value, or without NAME the key and all below it
  list KEY                  list the subkeys ("name\") and values (name, type, data)
  export KEY FILE           write KEY and its subkeys as a REGEDIT4 file
  import FILE               read a REGEDIT4 file into the store

KEY is a backslash path below the root, e.g. "Software\Dravenholt Software\Korvane 2\Settings".

Options:
  --root ROOT    HKCU (default), HKLM, HKCR, HKU, HKCC, HKDD, HKPD, a full name such as
                 HKEY_LOCAL_MACHINE, or the index 0 to 6
  --file STORE   the store file of that root (default: the user's settings folder,
                 $XDG_CONFIG_HOME/Korvane 2/<ROOT NAME>.kvreg)
  --help         show this text

Exit status: 0 done, 1 the store or a file failed, 2 bad arguments.
)";

// Thrown for a mistake on the command line; main prints the text together with the usage and
// returns 2.
struct UsageError {
    std::string what;
};

// A store failure with the store's own error text.
struct StoreError {
    std::string what;
};

// The store holds Windows-1252 text; a character outside it would become "?" for good.
std::string toStore(const std::string& utf8) {
    // This flag, and not a search for "?" in the result, decides whether something was lost,
    // because a question mark typed by the user is valid text.
    bool lossless = true;
    std::string stored = korvane::utf8ToCp1252(utf8, '?', &lossless);
    if (!lossless) {
        throw UsageError{"\"" + utf8 +
                         "\" holds a character that the settings store cannot keep (it stores "
                         "Windows-1252 text: Western European letters and signs); nothing was "
                         "changed"};
    }
    return stored;
}
// Counterpart of toStore: names and text read from the store pass through here before they are
// printed.
std::string toTerminal(const std::string& cp1252) {
    return korvane::cp1252ToUtf8(cp1252);
}

// Both "@" and "" stand for the key's default value, whose stored name is empty. The list command
// prints that name as "@", so what it shows can be typed back.
std::string valueName(const std::string& arg) {
    return arg == "@" ? std::string() : toStore(arg);
}

// Joins the text of the code, the place and sometimes the store's detail, then throws. Being
// noreturn, it lets callers carry on after their if without a return. The root must be the one
// where the call failed, since the detail is fetched for that root.
[[noreturn]] void storeFailure(Registry& store, RegRoot root, RegResult code,
                               const std::string& what) {
    std::string text = EEzRegistryError(code).what();
    text += ": " + what;
    const std::string detail = store.errorDetail(root);
    // The detail is added for trouble with the store file: damaged, unreadable, not writable or
    // disk full. For other codes the code's text and the place stand alone.
    if (code == kRegCorrupt || code == kRegCannotRead || code == kRegCannotWrite ||
        code == kRegDiskFull) {
        if (!detail.empty())
            text += " (" + detail + ")";
    }
    throw StoreError{text};
}

// Writes two lower-case digits per byte, high half first, so 0x0A becomes "0a". The kept leading
// zero is what lets parseData read the text back as binary.
std::string hexText(const std::vector<std::uint8_t>& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : data) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// The names sz, dword and binary are the ones parseData accepts; the others are for display. A
// type without a name here is shown by its number.
std::string typeName(std::uint32_t type) {
    switch (type) {
        case kRegSz:
            return "sz";
        case kRegExpandSz:
            return "expand_sz";
        case kRegBinary:
            return "binary";
        case kRegDword:
            return "dword";
        case kRegMultiSz:
            return "multi_sz";
        default:
            return "type(" + std::to_string(type) + ")";
    }
}

std::string dataText(const RegValue& value) {
    if ((value.type == kRegSz || value.type == kRegExpandSz)) {
        std::string text(value.data.begin(), value.data.end());
        // Drops the terminator and whatever follows it. Without a zero byte, find returns npos and
        // substr keeps the whole text.
        text = text.substr(0, text.find('\0'));
        return toTerminal(text);
    }
    // A dword that is not exactly four bytes long falls through to the hex output, which keeps the
    // indexing below within the data.
    if (value.type == kRegDword && value.data.size() == 4) {
        // The lowest byte comes first: 01 02 00 00 gives 1 + 2 * 256 = 513. The top byte is cast
        // before its shift because it would otherwise be an int, which cannot hold 0x80 << 24.
        const std::uint32_t v = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                                static_cast<std::uint32_t>(value.data[3]) << 24;
        return std::to_string(v);
    }
    return hexText(value.data);
}

// Turns TYPE and DATA into the bytes to store and sets regType to match. Bad input ends in a
// UsageError, so a caller that gets a result can use both.
std::vector<std::uint8_t> parseData(const std::string& type, const std::string& data,
                                    std::uint32_t& regType) {
    std::vector<std::uint8_t> out;
    if (type == "sz") {
        regType = kRegSz;
        const std::string text = toStore(data);
        out.assign(text.begin(), text.end());
        // The terminating zero is part of the stored data: "ab" is kept as 61 62 00, and empty
        // text as a single zero byte.
        out.push_back(0);
    } else if (type == "dword") {
        regType = kRegDword;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an older error would
        // make a good number look bad.
        errno = 0;
        const long long v = std::strtoll(data.c_str(), &end, 0);
        // Trailing text as in "12x" leaves end before the terminator. Empty data needs its own
        // test, since strtoll returns 0 for it with end at the terminator. The range takes in both
        // signed and unsigned 32-bit numbers.
        if (data.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > UINT32_MAX) {
            throw UsageError{"\"" + data + "\" is not a 32-bit number (decimal or 0x hex)"};
        }
        // Negative numbers wrap modulo 2^32: -1 is stored as 4294967295, and dataText prints it
        // that way.
        const auto u = static_cast<std::uint32_t>(v);
        // Lowest byte first, the order dataText expects: 258, which is 0x102, becomes 02 01 00 00.
        out = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
               static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    } else if (type == "binary") {
        regType = kRegBinary;
        std::string digits;
        for (char c : data) {
            // Separators are skipped wherever they stand, so "01 ab:02" and "01ab02" give the same
            // three bytes.
            if (c == ' ' || c == ',' || c == ':')
                continue;
            // The cast matters where char is signed: a UTF-8 byte above 127 would be negative,
            // which isxdigit does not allow.
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                throw UsageError{"\"" + data + "\" is not hex data (pairs of hex digits)"};
            }
            digits.push_back(c);
        }
        // Checked once the separators are gone. Empty data passes and gives a value of no bytes.
        if (digits.size() % 2 != 0)
            throw UsageError{"hex data needs pairs of digits"};
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        }
    } else {
        throw UsageError{"unknown type \"" + type + "\": use sz, dword or binary"};
    }
    return out;
}

// A single digit from 0 to 6 is an index; other text, "7" included, is looked up as a name. An
// empty result means no such root, which parseOptions reports.
std::optional<RegRoot> parseRoot(const std::string& text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '6')
        return regRootFromIndex(text[0] - '0');
    return regRootFromName(text);
}

struct Options {
    RegRoot root = RegRoot::CurrentUser;
    // Empty leaves the standard store file of the root in use.
    std::string file;
    std::vector<std::string> args;  // the command and its arguments
};

// Options may stand before, between or after the arguments, and the last of a repeated option
// wins. On return args holds at least the command, which expectArgs and run rely on when they read
// args[0].
Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--root" || arg == "--file") {
            if (i + 1 >= argc)
                throw UsageError{arg + " needs a value"};
            // Taking the next argument here, whatever it looks like, lets a value begin with a
            // dash.
            const std::string value = argv[++i];
            if (arg == "--file") {
                options.file = value;
            } else if (const auto root = parseRoot(value)) {
                options.root = *root;
            } else {
                throw UsageError{"\"" + value + "\" is not a registry root"};
            }
        } else if (arg == "--") {
            // Everything after "--" is taken as it stands, so text such as "-x" can be stored.
            for (++i; i < argc; ++i)
                options.args.push_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-' &&
                   !std::isdigit(static_cast<unsigned char>(arg[1]))) {
            // A lone "-" and a dash followed by a digit do not get here, so "set KEY NAME dword
            // -5" works without "--".
            throw UsageError{"unknown option \"" + arg + "\""};
        } else {
            options.args.push_back(arg);
        }
    }
    if (options.args.empty())
        throw UsageError{"no command given"};
    return options;
}

// The limits do not count the command itself: "get KEY NAME" has three entries in args and n is 2.
void expectArgs(const Options& o, std::size_t least, std::size_t most) {
    const std::size_t n = o.args.size() - 1;
    if (n < least || n > most) {
        throw UsageError{"\"" + o.args[0] + "\" takes " +
                         (least == most ? std::to_string(least)
                                        : std::to_string(least) + " or " + std::to_string(most)) +
                         " argument(s)"};
    }
}

int run(const Options& o) {
    RegistryFiles files = RegistryFiles::standard();
    // Replaces the path of the chosen root; the other roots keep their standard files.
    if (!o.file.empty())
        files.paths[static_cast<std::size_t>(o.root)] = o.file;
    // Shared ownership, because the export command hands this same store to a TEZRegistry.
    auto store = std::make_shared<Registry>(files);
    const std::string& command = o.args[0];
    // A missing argument reads as empty text, which makes "get KEY" ask for the default value.
    // Where missing and empty must differ, test args.size() instead.
    const auto arg = [&](std::size_t i) { return i < o.args.size() ? o.args[i] : std::string(); };
    const std::string keyPath = toStore(arg(1));
    // Stays in UTF-8 because it is for messages; calls to the store take keyPath.
    const std::string where = std::string(regRootName(o.root)) + "\\" + arg(1);

    if (command == "get") {
        expectArgs(o, 1, 2);
        RegKey key;
        if (RegResult r = store->openKey(o.root, keyPath, RegAccess::Read, key); r != kRegSuccess) {
            storeFailure(*store, o.root, r, where);
        }
        RegValue value;
        if (RegResult r = key.getValue(valueName(arg(2)), value); r != kRegSuccess) {
            storeFailure(*store, o.root, r, where + " value \"" + arg(2) + "\"");
        }
        std::cout << dataText(value) << "\n";
    } else if (command == "set") {
        expectArgs(o, 4, 4);
        std::uint32_t type = kRegNone;
        // Parsed before createKey, so that a bad type or bad data does not leave a new empty key
        // behind.
        const auto data = parseData(arg(3), arg(4), type);
        RegKey key;
        if (RegResult r = store->createKey(o.root, keyPath, key); r != kRegSuccess) {
            storeFailure(*store, o.root, r, where);
        }
        if (RegResult r = key.setValue(valueName(arg(2)), type, data); r != kRegSuccess) {
            storeFailure(*store, o.root, r, where + " value \"" + arg(2) + "\"");
        }
    } else if (command == "delete") {
        expectArgs(o, 1, 2);
        // Counts the arguments rather than testing for an empty name: "delete KEY" removes the
        // whole tree, while "delete KEY @" removes just the default value.
        if (o.args.size() == 2) {
            if (RegResult r = store->deleteKeyTree(o.root, keyPath); r != kRegSuccess) {
                storeFailure(*store, o.root, r, where);
            }
        } else {
            RegKey key;
            if (RegResult r = store->openKey(o.root, keyPath, RegAccess::All, key);
                r != kRegSuccess) {
                storeFailure(*store, o.root, r, where);
            }
            if (RegResult r = key.deleteValue(valueName(arg(2))); r != kRegSuccess) {
                storeFailure(*store, o.root, r, where + " value \"" + arg(2) + "\"");
            }
        }
    } else if (command == "list") {
        expectArgs(o, 1, 1);
        RegKeyNode node;
        if (RegResult r = store->snapshot(o.root, keyPath, node); r != kRegSuccess) {
            storeFailure(*store, o.root, r, where);
        }
        for (const auto& sub : node.subkeys)
            std::cout << toTerminal(sub.name) << "\\\n";
        for (const auto& value : node.values) {
            std::cout << (value.name.empty() ? std::string("@") : toTerminal(value.name)) << "\t"
                      << typeName(value.type) << "\t" << dataText(value) << "\n";
        }
    } else if (command == "export") {
        expectArgs(o, 2, 2);
        korvane::TEZRegistry reg(nullptr, store);
        try {
            reg.ExportKeyToFile(static_cast<int>(o.root), keyPath, arg(2));
        } catch (const EEzRegistryError& e) {
            // Handlers are tried in order; this one stands before the general one so that Detail()
            // gets into the message.
            throw StoreError{std::string(e.what()) + ": " + e.Detail()};
        } catch (const std::runtime_error& e) {
            throw StoreError{e.what()};
        }
    } else if (command == "import") {
        expectArgs(o, 1, 1);
        std::string text;
        if (const IoResult io = readWholeFile(arg(1), 256u * 1024u * 1024u, text); !io.ok()) {
            throw StoreError{io.detail};
        }
        std::vector<korvane::Regedit4Key> keys;
        try {
            // The whole file is parsed before the store is touched, so a syntax error halfway
            // through imports nothing.
            keys = korvane::parseRegedit4(text);
        } catch (const korvane::Regedit4Error& e) {
            throw StoreError{"\"" + arg(1) + "\" " + e.what() + " (nothing was imported)"};
        }
        // Passed to the import so that it can name the root that failed, which need not be the one
        // chosen by --root. storeFailure then asks for the detail of that root.
        RegRoot failed = o.root;
        if (RegResult r = korvane::importRegedit4(*store, keys, &failed); r != kRegSuccess) {
            storeFailure(*store, failed, r, "importing \"" + arg(1) + "\"");
        }
    } else {
        throw UsageError{"unknown command \"" + command + "\""};
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    korvane::StartDebugFromArguments(argc, argv);
    for (int i = 1; i < argc; ++i) {
        // Looked for ahead of the normal parsing, so help is shown even without a command or next
        // to a bad option.
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    try {
        return run(parseOptions(argc, argv));
    } catch (const UsageError& e) {
        std::cerr << "kvreg: " << e.what << "\n\n" << kUsage;
        return 2;
    } catch (const StoreError& e) {
        std::cerr << "kvreg: " << e.what << "\n";
        return 1;
    } catch (const std::exception& e) {
        // Other exceptions, such as running out of memory, also end in a message and status 1
        // instead of terminating the program.
        std::cerr << "kvreg: " << e.what() << "\n";
        return 1;
    }
}
