#pragma once
// The line-based control language of the simulator (control socket or stdin): place an
// incoming call, make a party act, hang up, change a party, query calls, wait for a
// condition, stop. Every reply ends with a line that begins "ok" or "error".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tools/isdnsim/network.h"

namespace isdnsim {

struct CommandReply {
    std::string text;  // complete lines
    bool stop = false;
    // A command that waits for a condition: asked again after every turn of the event loop
    // until it gives the reply, or until `deadline` (then "error timeout").
    std::function<std::optional<std::string>()> pending;
    std::int64_t deadline = 0;
};

class ControlCommands {
  public:
    explicit ControlCommands(Network& network) : network_(network) {}
    CommandReply execute(const std::string& line);

  private:
    CommandReply call(const std::vector<std::string>& words);
    CommandReply hangup(const std::vector<std::string>& words);
    CommandReply act(const std::vector<std::string>& words, const std::string& line);
    CommandReply party(const std::vector<std::string>& words);
    CommandReply status() const;
    // What the network saw of every call it knows, ended ones first.
    CommandReply calls() const;
    CommandReply wait(const std::vector<std::string>& words);
    CommandReply fail(const std::vector<std::string>& words);
    CommandReply mwi(const std::vector<std::string>& words);
    // CCBS and CCNR: free a party, erase a request, list offers and requests.
    CommandReply free(const std::vector<std::string>& words);
    CommandReply erase(const std::vector<std::string>& words);
    CommandReply completion() const;

    Network& network_;
};

}  // namespace isdnsim
