/*
 * Takes pending connections even at the descriptor limit by closing a spare /dev/null descriptor
 * and accepting once more; the owner calls replenish() between accepts to get the spare back.
 */
#include "platform/localipc/accept_reserve.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/localipc/seqpacket.h"

namespace korvane::platform {
namespace {

// EMFILE is the process's own limit, ENFILE the whole system's.
bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

}  // namespace

AcceptReserve::AcceptReserve() {
    replenish();
}

void AcceptReserve::replenish() {
    if (!reserve_) {
        reserve_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
}

UniqueFd AcceptReserve::accept(int listenFd) {
    UniqueFd connection = acceptConnection(listenFd);
    if (!connection && outOfDescriptors(errno) && reserve_) {
        reserve_.reset();  // its number is the connection's now
        connection = acceptConnection(listenFd);
    }
    starved_ = !connection && outOfDescriptors(errno);
    return connection;
}

}  // namespace korvane::platform
