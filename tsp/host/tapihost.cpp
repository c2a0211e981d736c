// tapihost: the telephony service for Korvane's provider libraries. It loads a provider,
// negotiates, initialises and opens its line, places a call, drops it, and prints every
// LINEEVENT and completion that the provider reports. "tapihost install" installs a provider.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/text.h"
#include "foundation/trace_switch.h"
#include "platform/base/broken_pipe.h"
#include "tsp/dial_string.h"
#include "tsp/host/installed_providers.h"
#include "tsp/host/provider_library.h"

namespace {

using namespace korvane;
using namespace korvane::tsp;
using namespace korvane::tsp::host;

// --help prints this text as it stands. The default hold repeats Options::holdMs and the output
// formats repeat the strings handed to say(), so a change to either needs one here too.
constexpr const char* kUsage = R"(Usage: tapihost [OPTIONS] call NUMBER
       tapihost [OPTIONS] install
       tapihost --help

Stands in for the telephony service: loads a Korvane telephony provider library, calls its
exported functions as the service does, and prints what the provider reports.

  call NUMBER   negotiates, initialises and opens the provider's line, places a call to
                NUMBER, waits for the call to be disconnected (or --hold), drops it and
                closes the line
  install       installs the provider: asks it whether it may be installed and writes its
                marker "ID_<file name>" under HKEY_LOCAL_MACHINE\Software\Dravenholt
                Software\TAPI Interface 2.0

Options:
  --variant one-way|two-way  which provider: libkorvint.so (mailslot to the program, the
                             default) or libkorvi20.so (copy-data link, call states back,
                             starts the program from korvitsp.ini); both are looked for
                             beside tapihost and in ../lib
  --provider PATH            a provider library by path instead
  --hold MS                  how long a call is kept before it is dropped when no
                             DISCONNECTED or IDLE state ends it first (default 3000)
  --trace                    print the provider's trace lines
  --help                     show this text

Output lines: "open ...", "completion request=N result=...", "event LINE_CALLSTATE
state=NAME mode=N media=0xN", "event LINE_NEWCALL", "drop ...", "closed".
Exit status: 0 done, 1 the provider failed or refused, 2 bad arguments.
)";

// Thrown by parseArguments. It does not derive from std::exception, so it needs its own handler in
// main, which turns it into exit status 2.
struct UsageError {
    std::string what;
};

// The parsed command line. Once parseArguments has returned, `command` is call or install,
// `number` is not empty for a call, and `provider` holds a path.
struct Options {
    std::string command;
    std::string number;
    std::string provider;
    bool twoWay = false;
    int holdMs = 3000;
    bool trace = false;
};

// What the provider reported, in order; the callbacks come on the provider's comm thread.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    // Entries stay here after they are read. call() uses the request IDs 1 and 2 once each, so an
    // old entry cannot answer a later wait.
    std::deque<std::pair<DRV_REQUESTID, LONG>> completions;
    // Set by DISCONNECTED or IDLE and not reset, since the process places a single call.
    bool callEnded = false;
};

// A function-local static is initialised once even when two threads arrive together, so the comm
// thread and the main thread share one object whichever comes first.
Reports& reports() {
    static Reports instance;
    return instance;
}

// Separate from Reports::mutex. The callbacks print before they take that one, so the two are not
// held together and slow output does not block a waiting thread.
std::mutex& outputMutex() {
    static std::mutex instance;
    return instance;
}

// Prints one whole line under the lock, so lines from the comm thread and the main thread do not
// mix; std::endl flushes, so a reader on a pipe sees each line at once.
void say(const std::string& line) {
    std::lock_guard lock(outputMutex());
    std::cout << line << std::endl;
}

// May run on the main thread too: TspProvider::lineMakeCall reports a refusal before it returns.
// The main thread must therefore not hold Reports::mutex while it calls the provider, or this lock
// would wait for itself.
void onCompletion(DRV_REQUESTID request, LONG result) {
    say("completion request=" + std::to_string(request) + " result=" + ResultText(result));
    std::lock_guard lock(reports().mutex);
    reports().completions.emplace_back(request, result);
    reports().changed.notify_all();
}

// The handle given to a call that the provider announces. The address of the static serves as a
// non-null token; the int behind it is not read.
HTAPICALL incomingCall() {
    static int handle = 0;
    return reinterpret_cast<HTAPICALL>(&handle);
}

