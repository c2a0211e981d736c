// The supplementary services of FACILITY selector 3 that act on calls: hold and retrieve,
// and parking (suspend and resume with a call identity). Each request is confirmed first;
// its result follows as a FACILITY_IND. Failures can be provoked from the control channel.
#include "tools/isdnsim/call.h"
#include "tools/isdnsim/facility.h"
#include "tools/isdnsim/network.h"

namespace isdnsim {

void Network::failSupplementary(std::uint16_t function, std::uint16_t confInfo,
                                std::uint16_t indInfo) {
    failures_[function] = {confInfo, indInfo};
}

std::uint16_t Network::takeFailure(std::uint16_t function, bool confirmation) {
    const auto it = failures_.find(function);
    if (it == failures_.end()) {
        return 0;
    }
    const std::uint16_t info = confirmation ? it->second.first : it->second.second;
    if (!confirmation || info != 0) {
        failures_.erase(it);
    }
    return info;
}

void Network::supplementaryResult(Application& app, std::uint32_t address, std::uint16_t function,
                                  std::uint16_t info) {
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

std::string Network::holdRetrieve(Application& app, const _cmsg& m, std::uint16_t function) {
    Plci* plci = app.findPlci(m.adr.adrPLCI);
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
        plci->held = hold;
    }
    supplementaryResult(app, address, function, failed);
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

std::string Network::suspend(Application& app, const _cmsg& m, const std::string& parameter) {
    Plci* plci = app.findPlci(m.adr.adrPLCI);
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
    if (failed != 0) {
        releaseB3(*plci);
        return supplementaryConfirmation(kSsSuspend, kSsInfoOk);
    }
    Call& call = *plci->call;
    const unsigned callId = call.id();
    parked_[identity] = callId;
    log_.event("call " + std::to_string(callId) + " parked as \"" + identity + "\"");
    const AppId id = app.id;
    housekeeping_.after(0, [this, id, address] {
        const auto it = apps_.find(id);
        Plci* p = it == apps_.end() ? nullptr : it->second->findPlci(address);
        if (p != nullptr) {
            if (p->call != nullptr) {
                p->call->forget(*p);
            }
            disconnectPlci(*p, 0);
        }
    });
    parkTimers_.after(config_.network.parkMs, [this, identity, callId] {
        const auto it = parked_.find(identity);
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

std::string Network::resume(Application& app, const _cmsg& m, const std::string& parameter) {
    const unsigned number = m.adr.adrController & 0x7F;
    const std::string identity = leadingStruct(parameter);
    if (const std::uint16_t refused = takeFailure(kSsResume, true)) {
        return supplementaryConfirmation(kSsResume, refused);
    }
    std::uint16_t failed = takeFailure(kSsResume, false);
    const auto parked = parked_.find(identity);
    Call* call = parked == parked_.end() ? nullptr : findCall(parked->second);
    if (failed == 0 && (call == nullptr || call->phase() == CallPhase::Cleared)) {
        failed = kSsInfoNotAvailable;
    }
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
    app.plcis[address] = std::move(plci);
    ++plciUse_[address];
    log_.event("call " + std::to_string(call->id()) + " resumed from \"" + identity +
               "\" on controller " + std::to_string(number));
    supplementaryResult(app, address, kSsResume, 0);
    return supplementaryConfirmation(kSsResume, kSsInfoOk);
}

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

}  // namespace isdnsim
