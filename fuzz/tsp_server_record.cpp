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

// A runtime folder of this run, removed after everything in it has gone.
struct RuntimeFolder {
    RuntimeFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
            ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        }
    }
    ~RuntimeFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

struct Setup {
    Setup() {
        server.TSPInterface_Init(loop);
        line.lpfnEventProc = event;
        TSPCommand record{TSP_SETTSPDATA, 0, "", &line};
        server.TSPInterface_OnCommand(TSP_MAGIC, record);
    }
    RuntimeFolder folder;
    platform::MessageLoop loop;
    TSPLineData line;
    TspServer server{TspVariant::TwoWay(),
                     LinkNames{"unused", "FuzzServer", "FuzzClient", "/nonexistent/korvitsp.ini"}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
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