// The event callback handed to lineOpen. For LINE_CALLSTATE the parameters are the state, its mode
// and the media mode; for LINE_NEWCALL param2 is the address where the service stores its own
// handle for the new call. Other messages are printed by number.
void onLineEvent(HTAPILINE, HTAPICALL, DWORD message, DWORD_PTR param1, DWORD_PTR param2,
                 DWORD_PTR param3) {
    if (message == tapi::LINE_CALLSTATE) {
        const auto state = static_cast<DWORD>(param1);
        char media[16];
        std::snprintf(media, sizeof media, "0x%lx", static_cast<unsigned long>(param3));
        say("event LINE_CALLSTATE state=" + CallStateText(state) +
            " mode=" + std::to_string(param2) + " media=" + media);
        // Either state ends the hold in call() early; other states are only printed.
        if (state == tapi::LINECALLSTATE_DISCONNECTED || state == tapi::LINECALLSTATE_IDLE) {
            std::lock_guard lock(reports().mutex);
            reports().callEnded = true;
            reports().changed.notify_all();
        }
    } else if (message == tapi::LINE_NEWCALL) {
        say("event LINE_NEWCALL");
        if (param2 != 0) {
            *reinterpret_cast<HTAPICALL*>(param2) = incomingCall();
        }
    } else {
        say("event " + std::to_string(message) + " " + std::to_string(param1));
    }
}

void onTrace(const char* line) {
    say(std::string("trace ") + cp1252ToUtf8(line));
}

// Waits (at most 5 s) for the completion of `request`.
std::optional<LONG> awaitCompletion(DRV_REQUESTID request) {
    std::unique_lock lock(reports().mutex);
    std::optional<LONG> result;
    // The predicate is tested before the first wait, so a completion that arrived during the
    // provider call itself is found at once. A wake-up for another request or for a call state
    // just continues the wait. An empty result means that the time ran out.
    reports().changed.wait_for(lock, std::chrono::seconds(5), [&] {
        for (const auto& [id, value] : reports().completions) {
            if (id == request) {
                result = value;
                return true;
            }
        }
        return false;
    });
    return result;
}

// The provider library beside tapihost, or in the library folder next to its folder.
std::string defaultProvider(bool twoWay) {
    const std::string name = twoWay ? "libkorvi20.so" : "libkorvint.so";
    std::error_code error;
    // The link names the running executable, so the search does not depend on the current folder
    // unless the link cannot be read.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = error ? std::filesystem::path(".") : self.parent_path();
    // With tapihost in /opt/x/bin this tries /opt/x/bin/libkorvint.so, then
    // /opt/x/lib/libkorvint.so. The error_code overload makes a candidate that cannot be examined
    // count as missing instead of throwing.
    for (const auto& candidate : {folder / name, folder.parent_path() / "lib" / name}) {
        if (std::filesystem::exists(candidate, error)) {
            return candidate.string();
        }
    }
    // Neither exists: the path beside tapihost is returned all the same, so the loader has a
    // definite path to try.
    return (folder / name).string();
}

// Options and words may be mixed: "call 5551234 --hold 500" gives the command call, the number
// 5551234 and holdMs 500. The first word is the command and a second is accepted only after call,
// so "install 5551234" is a UsageError.
Options parseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and advances `i`, so that the loop does not read it
        // again as a word. The value is taken as it stands, even if it begins with "--".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError{arg + " needs a value"};
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--variant") {
            const std::string variant = value();
            if (variant != "one-way" && variant != "two-way") {
                throw UsageError{"--variant is one-way or two-way, not \"" + variant + "\""};
            }
            options.twoWay = variant == "two-way";
        } else if (arg == "--provider") {
            options.provider = value();
        } else if (arg == "--hold") {
            const std::string text = value();
            char* end = nullptr;
            const long ms = std::strtol(text.c_str(), &end, 10);
            // An empty text needs its own test, because strtol stops right on its zero and *end
            // looks fine. "12ab" stops at the "a" and is refused; a number too large for long
            // comes back as LONG_MAX and fails the range.
            if (text.empty() || *end != '\0' || ms < 0 || ms > 600000) {
                throw UsageError{"--hold wants milliseconds from 0 to 600000, not \"" + text +
                                 "\""};
            }
            options.holdMs = static_cast<int>(ms);
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg.starts_with("--")) {
            // Only a double dash marks an option, so "-5" falls through and is treated as a word.
            throw UsageError{"unknown option " + arg};
        } else if (options.command.empty()) {
            options.command = arg;
        } else if (options.command == "call" && options.number.empty()) {
            options.number = arg;
        } else {
            throw UsageError{"unexpected argument \"" + arg + "\""};
        }
    }
    if (options.command != "call" && options.command != "install") {
        throw UsageError{options.command.empty() ? "say what to do: call NUMBER or install"
                                                 : "unknown command \"" + options.command + "\""};
    }
    if (options.command == "call" && options.number.empty()) {
        throw UsageError{"call needs the NUMBER to call"};
    }
    // Resolved after the loop, so that --variant counts wherever it stands. A path from --provider
    // wins over the variant.
    if (options.provider.empty()) {
        options.provider = defaultProvider(options.twoWay);
    }
    return options;
}

