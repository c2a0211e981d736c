#pragma once
// The simulated network behind one or two controllers: the registered applications, the
// calls, and the CAPI 2.0 message handling between them. It is driven by three inputs only:
// messages of applications (receive), the timer queue, and control operations. What it
// sends reaches each application through its AppLink.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tools/isdnsim/capi_message.h"
#include "tools/isdnsim/config.h"
#include "tools/isdnsim/forwarding.h"
#include "tools/isdnsim/plci.h"
#include "tools/isdnsim/rcapi_control.h"
#include "tools/isdnsim/sim_log.h"
#include "tools/isdnsim/timer_queue.h"

namespace isdnsim {

class Call;
class Completion;
using AppId = unsigned;

// The way back to one application (its TCP connection in the server).
class AppLink {
  public:
    virtual ~AppLink() = default;
    virtual void deliver(const Bytes& message) = 0;
};

struct ListenState {
    std::uint32_t infoMask = 0;
    std::uint32_t cipMask = 0;
    std::uint32_t cipMask2 = 0;
};

class Application {
  public:
    Application(AppId id, const RegisterParams& params, AppLink& link)
        : id(id), params(params), link(link) {}

    const AppId id;
    const RegisterParams params;
    AppLink& link;
    std::uint16_t applId = 0;  // as the library numbers it (seen in its messages)
    std::uint16_t nextNumber = 1;
    std::map<unsigned, ListenState> listen;  // by controller
    std::uint32_t supplementaryNotifications = 0;
    std::map<std::uint32_t, std::unique_ptr<Plci>> plcis;

    Plci* findPlci(std::uint32_t address);
    unsigned ncciCount() const;
};

// What stays of a call once it is cleared, for status queries.
struct CallSummary {
    unsigned id = 0;
    std::string text;  // one status line
    std::size_t received = 0;
    std::string digits;
    std::string record;  // what the network saw of it (Call::recordText)
};

class Network {
  public:
    // A supplementary-service function of FACILITY selector 3: gets the application, the
    // request and its parameter, returns the confirmation parameter.
    using SupplementaryHandler =
        std::function<std::string(Application&, const _cmsg&, const std::string& parameter)>;

    Network(SimConfig config, TimerQueue& timers, SimLog& log);
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // Applications.
    AppId registerApp(const RegisterParams& params, AppLink& link);
    void releaseApp(AppId id);
    // One CAPI message (a frame body) of an application. False when the frame cannot be a
    // CAPI message at all; the caller then closes the connection.
    bool receive(AppId id, const Bytes& body);

    // Control operations.
    unsigned placeIncomingCall(const CallerConfig& caller, std::string& error);
    Call* findCall(unsigned id);
    const std::map<unsigned, std::unique_ptr<Call>>& calls() const { return calls_; }
    const std::map<unsigned, CallSummary>& history() const { return history_; }
    const std::map<AppId, std::unique_ptr<Application>>& apps() const { return apps_; }
    SimConfig& config() { return config_; }
    const NetworkConfig& settings() const { return config_.network; }
    void installSupplementary(std::uint16_t function, SupplementaryHandler handler);
    // The next request of a supplementary service fails: its confirmation carries
    // `confInfo` when that is not 0, else its indication carries `indInfo`.
    void failSupplementary(std::uint16_t function, std::uint16_t confInfo, std::uint16_t indInfo);
    // A message-waiting indication (notification 0x8014) to every application that listens
    // for MWI notifications on the controller. `parameter` is the notification's own struct
    // contents.
    unsigned sendMwi(unsigned controller, const std::string& parameter);
    // The next request of a supplementary service gets no answer at all.
    void silenceSupplementary(std::uint16_t function);
    // CCBS and CCNR: offers after failed calls, requests, recalls.
    Completion& completion() { return *completion_; }
    // Calls parked by suspend, by call identity.
    const std::map<std::string, unsigned>& parkedCalls() const { return parked_; }

    // Used by calls.
    TimerQueue& timers() { return timers_; }
    SimLog& log() { return log_; }
    const ControllerConfig* controller(unsigned number) const;
    // The address without bit 7 of its controller byte where that bit addresses the
    // controller's external equipment: a call reached through the equipment is the same
    // call, with the same PLCI and NCCI.
    std::uint32_t internalAddress(std::uint32_t address) const;
    const PartyConfig* findParty(const std::string& number) const;
    bool isPartyPrefix(const std::string& digits) const;
    void indicate(Plci& plci, OutMessage message);
    // INFO_IND to a PLCI, when its info mask lets the info number through (then true).
    bool sendInfo(Plci& plci, std::uint16_t infoNumber, const std::string& element);
    // INFO_IND to a PLCI or a controller of one application, when its info mask lets it
    // through.
    void sendInfoTo(Application& app, std::uint32_t address, std::uint16_t infoNumber,
                    const std::string& element);
    // An indication to an application, numbered in its sequence.
    void deliver(Application& app, const OutMessage& message);
    // Call forwarding and deflection (network_forwarding.cpp).
    ForwardingService& forwarding() { return *forwarding_; }
    // Network-side clearing toward one PLCI: B3 first, then DISCONNECT_IND with `reason`.
    void disconnectPlci(Plci& plci, std::uint16_t reason);
    void sendConnectActive(Plci& plci, const std::string& connectedNumber);
    void callCleared(Call& call);
    unsigned busyChannels(unsigned controller) const;
    // The lowest B channel of the controller that no call on the line holds but `call`;
    // 0 when every one is taken.
    unsigned freeBChannel(unsigned controller, const Call& call) const;
    // An outgoing call found its party busy or rang unanswered: CCBS or CCNR is offered on
    // the caller's line.
    void offerCompletion(const Call& call, Plci& line, bool busy);

