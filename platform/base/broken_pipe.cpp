/*
 * Sets the SIGPIPE disposition to SIG_IGN, which all threads share and exec'd programs inherit.
 */
#include "platform/base/broken_pipe.h"

#include <signal.h>

namespace korvane::platform {

void ignoreBrokenPipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace korvane::platform
