#pragma once
// One application's view of a call: its PLCI and at most one NCCI, with the states of the
// CAPI 2.0 state machines that the simulator keeps.

#include <cstdint>
#include <string>

#include "tools/isdnsim/timer_queue.h"

namespace isdnsim {

class Application;
class Call;

enum class PlciState {
    Outgoing,        // P-1: CONNECT_CONF sent
    Offered,         // P-2: CONNECT_IND sent
    ConnectPending,  // P-4: CONNECT_ACTIVE_IND sent, its response awaited
    Active,          // P-ACT
    Disconnecting,   // P-5: DISCONNECT_REQ taken
    Released,        // P-6: DISCONNECT_IND sent, its response awaited
};

enum class NcciState {
    None,           // N-0
    Offered,        // N-1: CONNECT_B3_IND sent
    Active,         // N-ACT (CONNECT_B3_ACTIVE_IND sent)
    Disconnecting,  // N-4: DISCONNECT_B3_REQ taken
    Released,       // N-5: DISCONNECT_B3_IND sent, its response awaited
};

const char* stateName(PlciState state);
const char* stateName(NcciState state);

class Plci {
  public:
    Plci(Application& app, std::uint32_t id, Call* call, std::uint32_t infoMask, TimerQueue& timers)
        : app(app), id(id), call(call), infoMask(infoMask), timers(timers) {}

    std::uint32_t controller() const { return id & 0x7F; }
    std::uint32_t ncciAddress() const { return id | 0x10000; }
    bool hasNcci() const { return ncciState != NcciState::None; }
    bool b3Active() const { return ncciState == NcciState::Active; }
    std::string describe() const;

    Application& app;
    const std::uint32_t id;
    Call* call;  // null once the network side of the call is gone
    PlciState state = PlciState::Outgoing;
    NcciState ncciState = NcciState::None;
    std::uint32_t infoMask;              // LISTEN info mask of the application at call set-up
    unsigned unansweredIndications = 0;  // DATA_B3_IND without DATA_B3_RESP
    bool alerted = false;
    bool dtmfListen = false;
    bool held = false;               // the call is on hold in the network
    bool disconnectAfterB3 = false;  // DISCONNECT_IND follows DISCONNECT_B3_RESP
    std::uint16_t disconnectReason = 0;
    std::int64_t lineFreeAt = 0;  // real time: when the last data block has been sent
    TimerGroup timers;
};

}  // namespace isdnsim
