#pragma once
// Call forwarding and call deflection in the simulated network: the forwardings it keeps
// per number, procedure and basic service; activation, deactivation and interrogation;
// the deflection of a ringing call; the diversion of calls to a forwarded number; the
// faults provoked from the control channel. Requests come as FACILITY_REQ of selector 3,
// answered in FACILITY_IND, or as Facility elements in INFO_REQ, answered as the network's
// "forwarding-carrier" says (tools/isdnsim/README.md); both act on the same forwardings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/isdnsim/capi_message.h"
#include "tools/isdnsim/diversion_coding.h"
#include "tools/isdnsim/timer_queue.h"

namespace isdnsim {

class Application;
class Call;
class Network;
class Plci;

class ForwardingService {
  public:
    // Installs the FACILITY_REQ functions 9 to 13 in the network's table.
    explicit ForwardingService(Network& network);

    // A Facility element of INFO_REQ to `address` (a controller or a PLCI); true when it
    // held a diversion request, which is then answered.
    bool onFacilityElement(Application& app, std::uint32_t address, const std::string& element);

    // The next request of `function` goes wrong: its confirmation carries `value` (Conf),
    // its result carries the CAPI info `value` (Info), a Q.950 error (Error), a reject of
    // the invoke (Reject), or it gets no answer at all (Silent).
    enum class Fault { Conf, Info, Error, Reject, Silent };
    void fail(std::uint16_t function, Fault fault, std::uint16_t value);

    // The forwarding of `number` for a procedure and the CIP value of a call, if active.
    std::optional<ForwardingEntry> forwardingOf(const std::string& number, unsigned procedure,
                                                unsigned cip) const;
    const std::vector<ForwardingEntry>& entries() const { return entries_; }

    // An outgoing call to a number forwarded unconditionally: the number it goes to instead
    // (followed over up to five forwardings); the caller is told that the call is diverting.
    std::string divertOutgoing(Plci* caller, const std::string& number, unsigned cip);
    // An incoming call to a number forwarded unconditionally, or on busy when `busy`:
    // `to` becomes the number it goes to; returns the procedure that diverted it.
    std::optional<unsigned> divertIncoming(std::string& to, unsigned cip, bool busy) const;
    // A ringing incoming call leaves the line and goes to `to` (no reply, busy, deflection).
    void divertRingingCall(Call& call, const std::string& to, const std::string& why);
    // True when `number` is the MSN of a controller.
    bool isLineNumber(const std::string& number) const;

  private:
    struct PendingFault {
        Fault fault;
        std::uint16_t value;
    };
    std::string capiRequest(Application& app, const _cmsg& m, std::uint16_t function,
                            const std::string& parameter);
    // Carries out a request and answers it; `viaCapi` when the answer is a FACILITY_IND.
    void process(Application& app, std::uint32_t address, const DiversionRequest& request,
                 bool viaCapi);
    // The Q.950 error of a request the network refuses (0: it is carried out).
    unsigned carryOut(Application& app, std::uint32_t address, const DiversionRequest& request,
                      std::vector<ForwardingEntry>& list);
    void answer(Application& app, std::uint32_t address, const DiversionRequest& request,
                bool viaCapi, std::uint16_t info, const std::vector<ForwardingEntry>& list);
    void notifyStatus(unsigned controller, bool activated, const ForwardingEntry& entry);
    std::optional<PendingFault> takeFault(std::uint16_t function, bool confirmation);
    bool capiCarrier() const;

    Network& network_;
    std::vector<ForwardingEntry> entries_;
    std::map<std::uint16_t, PendingFault> faults_;
    TimerGroup timers_;
    std::uint32_t nextInvokeId_ = 1;
};

}  // namespace isdnsim