  private:
    friend class Completion;
    void send(Application& app, const OutMessage& message, std::uint16_t number);
    void confirm(Application& app, const _cmsg& request, std::uint16_t info, std::uint32_t address,
                 const std::string& facilityParameter = {});
    void confirm(Application& app, const _cmsg& request, std::uint16_t info) {
        confirm(app, request, info, request.adr.adrController);
    }
    void rejectBadCoding(Application& app, const Bytes& body, const std::string& error);
    void handleRequest(Application& app, const ReceivedMessage& message);
    void handleResponse(Application& app, const ReceivedMessage& message);

    void onListen(Application& app, const _cmsg& m);
    void onConnect(Application& app, const _cmsg& m);
    void onConnectResponse(Application& app, Plci& plci, const _cmsg& m);
    void onConnectActiveResponse(Plci& plci);
    void onDisconnect(Application& app, Plci& plci, const _cmsg& m);
    void onAlert(Application& app, Plci& plci, const _cmsg& m);
    void onInfo(Application& app, Plci& plci, const _cmsg& m);
    // INFO_REQ to a controller: call-independent supplementary services in Facility elements.
    void onControllerInfo(Application& app, const _cmsg& m);
    void onSelectBProtocol(Application& app, Plci& plci, const _cmsg& m);
    void onFacility(Application& app, const _cmsg& m);
    void onDtmfFacility(Application& app, Plci& plci, const _cmsg& m);
    // Selector 4: the requests of a Berkom adapter, logged decoded and confirmed.
    void onBerkomFacility(Application& app, const ControllerConfig& c, const _cmsg& m);
    // MANUFACTURER_REQ of a DIVA or Billion device, logged decoded and confirmed; others
    // stay unanswered.
    void onManufacturer(Application& app, const ReceivedMessage& message);
    void onSupplementaryFacility(Application& app, const _cmsg& m);
    void onConnectB3(Application& app, Plci& plci, const _cmsg& m);
    void onConnectB3Response(Plci& plci, const _cmsg& m);
    void onDisconnectB3(Application& app, Plci& plci, const _cmsg& m);
    void onDisconnectB3Response(Plci& plci);
    void onDataB3(Application& app, Plci& plci, const ReceivedMessage& m);
    void onDataB3Response(Plci& plci);
    void sendDisconnectInd(Plci& plci, std::uint16_t reason);
    void removePlci(Plci& plci);
    std::uint32_t allocatePlci(unsigned controller);
    std::uint16_t checkBProtocol(const ControllerConfig& c, const _cmsg& m) const;
    void installBasicSupplementary();
    void installCallSupplementary();
    void installTransferAndConference();
    void installCompletion();
    // FACILITY_IND of selector 3 with a service's result, after the confirmation.
    void supplementaryResult(Application& app, std::uint32_t address, std::uint16_t function,
                             std::uint16_t info);
    // The info a request gets from an injected failure (0: none), taken once.
    std::uint16_t takeFailure(std::uint16_t function, bool confirmation);
    std::string holdRetrieve(Application& app, const _cmsg& m, std::uint16_t function);
    std::string suspend(Application& app, const _cmsg& m, const std::string& parameter);
    std::string resume(Application& app, const _cmsg& m, const std::string& parameter);
    // An injected failure of the request: its confirmation (refused) or a failed result sent;
    // nothing when the request goes on, its success result already sent.
    std::optional<std::string> answerOrFail(Application& app, std::uint32_t address,
                                            std::uint16_t function);
    // After the confirmation: the PLCI is released toward the application, the call stays.
    void releaseCallLater(Application& app, std::uint32_t address);
    // B3 down toward the application, the call stays (hold, suspend).
    void releaseB3(Plci& plci);
    std::string transfer(Application& app, const _cmsg& m, const std::string& parameter);
    std::string conference(Application& app, const _cmsg& m, const std::string& parameter,
                           std::uint16_t function);

    // Two calls joined in the network: in a conference with the application's line (which
    // hears both parties, and both hear it), or with each other after a transfer.
    struct Bridge {
        unsigned first = 0;   // the call whose line carries the conference's B channel
        unsigned second = 0;  // the held call brought in
        bool conference = false;
        AppId app = 0;
        std::uint32_t line = 0;  // the PLCI of the conference's B channel
        Bytes fromLine;          // what the application sent, not yet mixed
        std::int64_t start = 0;
        std::uint64_t blocks = 0;
    };
    void startBridge(Call& first, Call& second, bool conference, Application* app,
                     std::uint32_t line);
    void bridgeTick(unsigned key);
    void endBridge(unsigned key);

    SimConfig config_;
    TimerQueue& timers_;
    SimLog& log_;
    MessageDecoder decoder_;
    AppId nextApp_ = 1;
    unsigned nextCall_ = 1;
    std::map<AppId, std::unique_ptr<Application>> apps_;
    std::map<unsigned, std::unique_ptr<Call>> calls_;
    std::map<unsigned, CallSummary> history_;
    std::map<std::uint32_t, unsigned> plciUse_;  // PLCI -> number of applications holding it
    std::map<std::uint16_t, SupplementaryHandler> supplementary_;
    std::map<std::uint16_t, std::pair<std::uint16_t, std::uint16_t>> failures_;
    std::set<std::uint16_t> silenced_;
    std::map<std::string, unsigned> parked_;  // call identity -> call id
    TimerGroup parkTimers_;
    std::map<unsigned, Bridge> bridges_;  // by the first call's id
    TimerGroup bridgeTimers_;
    TimerGroup housekeeping_;
    std::unique_ptr<Completion> completion_;
    std::unique_ptr<ForwardingService> forwarding_;
    bool busyDiverting_ = false;  // a call forwarded on busy is not forwarded on busy again
};

}  // namespace isdnsim
