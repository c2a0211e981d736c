// Call forwarding and deflection: requests of either carrier carried out on the network's
// forwardings; a FACILITY_REQ is answered in FACILITY_IND, as a controller that carries the
// services itself, a Facility element in the carrier of the configuration; calls to forwarded
// numbers diverted.
#include <algorithm>

#include "tools/isdnsim/call.h"
#include "tools/isdnsim/facility.h"
#include "tools/isdnsim/forwarding.h"
#include "tools/isdnsim/info_elements.h"
#include "tools/isdnsim/network.h"

namespace isdnsim {
namespace {

// A chain of forwardings is followed this far, as networks limit the diversions of a call.
constexpr unsigned kMaxDiversions = 5;
// Bit of the supplementary-service listen mask: call forwarding notifications.
constexpr std::uint32_t kListenCallForwarding = 1u << 4;
// Bits of the supported-services mask.
constexpr std::uint32_t kServiceCallForwarding = 1u << 4;
// Deflection has its own support bit, 0x20 next to forwarding's 0x10, so a controller can offer
// one without the other; capiRequest tests the bit that fits the function.
constexpr std::uint32_t kServiceCallDeflection = 1u << 5;
constexpr std::uint16_t kInfoNotificationIndicator = 0x0027;
// Stands for a request the simulation does not carry out, and for an info value that has no
// Facility error number of its own.
constexpr unsigned kErrorNotAvailable = 3;

// The Q.952 basic service of a call's CIP value (0 where none fits).
unsigned basicServiceOf(unsigned cip) {
    // A CIP value without a case gives 0. In forwardingOf such a call then matches only
    // forwardings stored with basic service 0, those for every service.
    switch (cip) {
        case 1:
            return 1;  // speech
        case 2:
            return 2;  // unrestricted digital information
        case 4:
            return 3;  // 3.1 kHz audio
        case 9:
            return 4;  // unrestricted digital information with tones and announcements
        case 16:
            return 32;  // telephony 3.1 kHz
        case 17:
            return 37;  // telefax group 2/3
        case 18:
            return 34;  // telefax group 4 class 1
        default:
            return 0;
    }
}

const char* functionName(std::uint16_t function) {
    switch (function) {
        case kSsCfActivate:
            return "call forwarding activation";
        case kSsCfDeactivate:
            return "call forwarding deactivation";
        case kSsCfInterrogate:
            return "call forwarding interrogation";
        case kSsCfInterrogateNumbers:
            return "interrogation of the forwarded numbers";
        case kSsCallDeflection:
            return "call deflection";
        default:
            return "diversion request";
    }
}

// Pads to at least four digits, so 0x101 becomes 0x0101. The buffer holds seven characters and the
// terminator, and snprintf keeps longer values within it.
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string describe(const DiversionRequest& r) {
    std::string text =
        std::string(functionName(r.function)) + " (handle " + std::to_string(r.handle) + ")";
    // A deflection and an interrogation of numbers leave before the common part, as procedure,
    // service and served user play no role in carrying them out.
    if (r.function == kSsCallDeflection) {
        return text + " to " + r.forwardedTo;
    }
    if (r.function == kSsCfInterrogateNumbers) {
        return text;
    }
    text += std::string(" ") + procedureName(r.procedure) + ", service " +
            std::to_string(r.basicService) + ", served user " +
            (r.servedUser.empty() ? "all numbers" : r.servedUser);
    if (r.function == kSsCfActivate) {
        text += " to " + r.forwardedTo;
    }
    return text;
}

// The four fields that identify a forwarding. The target is left out, so a new activation replaces
// the old one whatever its target. An empty served user equals only another empty one: a request
// for all numbers does not match the entry of a single number.
bool sameForwarding(const ForwardingEntry& e, unsigned controller, const DiversionRequest& r) {
    return e.controller == controller && e.procedure == r.procedure &&
           e.basicService == r.basicService && e.servedUser == r.servedUser;
}

}  // namespace

ForwardingService::ForwardingService(Network& network)
    : network_(network), timers_(network.timers()) {
    for (const std::uint16_t function : {kSsCfActivate, kSsCfDeactivate, kSsCfInterrogate,
                                         kSsCfInterrogateNumbers, kSsCallDeflection}) {
        // The handler captures the function by value, since the loop variable is gone when a
        // request arrives, and this by pointer, so the service must live as long as the network
        // can call its handlers.
        network.installSupplementary(
            function, [this, function](Application& app, const _cmsg& m, const std::string& p) {
                return capiRequest(app, m, function, p);
            });
    }
}

// Decides how Facility elements are answered and how status changes are announced. Requests made
// in FACILITY_REQ are answered in FACILITY_IND whatever it returns.
bool ForwardingService::capiCarrier() const {
    return network_.settings().forwardingViaCapi;
}

// Holds one fault per function: a second call replaces a fault still waiting. The fault stays
// until a request of that function reaches the stage it is meant for.
void ForwardingService::fail(std::uint16_t function, Fault fault, std::uint16_t value) {
    faults_[function] = PendingFault{fault, value};
}

std::optional<ForwardingService::PendingFault> ForwardingService::takeFault(std::uint16_t function,
                                                                            bool confirmation) {
    const auto it = faults_.find(function);
    // A Conf fault is handed out only to the confirmation, the others only to process; at the
    // wrong stage the fault stays stored. With an Error fault pending, capiRequest asks with true
    // and gets nothing, then process asks with false, gets it and removes it. A Facility element
    // has no confirmation stage here, so it leaves a Conf fault waiting.
    if (it == faults_.end() || (it->second.fault == Fault::Conf) != confirmation) {
        return std::nullopt;
    }
    const PendingFault fault = it->second;
    faults_.erase(it);
    return fault;
}

bool ForwardingService::isLineNumber(const std::string& number) const {
    for (const ControllerConfig& c : network_.config().controllers) {
        if (std::find(c.msns.begin(), c.msns.end(), number) != c.msns.end()) {
            return true;
        }
    }
    return false;
}

// Returns a copy of the first match in the order of entries_. An entry for all numbers covers the
// MSNs of its own controller and has no lower rank than one for a single number: the one activated
// earlier wins.
std::optional<ForwardingEntry> ForwardingService::forwardingOf(const std::string& number,
                                                               unsigned procedure,
                                                               unsigned cip) const {
    for (const ForwardingEntry& e : entries_) {
        const ControllerConfig* c = network_.controller(e.controller);
        const bool served = e.servedUser == number ||
                            (e.servedUser.empty() && c != nullptr &&
                             std::find(c->msns.begin(), c->msns.end(), number) != c->msns.end());
        // A forwarding for basic service 3 takes a call with CIP 4, which maps to 3, but not one
        // with CIP 1, which maps to 1.
        if (served && e.procedure == procedure &&
            (e.basicService == 0 || e.basicService == basicServiceOf(cip))) {
            return e;
        }
    }
    return std::nullopt;
}

// ---- requests ----------------------------------------------------------------------------

std::string ForwardingService::capiRequest(Application& app, const _cmsg& m, std::uint16_t function,
                                           const std::string& parameter) {
    // Whichever carrier the network answers Facility elements in, the controller carries the
    // services of its supported-services mask itself: the answer is a FACILITY_IND.
    const ControllerConfig* c = network_.controller(m.adr.adrController & 0x7F);
    const std::uint32_t service =
        function == kSsCallDeflection ? kServiceCallDeflection : kServiceCallForwarding;
    // Support is checked first, then the coding, then the injected fault. A request refused by
    // either of the first two therefore leaves the fault for the next one.
    if (c == nullptr || (c->supplementaryServices & service) == 0) {
        return supplementaryConfirmation(function, kSsInfoNotSupported);
    }
    std::string error;
    const auto request = parseCapiDiversionRequest(function, parameter, error);
    if (!request) {
        network_.log().error("app " + std::to_string(app.id) + ": " + error);
        return supplementaryConfirmation(function, kSsInfoWrongState);
    }
    if (const auto refused = takeFault(function, true)) {
        return supplementaryConfirmation(function, refused->value);
    }
    // A deflection concerns one call and keeps its PLCI. The others concern the line, so only the
    // controller number remains, without bit 7; the indication later carries this address.
    const std::uint32_t address =
        function == kSsCallDeflection ? m.adr.adrPLCI : (m.adr.adrController & 0x7F);
    network_.log().event("app " + std::to_string(app.id) + ": " + describe(*request) +
                         " in FACILITY_REQ");
    const AppId id = app.id;
    // The work runs from the timer queue so that the confirmation returned below goes out before
    // the FACILITY_IND. The application is looked up again by id because it may have been released
    // by then, and the request is copied because the message does not outlive this call.
    timers_.after(0, [this, id, address, r = *request] {
        const auto it = network_.apps().find(id);
        if (it != network_.apps().end()) {
            process(*it->second, address, r, true);
        }
    });
    // Says only that the request was accepted. Whether it succeeds, for instance whether there was
    // a forwarding to deactivate, is told later by process.
    return supplementaryConfirmation(function, kSsInfoOk);
}

// True means that the element was understood and its processing is queued, not that the service
// succeeded. On false nothing is queued and no answer is sent from here; the reason is in the log.
bool ForwardingService::onFacilityElement(Application& app, std::uint32_t address,
                                          const std::string& element) {
    std::string error;
    const auto request = parseFacilityDiversionRequest(element, error);
    if (!request) {
        network_.log().event("app " + std::to_string(app.id) +
                             ": facility element in INFO_REQ to " + hex4(address) +
                             " not taken: " + error);
        return false;
    }
    network_.log().event("app " + std::to_string(app.id) + ": " + describe(*request) +
                         " in a Facility element");
    const AppId id = app.id;
    timers_.after(0, [this, id, address, r = *request] {
        const auto it = network_.apps().find(id);
        if (it != network_.apps().end()) {
            // The carrier of the answer is read when the timer runs, so it follows the setting in
            // force at that moment.
            process(*it->second, address, r, capiCarrier());
        }
    });
    return true;
}

void ForwardingService::process(Application& app, std::uint32_t address,
                                const DiversionRequest& request, bool viaCapi) {
    const auto fault = takeFault(request.function, false);
    // Leaves before carryOut, so an unanswered request changes no forwarding and diverts no call.
    if (fault && fault->fault == Fault::Silent) {
        network_.log().event(std::string(functionName(request.function)) + " (handle " +
                             std::to_string(request.handle) + ") left unanswered");
        return;
    }
    std::vector<ForwardingEntry> list;
    std::uint16_t info = 0;
    // An injected fault replaces carryOut altogether, so the forwardings stay as they were. For
    // Error and Reject only the low byte of the value is added to the base, which keeps the high
    // byte intact for answer to tell the two apart; other faults give the info as it is.
    if (fault) {
        info = fault->fault == Fault::Error    ? kSsInfoQ950Error + (fault->value & 0xFF)
               : fault->fault == Fault::Reject ? kSsInfoReject + (fault->value & 0xFF)
                                               : fault->value;
    } else if (const unsigned error = carryOut(app, address, request, list)) {
        info = static_cast<std::uint16_t>(kSsInfoQ950Error + error);
    }
    // The requester gets its result before any status notification goes out and before a deflected
    // call leaves the line. Later steps run only for info 0.
    answer(app, address, request, viaCapi, info, list);
    if (info != 0) {
        return;
    }
    // Built from the request and not looked up in entries_, because a deactivation has already
    // erased its entry there.
    const ForwardingEntry entry{request.procedure, request.basicService, request.servedUser,
                                request.forwardedTo, address & 0x7F};
    if (request.function == kSsCfActivate || request.function == kSsCfDeactivate) {
        notifyStatus(address & 0x7F, request.function == kSsCfActivate, entry);
    } else if (request.function == kSsCallDeflection) {
        // carryOut only checked that the deflection is possible; the call is moved here, after the
        // answer.
        Plci* plci = app.findPlci(address);
        if (plci != nullptr && plci->call != nullptr) {
            divertRingingCall(*plci->call, request.forwardedTo, "deflected");
        }
    }
}

// Returns 0 or an error number that process adds to the base of the error infos. It changes
// entries_ on activation and deactivation and fills the list on interrogation; a deflection is
// only checked.
unsigned ForwardingService::carryOut(Application& app, std::uint32_t address,
                                     const DiversionRequest& r,
                                     std::vector<ForwardingEntry>& list) {
    const unsigned controller = address & 0x7F;
    const ControllerConfig* c = network_.controller(controller);
    const auto isMsn = [&](const std::string& n) {
        return c != nullptr && std::find(c->msns.begin(), c->msns.end(), n) != c->msns.end();
    };
    const auto same = [&](const ForwardingEntry& e) { return sameForwarding(e, controller, r); };
    switch (r.function) {
        case kSsCfActivate: {
            if (r.forwardedTo.empty()) {
                return kErrorInvalidDivertedNr;
            }
            // An empty served user means all numbers of the controller and needs no check; a given
            // one must be an MSN of this very controller.
            if (!r.servedUser.empty() && !isMsn(r.servedUser)) {
                return kErrorInvalidServedUserNr;
            }
            // Refuses, for example, 20 forwarded to 20. With an empty served user the two cannot
            // be equal, since an empty target was refused above.
            if (r.forwardedTo == r.servedUser) {
                return kErrorDiversionToServedUserNr;
            }
            if (r.procedure > kProcedureNoReply) {
                return kErrorNotAvailable;
            }
            // Erasing first keeps at most one entry for each combination of the sameForwarding
            // fields. A renewed forwarding moves to the end and so behind the others in the search
            // of forwardingOf.
            std::erase_if(entries_, same);
            entries_.push_back(
                {r.procedure, r.basicService, r.servedUser, r.forwardedTo, controller});
            network_.log().event("forwarding activated on controller " +
                                 std::to_string(controller) + ": " + describe(r));
            return 0;
        }
        case kSsCfDeactivate:
            // The number of erased entries tells whether there was a match. It must be exact: a
            // forwarding stored for service 3 is not removed by a request for service 0.
            if (std::erase_if(entries_, same) == 0) {
                return kErrorNotActivated;
            }
            network_.log().event("forwarding deactivated on controller " +
                                 std::to_string(controller) + ": " + describe(r));
            return 0;
        case kSsCfInterrogate:
            for (const ForwardingEntry& e : entries_) {
                // Unlike in sameForwarding, an empty served user and service 0 in the request
                // match every entry here, while the procedure must be equal. A request for 20 does
                // not list a forwarding of all numbers, whose served user is empty. No match is
                // still a success, with an empty list.
                if (e.controller == controller && e.procedure == r.procedure &&
                    (r.servedUser.empty() || e.servedUser == r.servedUser) &&
                    (r.basicService == 0 || e.basicService == r.basicService)) {
                    list.push_back(e);
                }
            }
            return 0;
        case kSsCfInterrogateNumbers:
            // Every number of the line with a forwarding, once; a forwarding of every number
            // names each of them.
            for (const ForwardingEntry& e : entries_) {
                if (e.controller != controller) {
                    continue;
                }
                const std::vector<std::string> served =
                    e.servedUser.empty() && c != nullptr ? c->msns
                                                         : std::vector<std::string>{e.servedUser};
                for (const std::string& number : served) {
                    // A number may have several entries, such as one for busy and one for no
                    // reply, but is to be named once.
                    const bool listed = std::any_of(list.begin(), list.end(), [&](const auto& n) {
                        return n.servedUser == number;
                    });
                    if (!listed) {
                        // Only the number and the controller are filled in; the other fields keep
                        // their defaults, as this list is about numbers and not about single
                        // forwardings.
                        ForwardingEntry numberOnly;
                        numberOnly.servedUser = number;
                        numberOnly.controller = controller;
                        list.push_back(numberOnly);
                    }
                }
            }
            return 0;
        case kSsCallDeflection: {
            const Plci* plci = app.findPlci(address);
            // Only a call still in the Offered state can be deflected, and the PLCI must belong to
            // the requesting application, since it is searched among its own.
            if (plci == nullptr || plci->call == nullptr || plci->state != PlciState::Offered) {
                return kErrorInvalidCallState;
            }
            return r.forwardedTo.empty() ? kErrorInvalidDivertedNr : 0;
        }
        default:
            return kErrorNotAvailable;
    }
}

void ForwardingService::answer(Application& app, std::uint32_t address,
                               const DiversionRequest& request, bool viaCapi, std::uint16_t info,
                               const std::vector<ForwardingEntry>& list) {
    std::string outcome = info == 0 ? "result" : "info " + hex4(info);
    if (request.function == kSsCfInterrogate && info == 0) {
        outcome += " with " + std::to_string(list.size()) + " forwarding(s)";
    } else if (request.function == kSsCfInterrogateNumbers && info == 0) {
        outcome += " with " + std::to_string(list.size()) + " number(s)";
    }
    network_.log().event(std::string(functionName(request.function)) + " (handle " +
                         std::to_string(request.handle) + ") answered: " + outcome +
                         (viaCapi ? " in FACILITY_IND" : " in a Facility element"));
    // The indication carries the info as it is; the Facility element below needs it translated
    // into a result, a reject or an error.
    if (viaCapi) {
        OutMessage ind(CAPI_FACILITY, kInd, address);
        ind.fields().FacilitySelector = kSelectorSupplementary;
        ind.setStruct(&_cmsg::FacilityIndicationParameter,
                      capiDiversionResult(request, info, list));
        network_.deliver(app, std::move(ind));
        return;
    }
    std::string element;
    if (info == 0) {
        element = facilityResult(request, list);
    } else if ((info & 0xFF00) == kSsInfoReject) {
        element = facilityReject(request.handle, info & 0xFF);
    } else {
        // The high byte tells the kind of info and the low byte holds the error number. An info of
        // another kind, as an injected fault may carry, has no such number and is sent as not
        // available.
        const bool q950 = (info & 0xFF00) == kSsInfoQ950Error;
        element = facilityError(request.handle, q950 ? info & 0xFF : kErrorNotAvailable);
    }
    // Passes through the info mask: an application that does not take Facility elements at this
    // address gets no answer.
    network_.sendInfoTo(app, address, kInfoFacilityElement, element);
}

// Tells the applications with a listen entry for the controller, the one that made the request
// included. Each gets at most one notice, as a Facility element or as a CAPI notification.
void ForwardingService::notifyStatus(unsigned controller, bool activated,
                                     const ForwardingEntry& entry) {
    for (const auto& [id, app] : network_.apps()) {
        const auto listen = app->listen.find(controller);
        if (listen == app->listen.end()) {
            continue;
        }
        // An application that takes no Facility elements learns of it as the CAPI
        // notification it listens for.
        const bool takesElements =
            (listen->second.infoMask & infoMaskBitFor(kInfoFacilityElement)) != 0;
        if (!capiCarrier() && takesElements) {
            // The invoke id advances with each element, so no two applications get the same one
            // for the same change.
            network_.sendInfoTo(*app, controller, kInfoFacilityElement,
                                facilityStatusNotification(activated, entry, nextInvokeId_++));
        } else if ((app->supplementaryNotifications & kListenCallForwarding) != 0) {
            OutMessage ind(CAPI_FACILITY, kInd, controller);
            ind.fields().FacilitySelector = kSelectorSupplementary;
            ind.setStruct(&_cmsg::FacilityIndicationParameter,
                          capiStatusNotification(activated, entry));
            network_.deliver(*app, std::move(ind));
        }
    }
}

// ---- diverted calls ----------------------------------------------------------------------

std::string ForwardingService::divertOutgoing(Plci* caller, const std::string& number,
                                              unsigned cip) {
    // Only unconditional forwardings are followed here. An empty return means that the call goes
    // to the number as dialled, also when the chain leads back to it.
    std::string target = number;
    // The limit also ends a loop: with 20 forwarded to 30 and 30 to 20, five steps starting at 20
    // stop at 30.
    for (unsigned i = 0; i < kMaxDiversions; ++i) {
        const auto e = forwardingOf(target, kProcedureUnconditional, cip);
        if (!e) {
            break;
        }
        target = e->forwardedTo;
    }
    if (target == number) {
        return {};
    }
    network_.log().event("the call to " + number + " is forwarded unconditionally to " + target);
    if (caller != nullptr) {
        // The caller may get both notices: the notification indicator if its info mask lets it
        // through, and the CAPI notification if that carrier is configured and it listens for call
        // forwarding. Without a caller PLCI the diversion is only logged.
        network_.sendInfo(*caller, kInfoNotificationIndicator, callIsDivertingElement());
        if (capiCarrier() && (caller->app.supplementaryNotifications & kListenCallForwarding)) {
            OutMessage ind(CAPI_FACILITY, kInd, caller->id);
            ind.fields().FacilitySelector = kSelectorSupplementary;
            ind.setStruct(&_cmsg::FacilityIndicationParameter,
                          supplementaryParameter(kSsCallIsDiverting, {}));
            network_.indicate(*caller, std::move(ind));
        }
    }
    return target;
}

// Rewrites the number in place and returns the procedure of the first forwarding followed, or
// nothing when the number stays as it was.
std::optional<unsigned> ForwardingService::divertIncoming(std::string& to, unsigned cip,
                                                          bool busy) const {
    std::optional<unsigned> first;
    for (unsigned i = 0; i < kMaxDiversions; ++i) {
        auto e = forwardingOf(to, kProcedureUnconditional, cip);
        // Busy describes the number first called, not the targets, so its forwarding counts in the
        // first step only, and only when no unconditional one applies. With 20 forwarded on busy
        // to 30 and 30 unconditionally to 40, a call to busy 20 ends at 40 and the procedure
        // returned is busy.
        if (!e && busy && i == 0) {
            e = forwardingOf(to, kProcedureBusy, cip);
        }
        if (!e) {
            break;
        }
        // Keeps the procedure of the first step while later steps change only the target.
        first = first.value_or(e->procedure);
        to = e->forwardedTo;
    }
    return first;
}

void ForwardingService::divertRingingCall(Call& call, const std::string& to,
                                          const std::string& why) {
    // A copy taken before the call leaves the line, so that the new call does not depend on the
    // old one still existing.
    CallerConfig caller = call.caller();
    caller.to = to;
    // The controller of the old call is not carried over, as the new number may belong to another
    // one.
    caller.controller = 0;
    network_.log().event("call " + std::to_string(call.id()) + ": " + why + ", goes to " + to);
    call.leaveLine(to);
    // Only a number that is an MSN of some configured controller gets a new simulated call.
    if (!isLineNumber(to)) {
        return;  // the network connects it outside the simulated line
    }
    // The new call is placed from the timer queue, after leaveLine and the handling of the request
    // have finished. A result of 0 means that it could not be placed; this is only logged, as the
    // old call has already left the line.
    timers_.after(0, [this, caller] {
        std::string error;
        if (network_.placeIncomingCall(caller, error) == 0) {
            network_.log().event("the diverted call to " + caller.to + " fails: " + error);
        }
    });
}

}  // namespace isdnsim
