/*
 * Compares the first argument with the trace switch and, on a match, starts the trace and closes
 * the gap in argv.
 */
#include "foundation/trace_switch.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "foundation/trace.h"

namespace korvane {

bool StartDebugFromArguments(int& argc, char** argv) {
    if (argc < 2 || argv[1] == nullptr) {
        return false;
    }
    std::string first = argv[1];
    std::transform(first.begin(), first.end(), first.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (first != "-D" && first != "/D") {
        return false;
    }
    StartDebug();
    // With argc 3, argv[2] and the null in argv[3] move down to argv[1] and argv[2]; copying
    // towards the front is sound for these overlapping ranges.
    std::copy(argv + 2, argv + argc + 1, argv + 1);  // with the closing null
    --argc;
    return true;
}

}  // namespace korvane
