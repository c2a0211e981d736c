#pragma once
// Completion of calls to busy subscriber (CCBS) and on no reply (CCNR) in the simulated
// network. A call that finds its party busy, or rings without an answer, leaves the caller an
// offer under a call linkage id (CCBS or CCNR info retain). The caller's application turns the
// offer into a request; the network answers with a CCBS reference. When the party is freed
// from the control channel, the network asks the caller's application whether it is free
// (CCBS status), sends the recall (remote user free), and a CCBS call from the application
// then rings the party on a new PLCI. Requests end by deactivation, by the completed call or
// by erasure (the recall not taken in time, or on command).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/isdnsim/capi_message.h"
#include "tools/isdnsim/info_elements.h"
#include "tools/isdnsim/timer_queue.h"

namespace isdnsim {

class Application;
class Call;
class Network;
class Plci;

// Supplementary-service functions of selector 3 for CCBS and CCNR.
inline constexpr std::uint16_t kSsCcbsRequest = 0x000F;
inline constexpr std::uint16_t kSsCcbsDeactivate = 0x0010;
inline constexpr std::uint16_t kSsCcbsInterrogate = 0x0011;
inline constexpr std::uint16_t kSsCcbsCall = 0x0012;
inline constexpr std::uint16_t kSsCcnrRequest = 0x0015;
inline constexpr std::uint16_t kSsCcbsEraseCallLinkageId = 0x800D;
inline constexpr std::uint16_t kSsCcbsStatus = 0x800E;
inline constexpr std::uint16_t kSsCcbsRemoteUserFree = 0x800F;
inline constexpr std::uint16_t kSsCcbsErase = 0x8011;
inline constexpr std::uint16_t kSsCcbsInfoRetain = 0x8013;
inline constexpr std::uint16_t kSsCcnrInfoRetain = 0x8015;
// Their bits in the controller's supported services.
inline constexpr unsigned kServiceCcbs = 7;
inline constexpr unsigned kServiceCcnr = 9;

class Completion {
  public:
    explicit Completion(Network& network);

    // An outgoing call on `line` found its party busy (CCBS) or was not answered (CCNR):
    // when the controller offers the service, the caller's application gets the offer now,
    // before the call is cleared toward it.
    void offer(const Call& call, Plci& line, bool busy);

    // The requests of selector 3; each returns its confirmation parameter.
    std::string request(Application& app, const _cmsg& m, const std::string& parameter,
                        std::uint16_t function);
    std::string deactivate(Application& app, const _cmsg& m, const std::string& parameter);
    std::string interrogate(Application& app, const _cmsg& m, const std::string& parameter);
    // The CCBS call of a recalled request: it sends its own confirmation, which names the
    // PLCI of the new call.
    void call(Application& app, const _cmsg& m, const std::string& parameter);
    // FACILITY_RESP of selector 3 (the answer to a CCBS status).
    void response(Application& app, const _cmsg& m);

    // Control: the party is free now; the first request waiting for it is recalled. Returns
    // the request's reference, or 0 with `error` set.
    unsigned free(const std::string& party, std::string& error);
    // Control: the network erases a request. False when no request has that reference.
    bool erase(unsigned reference, unsigned reason);
    // One line per offer and per request.
    std::vector<std::string> describe() const;

  private:
    enum class Phase { Active, StatusAsked, Recalled };
    struct Offer {
        bool busy = true;  // CCBS; CCNR otherwise
        unsigned app = 0;
        unsigned controller = 0;
        std::string party;    // the number called
        PartyNumber calling;  // the caller's own number
        unsigned cip = 1;
    };
    struct Request {
        Offer offer;
        unsigned reference = 0;
        std::uint32_t handle = 0;
        Phase phase = Phase::Active;
        std::uint16_t statusNumber = 0;  // message number of the CCBS status indication
        TimerId recallTimer = 0;
    };

    // A FACILITY_IND of selector 3 to an application, after what is being sent now.
    void indicateLater(unsigned app, std::uint32_t address, std::uint16_t function,
                       std::string contents);
    // Sends it now; returns its message number (0 when the application has gone).
    std::uint16_t indicate(unsigned app, std::uint32_t address, std::uint16_t function,
                           const std::string& contents);
    // The parameter of status, remote user free and erase: recall mode, reference, [erase
    // reason,] CIP, three empty structs, the caller's number as called party and its
    // subaddress, and for all but the status the party as facility number and its subaddress.
    std::string recallParameter(const Request& r, bool withParty, int eraseReason = -1) const;
    void remoteUserFree(Request& r);
    void eraseNow(Request& r, unsigned reason);
    Request* findRequest(unsigned app, unsigned reference);
    unsigned nextReference();

    Network& network_;
    TimerGroup timers_;
    std::map<unsigned, Offer> offers_;      // by call linkage id
    std::map<unsigned, Request> requests_;  // by CCBS reference
    unsigned lastLinkage_ = 0;
    unsigned lastReference_ = 0;
};

}  // namespace isdnsim
