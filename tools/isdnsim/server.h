#pragma once
// The remote-CAPI server on loopback TCP: one connection per capi20_isinstalled (profile
// and other queries) and one per registered application.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "tools/isdnsim/event_loop.h"
#include "tools/isdnsim/frame.h"
#include "tools/isdnsim/network.h"

namespace isdnsim {

class Server {
  public:
    // Listens on 127.0.0.1:port (0: a free port); throws std::runtime_error when it cannot.
    Server(EventLoop& loop, Network& network, SimLog& log, std::uint16_t port);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    std::uint16_t port() const { return port_; }

  private:
    class Connection;
    void accept();
    void readable(Connection& connection);
    void handleFrame(Connection& connection, const Bytes& body);
    void close(Connection& connection, const std::string& why);
    void reap();

    EventLoop& loop_;
    Network& network_;
    SimLog& log_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    unsigned nextConnection_ = 1;
    std::map<int, std::unique_ptr<Connection>> connections_;
};

}  // namespace isdnsim
