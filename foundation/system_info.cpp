/*
 * Answers version checks with a fixed code, and builds the report text from uname on each call.
 */
#include "foundation/system_info.h"

#include <sys/utsname.h>

namespace korvane {

int GetWindowsVersion() {
    return kWindowsVersionVista;
}

std::string GetWindowsVersionText() {
    utsname name{};
    if (uname(&name) != 0) {
        return "Linux";
    }
    return std::string(name.sysname) + " " + name.release + " (" + name.machine + ")";
}

}  // namespace korvane
