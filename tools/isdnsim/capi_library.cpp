#include "tools/isdnsim/capi_library.h"

#include <stdexcept>
#include <string>

#include "capi/shared_lock/capi_exit_guard.h"
#include "capi/shared_lock/capi_shared_lock.h"
#include "platform/base/shared_library.h"

namespace isdnsim {
namespace {

CapiLibrary load() {
    const std::string file = "libcapi20.so.3";
    korvane::platform::SharedLibrary module;
    // Loaded already (a test that also talks CAPI): its lock has been passed.
    if (!korvane::platform::SharedLibrary::alreadyLoaded(file)) {
        if (const std::string problem = korvane::capiSharedLockProblem(); !problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
    std::string error;
    if (!module.open(file, error)) {
        throw std::runtime_error("cannot load the Linux CAPI library: " + error +
                                 " (install the Debian package libcapi20-3)");
    }
    CapiLibrary library;
    std::string missing;
    module.bind("capi_cmsg_header", library.cmsg_header, missing);
    module.bind("capi_message2cmsg", library.message2cmsg, missing);
    module.bind("capi_cmsg2message", library.cmsg2message, missing);
    module.bind("capi_message2str", library.message2str, missing);
    module.bind("capi_cmd2str", library.cmd2str, missing);
    module.bind("capi_info2str", library.info2str, missing);
    if (!missing.empty()) {
        throw std::runtime_error("the Linux CAPI library " + module.path() + " lacks " + missing);
    }
    // The coder keeps state of its own (the text buffers) for the whole run; the library's
    // exit code then runs at the end, guarded against a stuck lock.
    module.keepLoaded();
    korvane::installCapiExitGuard();
    return library;
}

}  // namespace

const CapiLibrary& capiLibrary() {
    static const CapiLibrary library = load();
    return library;
}

}  // namespace isdnsim
