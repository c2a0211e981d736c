/*
 * Plays the network's part in completing calls to a party that was busy (CCBS) or did not answer
 * (CCNR). An offer gives an application a linkage id; request turns that offer into a numbered
 * request; free asks the application whether its caller is free, and response either sends the
 * recall or puts the request back to waiting. A recalled request can then be used by call, which
 * sets up an outgoing call and erases it. Offers and requests live in two maps keyed by their
 * numbers, and timer callbacks look entries up by number again, since these may have gone in the
 * meantime.
 */
#include "tools/isdnsim/completion.h"

#include "tools/isdnsim/call.h"
#include "tools/isdnsim/facility.h"
#include "tools/isdnsim/network.h"

namespace isdnsim {
namespace {

// Identities the network hands out: call linkage ids and CCBS references run 1..127.
constexpr unsigned kMaxIdentity = 127;
// Erase reasons: the request was used, the recall was not taken in time.
constexpr unsigned kEraseNormal = 0;
constexpr unsigned kEraseRecallTimeout = 2;

// Low byte first, as CAPI words are sent: 0x3490 becomes 90 34. Higher bits of the argument are
// cut off.
std::string le16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
// Gives 0 when the string ends before the word does, so a short parameter reads as zeros instead
// of being read past its end. The handlers below rely on this and on the same rule in dwordAt.
std::uint16_t wordAt(const std::string& s, std::size_t pos) {
    return s.size() >= pos + 2 ? readLe16(reinterpret_cast<const std::uint8_t*>(s.data() + pos))
                               : 0;
}
std::uint32_t dwordAt(const std::string& s, std::size_t pos) {
    return s.size() >= pos + 4 ? readLe32(reinterpret_cast<const std::uint8_t*>(s.data() + pos))
                               : 0;
}
// Writes the one-byte length form only, so the contents must be shorter than 255 bytes. Empty
// contents give a single 0 byte, which is how absent subaddresses are sent below.
std::string asStruct(const std::string& contents) {
    return static_cast<char>(contents.size()) + contents;
}
// A facility party number: public, type and plan, presentation and screening, the digits.
std::string facilityNumber(const PartyNumber& n) {
    std::string s = "\x01";
    // The top bit is set in both bytes. Type 2 and plan 1, for example, give 0x80 | 0x20 | 0x01 =
    // 0xA1.
    s += static_cast<char>(0x80 | ((n.type & 7) << 4) | (n.plan & 15));
    s += static_cast<char>(0x80 | ((n.presentation & 3) << 5) | (n.screening & 3));
    return s + n.digits;
}
const char* kindName(bool busy) {
    return busy ? "CCBS" : "CCNR";
}

}  // namespace

Completion::Completion(Network& network) : network_(network), timers_(network.timers()) {}

// Sends a supplementary-service indication at once and returns its message number, by which
// response later finds the answer. Returns 0 when the application is no longer there.
std::uint16_t Completion::indicate(unsigned app, std::uint32_t address, std::uint16_t function,
                                   const std::string& contents) {
    const auto it = network_.apps_.find(app);
    if (it == network_.apps_.end()) {
        return 0;
    }
    Application& target = *it->second;
    OutMessage ind(CAPI_FACILITY, kInd, address);
    ind.fields().FacilitySelector = kSelectorSupplementary;
    ind.setStruct(&_cmsg::FacilityIndicationParameter, supplementaryParameter(function, contents));
    const std::uint16_t number = target.nextNumber++;
    network_.send(target, ind, number);
    return number;
}

void Completion::indicateLater(unsigned app, std::uint32_t address, std::uint16_t function,
                               std::string contents) {
    // A timer of zero delay puts the indication behind the work in hand, so that the confirmation
    // a handler returns can go out first. The application is kept by id, not by reference, because
    // it may be gone when the timer runs; indicate then does nothing.
    timers_.after(0, [this, app, address, function, contents = std::move(contents)] {
        indicate(app, address, function, contents);
    });
}

void Completion::offer(const Call& call, Plci& line, bool busy) {
    const ControllerConfig* c = network_.controller(call.controller());
    // The configuration has one bit for each supplementary service, and a controller without the
    // bit for this kind makes no offer.
    const unsigned service = busy ? kServiceCcbs : kServiceCcnr;
    if (c == nullptr || (c->supplementaryServices & (1u << service)) == 0) {
        return;
    }
    // Ids are given out in a circle, 126, 127, 1, 2, skipping those still on offer, so that a
    // freed id is not used again at once. The second condition ends the search after a full round;
    // the last id is then taken again and its offer replaced.
    unsigned linkage = lastLinkage_;
    do {
        linkage = linkage % kMaxIdentity + 1;
    } while (offers_.count(linkage) != 0 && linkage != lastLinkage_);
    lastLinkage_ = linkage;
    offers_[linkage] =
        Offer{busy, line.app.id, call.controller(), call.remote().digits, call.local(), call.cip()};
    indicate(line.app.id, line.id, busy ? kSsCcbsInfoRetain : kSsCcnrInfoRetain, le16(linkage));
    network_.log().event("call " + std::to_string(call.id()) + ": " + kindName(busy) +
                         " offered to app " + std::to_string(line.app.id) +
                         " with call linkage id " + std::to_string(linkage));
    // The timer keeps a copy of the offer to compare with later. It is not cancelled when the
    // offer is used, and by then the id may belong to another offer.
    const Offer made = offers_[linkage];
    timers_.after(network_.settings().completionRetentionMs, [this, linkage, made] {
        const auto it = offers_.find(linkage);
        // Only the offer this timer was started for may be erased, so application and party must
        // still match.
        if (it == offers_.end() || it->second.app != made.app || it->second.party != made.party) {
            return;
        }
        offers_.erase(it);
        PartyNumber party;
        party.digits = made.party;
        // The indication goes to the controller's address, not to the line on which the offer was
        // made. The party number is followed by an empty subaddress.
        indicate(made.app, made.controller, kSsCcbsEraseCallLinkageId,
                 le16(linkage) + asStruct(calledNumberStruct(party)) + asStruct({}));
        network_.log().event("call linkage id " + std::to_string(linkage) +
                             " erased (retention over)");
    });
}

// Uses the same circle as the linkage ids in offer. The result is in 1..127, so 0 is free to mean
// "no request" in indications and in the result of free.
unsigned Completion::nextReference() {
    unsigned reference = lastReference_;
    do {
        reference = reference % kMaxIdentity + 1;
    } while (requests_.count(reference) != 0 && reference != lastReference_);
    lastReference_ = reference;
    return reference;
}

// A reference that belongs to another application counts as unknown, so one application cannot
// deactivate or use the request of another.
Completion::Request* Completion::findRequest(unsigned app, unsigned reference) {
    const auto it = requests_.find(reference);
    return it != requests_.end() && it->second.offer.app == app ? &it->second : nullptr;
}

// Serves both CCBS and CCNR; the function number tells which. The returned confirmation only says
// that the request was accepted for handling, while its outcome follows in an indication that
// repeats the application's handle.
std::string Completion::request(Application& app, const _cmsg& m, const std::string& parameter,
                                std::uint16_t function) {
    // Two kinds of failure can be set up for a function: this one is reported in the confirmation
    // and stops the handling, the one taken further down is reported in the later indication.
    if (const std::uint16_t refused = network_.takeFailure(function, true)) {
        return supplementaryConfirmation(function, refused);
    }
    // Six bytes are the 4-byte handle and the 2-byte linkage id.
    if (parameter.size() < 6) {
        return supplementaryConfirmation(function, kSsInfoWrongState);
    }
    const std::uint32_t handle = dwordAt(parameter, 0);
    const unsigned linkage = wordAt(parameter, 4);
    const bool busy = function == kSsCcbsRequest;
    std::uint16_t failed = network_.takeFailure(function, false);
    const auto offer = offers_.find(linkage);
    // The offer must exist, belong to this application and be of the same kind: a CCNR request
    // cannot use a CCBS offer.
    if (failed == 0 &&
        (offer == offers_.end() || offer->second.app != app.id || offer->second.busy != busy)) {
        failed = kSsInfoNotAvailable;
    }
    // The low seven bits of a CAPI address hold the controller number.
    const unsigned controller = m.adr.adrController & 0x7F;
    const unsigned recallMode = network_.settings().completionRecallMode;
    // A failed request leaves the offer in place, so the application may try again until the
    // retention time is over. The reference in the indication is 0.
    if (failed != 0) {
        indicateLater(app.id, controller, function,
                      le16(failed) + le32(handle) + le16(recallMode) + le16(0));
        return supplementaryConfirmation(function, kSsInfoOk);
    }
    const unsigned reference = nextReference();
    Request& r = requests_[reference];
    // Resets phase, timer and status number, in case the map already held an entry under this
    // reference.
    r = Request{};
    r.offer = offer->second;
    r.reference = reference;
    r.handle = handle;
    // An offer serves for one request. It was copied into the request above, and the iterator must
    // not be used after this.
    offers_.erase(offer);
    indicateLater(app.id, controller, function,
                  le16(0) + le32(handle) + le16(recallMode) + le16(reference));
    network_.log().event("app " + std::to_string(app.id) + ": " + kindName(busy) + " request " +
                         std::to_string(reference) + " for " + r.offer.party + " active");
    return supplementaryConfirmation(function, kSsInfoOk);
}

// The parameter is the handle and then the reference. A short one reads as reference 0, which
// nextReference does not give out, so it ends in the "not available" indication.
std::string Completion::deactivate(Application& app, const _cmsg& m, const std::string& parameter) {
    if (const std::uint16_t refused = network_.takeFailure(kSsCcbsDeactivate, true)) {
        return supplementaryConfirmation(kSsCcbsDeactivate, refused);
    }
    const std::uint32_t handle = dwordAt(parameter, 0);
    const unsigned reference = wordAt(parameter, 4);
    std::uint16_t failed = network_.takeFailure(kSsCcbsDeactivate, false);
    Request* r = findRequest(app.id, reference);
    if (failed == 0 && r == nullptr) {
        failed = kSsInfoNotAvailable;
    }
    if (failed == 0) {
        // `r` cannot be null here, since a missing request has set `failed` above. The timer is
        // cancelled while the request still exists to tell which one it is.
        timers_.cancel(r->recallTimer);
        requests_.erase(reference);
        network_.log().event("app " + std::to_string(app.id) + ": request " +
                             std::to_string(reference) + " deactivated");
    }
    indicateLater(app.id, m.adr.adrController & 0x7F, kSsCcbsDeactivate,
                  le16(failed) + le32(handle));
    return supplementaryConfirmation(kSsCcbsDeactivate, kSsInfoOk);
}

std::string Completion::interrogate(Application& app, const _cmsg& m,
                                    const std::string& parameter) {
    if (const std::uint16_t refused = network_.takeFailure(kSsCcbsInterrogate, true)) {
        return supplementaryConfirmation(kSsCcbsInterrogate, refused);
    }
    const std::uint16_t failed = network_.takeFailure(kSsCcbsInterrogate, false);
    // The answer repeats the handle and gives the recall mode from the settings.
    indicateLater(app.id, m.adr.adrController & 0x7F, kSsCcbsInterrogate,
                  le16(failed) + le32(dwordAt(parameter, 0)) +
                      le16(network_.settings().completionRecallMode));
    return supplementaryConfirmation(kSsCcbsInterrogate, kSsInfoOk);
}

// Sends its own confirmation instead of returning one, because success is confirmed with the
// address of the new PLCI and a refusal with the address of the request. The parameter starts with
// reference, CIP value and a reserved word, two bytes each.
void Completion::call(Application& app, const _cmsg& m, const std::string& parameter) {
    const auto confirm = [&](std::uint16_t info, std::uint32_t address) {
        network_.confirm(app, m, 0, address, supplementaryConfirmation(kSsCcbsCall, info));
    };
    if (const std::uint16_t refused = network_.takeFailure(kSsCcbsCall, true)) {
        confirm(refused, m.adr.adrController);
        return;
    }
    // The size check also protects the substr(6) below, which would throw on a shorter string. A
    // request can be used only while it is recalled, that is between remoteUserFree and the end of
    // its recall timer.
    Request* r = parameter.size() >= 6 ? findRequest(app.id, wordAt(parameter, 0)) : nullptr;
    if (r == nullptr || r->phase != Phase::Recalled) {
        confirm(kSsInfoWrongState, m.adr.adrController);
        return;
    }
    const unsigned controller = r->offer.controller;
    // The B protocol of the call (a struct after reference, CIP and a reserved word) must be
    // one the controller has, as for CONNECT_REQ.
    const std::string bProtocol = leadingStruct(parameter.substr(6));
    _cmsg protocol{};
    // Three protocol words need 6 bytes; anything shorter is treated as the default B protocol.
    protocol.BProtocol = bProtocol.size() >= 6 ? CAPI_COMPOSE : CAPI_DEFAULT;
    protocol.B1protocol = wordAt(bProtocol, 0);
    protocol.B2protocol = wordAt(bProtocol, 2);
    protocol.B3protocol = wordAt(bProtocol, 4);
    const ControllerConfig* c = network_.controller(controller);
    if (const std::uint16_t info = c ? network_.checkBProtocol(*c, protocol) : 0; info != 0) {
        confirm(info, m.adr.adrController);
        return;
    }
    // The PLCI is allocated only after the checks above, so a refused call uses up no address. Up
    // to this point the request is untouched and can still be called.
    const std::uint32_t address = network_.allocatePlci(controller);
    if (address == 0) {
        confirm(kSsInfoNotAvailable, m.adr.adrController);
        return;
    }
    const auto listen = app.listen.find(controller);
    auto plci = std::make_unique<Plci>(app, address, nullptr,
                                       listen == app.listen.end() ? 0 : listen->second.infoMask,
                                       network_.timers());
    // The reference stays good after the move below, since only the owning pointer moves and not
    // the Plci itself.
    Plci& line = *plci;
    app.plcis[address] = std::move(plci);
    ++network_.plciUse_[address];
    confirm(kSsInfoOk, address);

    // The copy is needed because erasing the request leaves `r` dangling. From here the request is
    // spent, even if the call fails in the next step.
    const Request taken = *r;
    timers_.cancel(r->recallTimer);
    requests_.erase(r->reference);
    if (const std::uint16_t failed = network_.takeFailure(kSsCcbsCall, false)) {
        indicateLater(app.id, address, kSsCcbsCall, le16(failed));
        network_.sendDisconnectInd(line, 0x3490);
        return;
    }
    const unsigned id = network_.nextCall_++;
    auto made = std::make_unique<Call>(network_, id, CallDirection::Outgoing, controller);
    Call& ref = *made;
    // The network owns the call from here on; `ref` stays valid because the object itself does not
    // move.
    network_.calls_[id] = std::move(made);
    ref.setCip(wordAt(parameter, 2));
    indicateLater(app.id, address, kSsCcbsCall, le16(0));
    // The request has served its purpose: the network erases it.
    indicateLater(app.id, controller, kSsCcbsErase, recallParameter(taken, true, kEraseNormal));
    network_.log().event("app " + std::to_string(app.id) + ": " + kindName(taken.offer.busy) +
                         " call of request " + std::to_string(taken.reference) + " to " +
                         taken.offer.party);
    ref.startOutgoing(line, taken.offer.calling, taken.offer.party);
}

// Finds the request whose status question this message answers, by application and message number.
// A response that fits no open question changes nothing.
void Completion::response(Application& app, const _cmsg& m) {
    for (auto& [reference, r] : requests_) {
        if (r.offer.app == app.id && r.phase == Phase::StatusAsked &&
            r.statusNumber == m.Messagenumber) {
            // A response without the status word says nothing: the caller counts as busy.
            std::string error;
            const auto answer =
                parseSupplementaryRequest(structContents(m.FacilityResponseParameters), error);
            // Only a status word of 1 means free. An unreadable answer, another function or a
            // missing word, which wordAt reads as 0, all count as not free.
            const bool free =
                answer && answer->function == kSsCcbsStatus && wordAt(answer->parameter, 0) == 1;
            network_.log().event("app " + std::to_string(app.id) + ": request " +
                                 std::to_string(reference) +
                                 (free ? ": the caller is free, recall sent"
                                       : ": the caller is not free; the request waits"));
            if (free) {
                remoteUserFree(r);
            } else {
                // Back in the active phase the request can be found by free again, so the party
                // can be reported free a second time.
                r.phase = Phase::Active;
            }
            return;
        }
    }
}

// Builds the parameter shared by the status, recall and erase indications: recall mode, reference,
// an optional erase reason, CIP, compatibility structs, the caller's number and, if asked for, the
// called party. The order of these parts is the wire format and must not change.
std::string Completion::recallParameter(const Request& r, bool withParty, int eraseReason) const {
    std::string p = le16(network_.settings().completionRecallMode) + le16(r.reference);
    // A negative reason leaves the word out altogether, while 0 is a real reason and is sent.
    if (eraseReason >= 0) {
        p += le16(static_cast<unsigned>(eraseReason));
    }
    p += le16(r.offer.cip);
    p += std::string(3, '\0');  // bearer capability, low- and high-layer compatibility
    p += asStruct(calledNumberStruct(r.offer.calling)) + asStruct({});
    if (withParty) {
        PartyNumber party;
        party.digits = r.offer.party;
        p += asStruct(facilityNumber(party)) + asStruct({});
    }
    return p;
}

// Sends the recall and starts the time in which the application must use it. If it does not, the
// request is erased with the timeout reason.
void Completion::remoteUserFree(Request& r) {
    indicate(r.offer.app, r.offer.controller, kSsCcbsRemoteUserFree, recallParameter(r, true));
    r.phase = Phase::Recalled;
    const unsigned reference = r.reference;
    r.recallTimer = timers_.after(network_.settings().completionRecallMs, [this, reference] {
        // The request may have been used, deactivated or erased since, so it is looked up by
        // number and its phase is checked before anything is erased.
        const auto it = requests_.find(reference);
        if (it != requests_.end() && it->second.phase == Phase::Recalled) {
            network_.log().event("request " + std::to_string(reference) +
                                 ": the recall was not taken in time");
            eraseNow(it->second, kEraseRecallTimeout);
        }
    });
}

// The indication is built first because it reads the request. After this call `r` no longer
// exists, and neither the caller nor its loop may touch it.
void Completion::eraseNow(Request& r, unsigned reason) {
    indicate(r.offer.app, r.offer.controller, kSsCcbsErase, recallParameter(r, true, reason));
    timers_.cancel(r.recallTimer);
    requests_.erase(r.reference);
}

// Reports a party as free on behalf of the simulated network. It takes the first active request
// for that party and returns its reference, or 0 with a text in `error`. A request whose status
// has been asked or that has been recalled is passed over, so calling this twice does not ask
// twice.
unsigned Completion::free(const std::string& party, std::string& error) {
    for (auto& [reference, r] : requests_) {
        if (r.offer.party != party || r.phase != Phase::Active) {
            continue;
        }
        const std::uint16_t number =
            indicate(r.offer.app, r.offer.controller, kSsCcbsStatus, recallParameter(r, false));
        // No message number means the application has gone, so its request can never be answered
        // and is dropped.
        if (number == 0) {
            requests_.erase(reference);
            error = "the application that asked for the recall of " + party + " has gone";
            return 0;
        }
        // The number is kept so that response can match the answer to this question.
        r.phase = Phase::StatusAsked;
        r.statusNumber = number;
        network_.log().event(party + " is free: request " + std::to_string(reference) +
                             ", status asked of app " + std::to_string(r.offer.app));
        return reference;
    }
    error = "no CCBS or CCNR request waits for " + party + " (see completion)";
    return 0;
}

// Erases a request in whatever phase it is and tells the application the given reason. Returns
// false for an unknown reference.
bool Completion::erase(unsigned reference, unsigned reason) {
    const auto it = requests_.find(reference);
    if (it == requests_.end()) {
        return false;
    }
    network_.log().event("request " + std::to_string(reference) + " erased by the network");
    eraseNow(it->second, reason);
    return true;
}

std::vector<std::string> Completion::describe() const {
    // Indexed by the value of Phase, so the names must stay in the order of that enumeration.
    static const char* const kPhases[] = {"active", "status-asked", "recalled"};
    std::vector<std::string> lines;
    for (const auto& [linkage, o] : offers_) {
        lines.push_back("offer " + std::to_string(linkage) + " " + kindName(o.busy) + " app " +
                        std::to_string(o.app) + " party " + o.party + " caller " +
                        (o.calling.digits.empty() ? "-" : o.calling.digits));
    }
    for (const auto& [reference, r] : requests_) {
        lines.push_back("request " + std::to_string(reference) + " " + kindName(r.offer.busy) +
                        " app " + std::to_string(r.offer.app) + " party " + r.offer.party +
                        " handle " + std::to_string(r.handle) + " " +
                        kPhases[static_cast<int>(r.phase)]);
    }
    return lines;
}

// --- the network's side ---------------------------------------------------------------------

void Network::installCompletion() {
    // Both functions share one handler. The function number is captured by value, because the
    // handler runs long after this loop has ended.
    for (const std::uint16_t function : {kSsCcbsRequest, kSsCcnrRequest}) {
        installSupplementary(
            function, [this, function](Application& app, const _cmsg& m, const std::string& p) {
                return completion_->request(app, m, p, function);
            });
    }
    installSupplementary(kSsCcbsDeactivate,
                         [this](Application& app, const _cmsg& m, const std::string& p) {
                             return completion_->deactivate(app, m, p);
                         });
    installSupplementary(kSsCcbsInterrogate,
                         [this](Application& app, const _cmsg& m, const std::string& p) {
                             return completion_->interrogate(app, m, p);
                         });
}

void Network::offerCompletion(const Call& call, Plci& line, bool busy) {
    completion_->offer(call, line, busy);
}

void Network::silenceSupplementary(std::uint16_t function) {
    silenced_.insert(function);
}

}  // namespace isdnsim