std::string providerFileName(const ProviderLibrary& library) {
    // The provider is told no size for this buffer. Zeroed, it leaves a terminator behind a name
    // of up to 259 units.
    char16_t name[260] = {};
    if (library.tspi().providerUIIdentify(name) != 0) {
        return {};
    }
    return cp1252ToUtf8(korvane::tsp::Utf16ToAnsi(name, 259));
}

// The provider is asked first and the marker is written only when it answers 0, so a refusal
// leaves the settings as they were. Returns the exit status.
int install(const ProviderLibrary& library, const Options& options) {
    const std::string fileName = providerFileName(library);
    const LONG check = library.tspi().uiProviderInstall(nullptr, nullptr, 0);
    if (check == tapi::LINEERR_NOMULTIPLEINSTANCE) {
        std::cerr << "tapihost: the provider " << fileName
                  << " is installed already; nothing was changed" << std::endl;
        return 1;
    }
    if (check != 0) {
        std::cerr << "tapihost: the provider " << fileName
                  << " refused to be installed: " << ResultText(check) << std::endl;
        return 1;
    }
    platform::Registry store;
    std::string error;
    // Stored as an absolute path, because whoever reads the marker later may run in another
    // folder.
    const auto path = std::filesystem::absolute(options.provider).string();
    if (!WriteInstallMarker(store, {fileName, path}, error)) {
        std::cerr << "tapihost: " << error << " (check the settings folder)" << std::endl;
        return 1;
    }
    say("installed " + fileName + " " + path);
    return 0;
}

