// Fuzzes what the two-way provider's server window reads from the program: the copy-data
// request packet and the record inside it, handled by the server with an open line.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/localipc/copy_data.h"
#include "tsp/dial_string.h"
#include "tsp/server.h"

using namespace korvane;
using namespace korvane::tsp;

namespace {

int call = 0;

void event(HTAPILINE, HTAPICALL, DWORD message, DWORD_PTR, DWORD_PTR param2, DWORD_PTR) {
    if (message == tapi::LINE_NEWCALL && param2 != 0) {
        *reinterpret_cast<HTAPICALL*>(param2) = reinterpret_cast<HTAPICALL>(&call);
    }
}

// A runtime folder of this run, removed at exit.
std::filesystem::path& runtimeFolder() {
    static std::filesystem::path path;
    return path;
}

void removeRuntimeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(runtimeFolder(), ignored);
}

// The server with its loop and line. It is made once and never destroyed: the message loop's
// process-wide parts may end before it at exit.
struct Setup {
    Setup() {
        server.TSPInterface_Init(loop);
        line.lpfnEventProc = event;
        TSPCommand record{TSP_SETTSPDATA, 0, "", &line};
        server.TSPInterface_OnCommand(TSP_MAGIC, record);
    }
    platform::MessageLoop loop;
    TSPLineData line;
    TspServer server{TspVariant::TwoWay(),
                     LinkNames{"unused", "FuzzServer", "FuzzClient", "/nonexistent/korvitsp.ini"}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup& setup = []() -> Setup& {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            runtimeFolder() = pattern;
            ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
            std::atexit(removeRuntimeFolder);
        }
        return *new Setup;
    }();
    platform::CopyDataRequest request;
    std::string error;
    if (!platform::decodeCopyDataRequest({data, size}, request, error)) {
        return 0;
    }
    setup.server.TSPInterface_OnTransmit(request.sender, request.dwData, request.data);
    if (setup.line.number().size() > kMaxNumberLength) {
        std::abort();
    }
    // Each input starts from a line without a call.
    setup.line.htCall = nullptr;
    setup.line.dwCallState = 0;
    return 0;
}
