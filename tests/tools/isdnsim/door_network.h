// The network the daemon's tests and benchmarks call in on: one controller with two MSNs and
// DTMF, and the caller "door" (5550100) who calls the first MSN and, once answered, does
// what `script` says.
#pragma once

#include <string>

namespace isdnsim::test {

inline std::string doorNetwork(const std::string& script = "wait 100000") {
    return R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf

[caller door]
from = 5550100
to = 5551
script = )" +
           script + "\n";
}

// One controller with two MSNs, where the party 100 answers at once and echoes what it hears.
inline std::string echoNetwork() {
    return R"(
[controller 1]
channels = 2
msn = 5551 5552

[party 100]
script = alert; answer; echo
)";
}

}  // namespace isdnsim::test