// Runs one call from initialisation to shutdown and returns the exit status. The order matters:
// the callback is registered before the line opens, and the call is closed before its line.
int call(const ProviderLibrary& library, const Options& options) {
    const auto& tspi = library.tspi();
    DWORD tspiOptions = 0;
    // Provider ID 1, device IDs counted from 0, one line and no phones. The same provider ID goes
    // to providerEnumDevices and providerShutdown.
    LONG result =
        tspi.providerInit(tapi::kTapiVersion20, 1, 0, 0, 1, 0, onCompletion, &tspiOptions);
    say("init result=" + ResultText(result) + " options=" + std::to_string(tspiOptions));
    DWORD lines = 0;
    DWORD phones = 0;
    tspi.providerEnumDevices(1, &lines, &phones, nullptr, nullptr, nullptr);
    DWORD version = 0;
    // Offers a version range; the version that the provider picks goes on to lineOpen and
    // lineGetDevCaps.
    tspi.lineNegotiateTSPIVersion(0, tapi::kTapiVersion20, tapi::kTapiVersion201, &version);
    char versionText[16];
    std::snprintf(versionText, sizeof versionText, "0x%.8x", version);
    say("devices lines=" + std::to_string(lines) + " phones=" + std::to_string(phones) +
        " version=" + versionText);

    // Its address is the service's handle for the line, a token that the provider hands back with
    // each event. Static storage keeps it valid for as long as callbacks may come.
    static int tapiLine = 0;
    HDRVLINE line = nullptr;
    result = tspi.lineOpen(0, reinterpret_cast<HTAPILINE>(&tapiLine), &line, version, onLineEvent);
    if (result != 0) {
        std::cerr << "tapihost: the provider could not open its line: " << ResultText(result)
                  << std::endl;
        return 1;
    }
    // Zeroed, so fields that the provider leaves alone read as 0: if it finds no room for the
    // strings, the line name comes out empty.
    alignas(8) unsigned char capsBuffer[1024] = {};
    auto* caps = reinterpret_cast<tapi::LINEDEVCAPS*>(capsBuffer);
    caps->dwTotalSize = sizeof capsBuffer;
    tspi.lineGetDevCaps(0, version, 0, caps);
    // dwLineNameSize counts bytes including the terminating zero: 24 bytes are 12 units, so 11
    // characters are taken. The test keeps a size of 0 from wrapping around to a huge length.
    std::u16string lineName(reinterpret_cast<const char16_t*>(capsBuffer + caps->dwLineNameOffset),
                            caps->dwLineNameSize / 2 > 0 ? caps->dwLineNameSize / 2 - 1 : 0);
    say("open line=\"" + cp1252ToUtf8(korvane::tsp::Utf16ToAnsi(lineName.c_str())) + "\"");

    static int tapiCall = 0;
    HDRVCALL callHandle = nullptr;
    const std::u16string number = AnsiToUtf16(utf8ToCp1252(options.number));
    say("make-call " + options.number);
    const DRV_REQUESTID makeCall = 1;
    result = tspi.lineMakeCall(makeCall, line, reinterpret_cast<HTAPICALL>(&tapiCall), &callHandle,
                               number.c_str(), 0, nullptr);
    // The outcome is taken from the completion, not from `result`: the provider returns the
    // request ID even for a number it refuses and reports the error through onCompletion.
    const auto placed = awaitCompletion(makeCall);
    int status = 0;
    if (!placed) {
        std::cerr << "tapihost: the provider did not complete the call request within 5 s"
                  << std::endl;
        status = 1;
    } else if (*placed != 0) {
        std::cerr << "tapihost: the call was refused: " << ResultText(*placed)
                  << (*placed == tapi::LINEERR_NODRIVER ? " (does the program run?)" : "")
                  << std::endl;
        status = 1;
    } else {
        {
            // With --hold 0 this goes straight on to the drop. The inner scope releases the mutex
            // before lineDrop, whose completion needs it.
            std::unique_lock lock(reports().mutex);
            reports().changed.wait_for(lock, std::chrono::milliseconds(options.holdMs),
                                       [] { return reports().callEnded; });
        }
        const DRV_REQUESTID drop = 2;
        result = tspi.lineDrop(drop, callHandle, nullptr, 0);
        // The request ID as return value announces a completion; anything else is the final
        // answer. A call that has already gone idle yields 0 with no completion, and waiting for
        // one would cost the full 5 s.
        if (result == static_cast<LONG>(drop)) {
            const auto dropped = awaitCompletion(drop);
            say("drop result=" + (dropped ? ResultText(*dropped) : std::string("none in 5 s")));
        } else {
            say("drop result=" + ResultText(result));
        }
    }
    // lineMakeCall writes the handle before it sends the request, so a call that failed later
    // still has one to close. A number refused beforehand leaves it null.
    if (callHandle != nullptr) {
        tspi.lineCloseCall(callHandle);
    }
    tspi.lineClose(line);
    tspi.providerShutdown(tapi::kTapiVersion20, 1);
    say("closed");
    return status;
}

}  // namespace

// The telephony service's provider list, which the providers look up in this process.
extern "C" __attribute__((visibility("default"))) LONG lineGetProviderList(DWORD,
                                                                           LINEPROVIDERLIST* list) {
    platform::Registry store;
    return FillProviderList(InstalledProviders(store), list);
}

int main(int argc, char** argv) {
    korvane::platform::ignoreBrokenPipe();
    StartDebugFromArguments(argc, argv);
    Options options;
    try {
        options = parseArguments(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "tapihost: " << e.what << " (tapihost --help shows the usage)" << std::endl;
        return 2;
    }
    try {
        ProviderLibrary library(options.provider);
        // A library may lack this function, so the pointer is tested before each use.
        if (options.trace && library.tspi().setTraceProc != nullptr) {
            library.tspi().setTraceProc(onTrace);
        }
        const int status =
            options.command == "install" ? install(library, options) : call(library, options);
        // Unhooked while the library is still loaded, so that its teardown at the end of this
        // block sends no lines to onTrace.
        if (library.tspi().setTraceProc != nullptr) {
            library.tspi().setTraceProc(nullptr);
        }
        return status;
    } catch (const std::exception& e) {
        std::cerr << "tapihost: " << e.what() << std::endl;
        return 1;
    }
}
