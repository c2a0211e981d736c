#pragma once
// Where control commands come from: standard input (replies on standard output) and a
// Unix stream socket that any number of clients may use (socat - UNIX-CONNECT:PATH).

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tools/isdnsim/control_commands.h"
#include "tools/isdnsim/event_loop.h"

namespace isdnsim {

class ControlChannel {
  public:
    ControlChannel(EventLoop& loop, ControlCommands& commands, std::function<void()> onStop);
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // Commands from `in`, replies to `out`; end of input stops the simulator.
    void addStdio(int in, int out);
    // Throws std::runtime_error when the socket cannot be made.
    void listenUnix(const std::string& path);

  private:
    struct Client {
        int in;
        int out;
        bool owned;  // a socket this channel closes
        bool stdio;  // end of input stops the simulator
        std::string buffer;
        CommandReply waiting;
        bool closed = false;
    };
    void readable(Client& client);
    void runLines(Client& client);
    void reply(Client& client, const std::string& text);
    void checkWaiting();

    EventLoop& loop_;
    ControlCommands& commands_;
    std::function<void()> onStop_;
    int listenFd_ = -1;
    std::string path_;
    std::map<int, std::unique_ptr<Client>> clients_;
};

}  // namespace isdnsim
