// The supplementary services of FACILITY selector 3 that act on calls: hold and retrieve,
// and parking (suspend and resume with a call identity). Each request is confirmed first;
// its result follows as a FACILITY_IND. Failures can be provoked from the control channel.
#include <algorithm>

#include "tools/isdnsim/alaw.h"
#include "tools/isdnsim/call.h"
#include "tools/isdnsim/facility.h"
#include "tools/isdnsim/network.h"

namespace isdnsim {

// Arms a one-shot fault for one function code: confInfo goes into the confirmation, indInfo into
// the later indication. A second call for the same function overwrites the pair that is still
// waiting.
void Network::failSupplementary(std::uint16_t function, std::uint16_t confInfo,
                                std::uint16_t indInfo) {
    failures_[function] = {confInfo, indInfo};
}

// Handlers ask twice, first with confirmation true, then with false. With {0, 5} armed, the first
// call returns 0 and keeps the entry, the second returns 5 and drops it. With {7, 5}, the first
// call returns 7 and drops the whole entry, so the 5 is never used. A return of 0 means no
// failure.
std::uint16_t Network::takeFailure(std::uint16_t function, bool confirmation) {
    const auto it = failures_.find(function);
    if (it == failures_.end()) {
        return 0;
    }
    const std::uint16_t info = confirmation ? it->second.first : it->second.second;
    // The entry must survive a zero confirmation value, or the indication value behind it would be
    // lost before the second call reads it.
    if (!confirmation || info != 0) {
        failures_.erase(it);
    }
    return info;
}

// Queues the result instead of sending it, so that the handler can return its confirmation first.
// The address is the PLCI, or the bare controller number when a resume failed and no PLCI exists.
void Network::supplementaryResult(Application& app, std::uint32_t address, std::uint16_t function,
                                  std::uint16_t info) {
    // The task keeps the id and looks the application up again, because the application may have
    // gone by the time the task runs and a captured reference would dangle.
    const AppId id = app.id;
    housekeeping_.after(0, [this, id, address, function, info] {
        const auto it = apps_.find(id);
        if (it == apps_.end()) {
            return;
        }
        Application& target = *it->second;
        OutMessage ind(CAPI_FACILITY, kInd, address);
        ind.fields().FacilitySelector = kSelectorSupplementary;
        ind.setStruct(&_cmsg::FacilityIndicationParameter, supplementaryIndication(function, info));
        send(target, ind, target.nextNumber++);
        log_.event("app " + std::to_string(id) + ": supplementary service " +
                   std::to_string(function) + " result 0x" + std::to_string(info));
    });
}

// Applies an armed failure for services that have nothing to undo. A returned string is the
// finished confirmation, and the caller must stop there. With nullopt the success result is
// already queued, so the caller has to carry out the service and confirm it itself. Call it only
// after the state checks, since it uses up the armed failure.
std::optional<std::string> Network::answerOrFail(Application& app, std::uint32_t address,
                                                 std::uint16_t function) {
    if (const std::uint16_t refused = takeFailure(function, true)) {
        return supplementaryConfirmation(function, refused);
    }
    const std::uint16_t failed = takeFailure(function, false);
    supplementaryResult(app, address, function, failed);
    // A failure at this stage still confirms with kSsInfoOk; the application learns of it from the
    // queued result.
    if (failed != 0) {
        return supplementaryConfirmation(function, kSsInfoOk);
    }
    return std::nullopt;
}

// Takes a PLCI away from its application while the call itself goes on, as parking and transfer
// need. Callers queue the service result before this, so the disconnect is queued behind it.
void Network::releaseCallLater(Application& app, std::uint32_t address) {
    const AppId id = app.id;
    housekeeping_.after(0, [this, id, address] {
        const auto it = apps_.find(id);
        Plci* p = it == apps_.end() ? nullptr : it->second->findPlci(address);
        if (p != nullptr) {
            // The call lets go of the Plci before it is disconnected, which leaves the call free
            // to be resumed or bridged without it.
            if (p->call != nullptr) {
                p->call->forget(*p);
            }
            disconnectPlci(*p, 0);
        }
    });
}

// Takes down the B3 connection and leaves the PLCI up. Any state other than Active or Offered
// returns at once, so a repeated call sends no second DISCONNECT_B3_IND.
void Network::releaseB3(Plci& plci) {
    if (plci.ncciState != NcciState::Active && plci.ncciState != NcciState::Offered) {
        return;
    }
    plci.ncciState = NcciState::Released;
    OutMessage ind(CAPI_DISCONNECT_B3, kInd, plci.ncciAddress());
    indicate(plci, std::move(ind));
    if (plci.call != nullptr) {
        plci.call->b3Down();
    }
}

// Handles both directions: hold is true for a hold request and false for a retrieve. The PLCI must
// be active with a call, and its held flag must differ from the one asked for, so holding a held
// call or retrieving one that is not held is refused as a wrong state.
std::string Network::holdRetrieve(Application& app, const _cmsg& m, std::uint16_t function) {
    Plci* plci = app.findPlci(internalAddress(m.adr.adrPLCI));
    const bool hold = function == kSsHold;
    if (plci == nullptr || plci->call == nullptr || plci->state != PlciState::Active ||
        plci->held == hold) {
        return supplementaryConfirmation(function, kSsInfoWrongState);
    }
    if (const std::uint16_t refused = takeFailure(function, true)) {
        return supplementaryConfirmation(function, refused);
    }
    const std::uint16_t failed = takeFailure(function, false);
    const std::uint32_t address = plci->id;
    if (hold && failed != 0) {
        // The B channel goes with the attempt; the application connects it again.
        releaseB3(*plci);
    } else if (failed == 0) {
        // The flag changes now, not when the result goes out, so a second hold sent in between is
        // already refused. After a failed attempt it keeps its old value.
        plci->held = hold;
        if (hold) {
            plci->call->noteHeld();
        }
    }
    if (!hold && failed == 0) {
        // The network's acknowledgement of the retrieve names the channel the call is back
        // on, before the result.
        const AppId id = app.id;
        housekeeping_.after(0, [this, id, address] {
            const auto it = apps_.find(id);
            Plci* p = it == apps_.end() ? nullptr : it->second->findPlci(address);
            if (p != nullptr && p->call != nullptr) {
                p->call->identifyChannel(*p);
            }
        });
    }
    supplementaryResult(app, address, function, failed);
    // On a successful hold the B3 connection is released by a task queued after the result. The
    // failed hold above releases it at once, before its result is queued.
    if (hold && failed == 0) {
        const AppId id = app.id;
        housekeeping_.after(0, [this, id, address] {
            const auto it = apps_.find(id);
            Plci* p = it == apps_.end() ? nullptr : it->second->findPlci(address);
            if (p != nullptr) {
                releaseB3(*p);
            }
        });
    }
    return supplementaryConfirmation(function, kSsInfoOk);
}

// Parks the active call under the identity in the parameter, which becomes its key in parked_. An
// identity already in use is refused, since a second call under it would replace the first and
// leave that one out of reach.
std::string Network::suspend(Application& app, const _cmsg& m, const std::string& parameter) {
    Plci* plci = app.findPlci(internalAddress(m.adr.adrPLCI));
    const std::string identity = leadingStruct(parameter);
    if (plci == nullptr || plci->call == nullptr || plci->state != PlciState::Active ||
        parked_.count(identity) != 0) {
        return supplementaryConfirmation(kSsSuspend, kSsInfoWrongState);
    }
    if (const std::uint16_t refused = takeFailure(kSsSuspend, true)) {
        return supplementaryConfirmation(kSsSuspend, refused);
    }
    const std::uint16_t failed = takeFailure(kSsSuspend, false);
    const std::uint32_t address = plci->id;
    supplementaryResult(app, address, kSsSuspend, failed);
    // The call is not parked here and its PLCI stays, but the B3 connection is lost with the
    // attempt.
    if (failed != 0) {
        releaseB3(*plci);
        return supplementaryConfirmation(kSsSuspend, kSsInfoOk);
    }
    Call& call = *plci->call;
    // Both parked_ and the timer below hold the call's id, not a pointer, so a call that ends
    // while parked is simply not found later.
    const unsigned callId = call.id();
    call.noteParked();
    parked_[identity] = callId;
    log_.event("call " + std::to_string(callId) + " parked as \"" + identity + "\"");
    releaseCallLater(app, address);
    parkTimers_.after(config_.network.parkMs, [this, identity, callId] {
        const auto it = parked_.find(identity);
        // The identity may have been resumed and then taken by another call before this timer
        // fires, so the entry must still name the call that the timer was started for.
        if (it == parked_.end() || it->second != callId) {
            return;
        }
        parked_.erase(it);
        if (Call* parkedCall = findCall(callId)) {
            log_.event("call " + std::to_string(callId) + ": parked too long, cleared");
            parkedCall->clear(102);  // recovery on timer expiry
        }
    });
    return supplementaryConfirmation(kSsSuspend, kSsInfoOk);
}

// Brings a parked call back on a new PLCI, which may belong to another application or controller
// than the one that parked it. From the second failure value on, each check runs only while failed
// is still 0, so the first reason found is the one reported. A failed attempt leaves the entry in
// parked_, and the application can try again.
std::string Network::resume(Application& app, const _cmsg& m, const std::string& parameter) {
    // The low seven bits hold the controller number: 0x81 gives controller 1.
    const unsigned number = m.adr.adrController & 0x7F;
    const std::string identity = leadingStruct(parameter);
    if (const std::uint16_t refused = takeFailure(kSsResume, true)) {
        return supplementaryConfirmation(kSsResume, refused);
    }
    std::uint16_t failed = takeFailure(kSsResume, false);
    const auto parked = parked_.find(identity);
    Call* call = parked == parked_.end() ? nullptr : findCall(parked->second);
    // A call can be cleared while its entry is still in parked_, so finding the entry is not
    // enough.
    if (failed == 0 && (call == nullptr || call->phase() == CallPhase::Cleared)) {
        failed = kSsInfoNotAvailable;
    }
    // A parked call left its B channel; it comes back only to a free one.
    const ControllerConfig* c = controller(number);
    // With two B channels and both busy, 2 >= 2 refuses the resume. An unknown controller is
    // refused in the same way.
    if (failed == 0 && (c == nullptr || busyChannels(number) >= c->bChannels)) {
        failed = kSsInfoNotAvailable;
    }
    // An address is taken only once the other checks have passed, so a refused resume uses none
    // up. Address 0 means that none could be had.
    const std::uint32_t address = failed == 0 ? allocatePlci(number) : 0;
    if (failed == 0 && address == 0) {
        failed = kSsInfoNotAvailable;
    }
    if (failed != 0) {
        supplementaryResult(app, number, kSsResume, failed);
        return supplementaryConfirmation(kSsResume, kSsInfoOk);
    }
    parked_.erase(parked);
    auto plci = std::make_unique<Plci>(app, address, nullptr, app.listen[number].infoMask, timers_);
    plci->state = PlciState::Active;
    call->adopt(*plci);
    // Moving the unique_ptr does not move the Plci itself, so adopt can be given the object before
    // the application owns it.
    app.plcis[address] = std::move(plci);
    ++plciUse_[address];
    log_.event("call " + std::to_string(call->id()) + " resumed from \"" + identity +
               "\" on controller " + std::to_string(number));
    supplementaryResult(app, address, kSsResume, 0);
    return supplementaryConfirmation(kSsResume, kSsInfoOk);
}

// Registers the handlers by function code. Hold and retrieve share one method, and each lambda
// keeps its own copy of the code to tell them apart.
void Network::installCallSupplementary() {
    for (const std::uint16_t function : {kSsHold, kSsRetrieve}) {
        installSupplementary(
            function, [this, function](Application& app, const _cmsg& m, const std::string&) {
                return holdRetrieve(app, m, function);
            });
    }
    installSupplementary(kSsSuspend, [this](Application& app, const _cmsg& m,
                                            const std::string& p) { return suspend(app, m, p); });
    installSupplementary(kSsResume, [this](Application& app, const _cmsg& m, const std::string& p) {
        return resume(app, m, p);
    });
}

namespace {

// Reads a little-endian DWORD from the start of a parameter; fewer than four bytes give 0 instead
// of a read past the end.
std::uint32_t dwordAt(const std::string& s) {
    return s.size() >= 4 ? readLe32(reinterpret_cast<const std::uint8_t*>(s.data())) : 0;
}

// Two A-law blocks of the line mixed into one, sample by sample.
Bytes mix(const Bytes& a, const Bytes& b) {
    Bytes out(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A-law values cannot be added directly, so both samples are made linear first. The sum is
        // held within 16 bits: 20000 + 20000 becomes 32767, where a bare cast would wrap to
        // -25536.
        const int sum = lineToLinear(a[i]) + lineToLinear(b[i]);
        out[i] = linearToLine(static_cast<std::int16_t>(std::clamp(sum, -32768, 32767)));
    }
    return out;
}

}  // namespace

// Joins two calls so that bridgeTick carries their audio. The bridge is stored under the id of the
// first call, which conference later uses to find it again. A transfer passes no application; a
// conference passes the application and the PLCI that stays on as the third party.
void Network::startBridge(Call& first, Call& second, bool conference, Application* app,
                          std::uint32_t line) {
    const unsigned key = first.id();
    Bridge& bridge = bridges_[key];
    bridge = Bridge{};
    bridge.first = first.id();
    bridge.second = second.id();
    bridge.conference = conference;
    bridge.app = app != nullptr ? app->id : 0;
    bridge.line = line;
    bridge.start = timers_.now();
    if (conference) {
        // Collects what the application sends, for bridgeTick to mix in. It looks the bridge up by
        // key on each block, because the bridge may have ended while the call still holds this
        // function.
        first.bridge([this, key](const std::uint8_t* data, std::size_t size) {
            const auto it = bridges_.find(key);
            if (it != bridges_.end()) {
                Bytes& pending = it->second.fromLine;
                pending.insert(pending.end(), data, data + size);
                // A second of backlog at most: an application that sends too much loses the
                // oldest part, as a real line would.
                if (pending.size() > 8000) {
                    pending.erase(pending.begin(),
                                  pending.begin() + static_cast<long>(pending.size() - 8000));
                }
            }
        });
    } else {
        first.bridge(nullptr);
    }
    second.bridge(nullptr);
    log_.event("calls " + std::to_string(first.id()) + " and " + std::to_string(second.id()) +
               (conference ? " in a conference with the line" : " joined"));
    // The line carries eight samples a millisecond, so a block of 160 bytes gives a tick every 20
    // ms. The block size must be at least 8, since bridgeTick divides by this same period.
    bridgeTimers_.after(static_cast<std::int64_t>(config_.network.blockSize) / 8,
                        [this, key] { bridgeTick(key); });
}

void Network::endBridge(unsigned key) {
    const auto it = bridges_.find(key);
    if (it == bridges_.end()) {
        return;
    }
    // A copy is needed because erasing the entry destroys the original. The entry goes first, then
    // each call that is still up is put back to normal operation.
    const Bridge bridge = it->second;
    bridges_.erase(it);
    for (const unsigned id : {bridge.first, bridge.second}) {
        if (Call* call = findCall(id); call != nullptr && call->phase() != CallPhase::Cleared) {
            call->unbridge();
        }
    }
}

// Moves the audio of one bridge forward to the present and then schedules itself again. It ends
// without a new timer when the bridge has gone or either call is down.
void Network::bridgeTick(unsigned key) {
    const auto it = bridges_.find(key);
    if (it == bridges_.end()) {
        return;
    }
    Bridge& bridge = it->second;
    Call* first = findCall(bridge.first);
    Call* second = findCall(bridge.second);
    const bool firstUp = first != nullptr && first->phase() != CallPhase::Cleared;
    const bool secondUp = second != nullptr && second->phase() != CallPhase::Cleared;
    if (!firstUp || !secondUp) {
        // In a conference the remaining call is not cleared; endBridge only unbridges it, and the
        // application keeps it.
        if (!bridge.conference && (firstUp || secondUp)) {
            // A transferred call ends when either party hangs up (both may have done so
            // before this tick).
            (firstUp ? first : second)->clear(16);
        }
        endBridge(key);
        return;
    }
    const std::size_t size = config_.network.blockSize;
    const std::int64_t period = static_cast<std::int64_t>(size) / 8;
    // Counts the blocks due since the start, so a late tick catches up. With a 20 ms period, 65 ms
    // after the start and one block done, 3 are due and the loop runs twice.
    const auto due = static_cast<std::uint64_t>((timers_.now() - bridge.start) / period);
    while (bridge.blocks < due) {
        ++bridge.blocks;
        const Bytes a = first->speak(size);
        const Bytes b = second->speak(size);
        if (!bridge.conference) {
            first->hear(b.data(), b.size());
            second->hear(a.data(), a.size());
            continue;
        }
        // Starts as silence, so that a short backlog still makes a full block: 100 waiting bytes
        // are followed by 60 of silence in a block of 160.
        Bytes fromLine(size, kLineSilence);
        const std::size_t taken = std::min(size, bridge.fromLine.size());
        std::copy_n(bridge.fromLine.begin(), taken, fromLine.begin());
        bridge.fromLine.erase(bridge.fromLine.begin(),
                              bridge.fromLine.begin() + static_cast<long>(taken));
        // Each of the three hears the other two and not itself: the first call gets line and
        // second, the second gets line and first, and the line gets both calls.
        const Bytes toFirst = mix(fromLine, b);
        const Bytes toSecond = mix(fromLine, a);
        first->hear(toFirst.data(), toFirst.size());
        second->hear(toSecond.data(), toSecond.size());
        const auto app = apps_.find(bridge.app);
        Plci* line = app == apps_.end() ? nullptr : app->second->findPlci(bridge.line);
        // When the application has maxBDataBlocks indications unanswered, its block is dropped and
        // not queued. The two calls still hear each other.
        if (line != nullptr && line->b3Active() &&
            line->unansweredIndications < line->app.params.maxBDataBlocks) {
            first->sendBlock(*line, mix(a, b));
        }
    }
    // The next tick is reckoned from the start, not from now, so delays do not add up: after 3
    // blocks of 20 ms it falls at 80 ms.
    const std::int64_t next = bridge.start + static_cast<std::int64_t>(bridge.blocks + 1) * period;
    bridgeTimers_.at(next, [this, key] { bridgeTick(key); });
}

// Connects two calls of one application with each other and takes the application out. The message
// addresses the active call and the parameter starts with the PLCI of the held one; they must be
// two different PLCIs.
std::string Network::transfer(Application& app, const _cmsg& m, const std::string& parameter) {
    Plci* active = app.findPlci(internalAddress(m.adr.adrPLCI));
    Plci* held = app.findPlci(internalAddress(dwordAt(parameter)));
    if (active == nullptr || held == nullptr || active == held || active->call == nullptr ||
        held->call == nullptr || active->state != PlciState::Active || !held->held) {
        return supplementaryConfirmation(kSsEct, kSsInfoWrongState);
    }
    if (auto ended = answerOrFail(app, active->id, kSsEct)) {
        return *ended;
    }
    active->call->noteTransferred();
    held->call->noteTransferred();
    startBridge(*active->call, *held->call, false, nullptr, 0);
    // The network then clears both calls toward the served user.
    releaseCallLater(app, active->id);
    releaseCallLater(app, held->id);
    return supplementaryConfirmation(kSsEct, kSsInfoOk);
}

// Begins or ends a three-party conference. Beginning needs a held second call and no bridge under
// the active call's id. Ending needs that bridge, so the message must address the same active call
// as at the beginning.
std::string Network::conference(Application& app, const _cmsg& m, const std::string& parameter,
                                std::uint16_t function) {
    Plci* active = app.findPlci(internalAddress(m.adr.adrPLCI));
    Plci* held = app.findPlci(internalAddress(dwordAt(parameter)));
    const bool begin = function == kSs3ptyBegin;
    const bool inConference =
        active != nullptr && active->call != nullptr && bridges_.count(active->call->id()) != 0;
    if (active == nullptr || held == nullptr || active == held || active->call == nullptr ||
        held->call == nullptr || active->state != PlciState::Active ||
        (begin && (!held->held || inConference)) || (!begin && !inConference)) {
        return supplementaryConfirmation(function, kSsInfoWrongState);
    }
    if (auto ended = answerOrFail(app, active->id, function)) {
        return *ended;
    }
    if (begin) {
        active->call->noteConference();
        held->call->noteConference();
        // The second call takes part from now on, so it no longer counts as held. Ending the
        // conference sets the flag again, and a retrieve is then accepted for it.
        held->held = false;
        startBridge(*active->call, *held->call, true, &app, active->id);
    } else {
        endBridge(active->call->id());
        held->held = true;
    }
    return supplementaryConfirmation(function, kSsInfoOk);
}

// Returns how many applications were told. An application must have bit 8 (0x100) set in its
// notification mask and have a listen entry for this controller.
unsigned Network::sendMwi(unsigned controller, const std::string& parameter) {
    unsigned sent = 0;
    for (auto& [id, app] : apps_) {
        if ((app->supplementaryNotifications & (1u << 8)) == 0 ||
            app->listen.count(controller) == 0) {
            continue;
        }
        OutMessage ind(CAPI_FACILITY, kInd, controller);
        ind.fields().FacilitySelector = kSelectorSupplementary;
        ind.setStruct(&_cmsg::FacilityIndicationParameter,
                      supplementaryParameter(kSsMwiIndication, parameter));
        send(*app, ind, app->nextNumber++);
        ++sent;
    }
    log_.event("MWI indication to " + std::to_string(sent) + " application(s) on controller " +
               std::to_string(controller));
    return sent;
}

// Registers transfer and both conference functions; the function code passed along tells
// conference whether to begin or end.
void Network::installTransferAndConference() {
    installSupplementary(kSsEct, [this](Application& app, const _cmsg& m, const std::string& p) {
        return transfer(app, m, p);
    });
    for (const std::uint16_t function : {kSs3ptyBegin, kSs3ptyEnd}) {
        installSupplementary(
            function, [this, function](Application& app, const _cmsg& m, const std::string& p) {
                return conference(app, m, p, function);
            });
    }
}

}  // namespace isdnsim
