/*
 * Plays the controller and network side of CAPI for the applications that connect. receive()
 * decodes a frame, and handleRequest() or handleResponse() finds the PLCI it addresses and runs
 * the matching handler, which checks the state, confirms, and then moves the PLCI on or tells its
 * Call. Calls in turn reach the applications through indicate(), sendInfo() and disconnectPlci().
 * The Network owns the applications and the calls, each Application owns its PLCIs, and plciUse_
 * counts how many applications hold the same PLCI address. Teardown runs in steps: an NCCI is
 * released and answered before its PLCI, a PLCI stays until its DISCONNECT_RESP, and a cleared
 * call is erased later from a timer.
 */
#include "tools/isdnsim/network.h"

#include <algorithm>
#include <cstdio>

#include "capi/info_texts.h"
#include "tools/isdnsim/audio_source.h"
#include "tools/isdnsim/call.h"
#include "tools/isdnsim/completion.h"
#include "tools/isdnsim/external_device.h"
#include "tools/isdnsim/facility.h"
#include "tools/isdnsim/info_elements.h"

namespace isdnsim {
namespace {

// The bytes 04 48 69 0A come out as 04 "Hi\x0A". The first byte is read without a length check, so
// callers pass at least one byte, as onInfo() does by testing for empty first.
std::string printableUserUser(const std::string& data) {
    // The protocol discriminator in hex, then the characters, a byte outside ASCII as \xNN.
    char text[8];
    std::snprintf(text, sizeof text, "%02X \"", static_cast<unsigned char>(data[0]));
    std::string out = text;
    for (std::size_t i = 1; i < data.size(); ++i) {
        // The cast keeps a byte such as 0xE4 positive; as a signed char it would be widened to a
        // negative int and print as more than two hex digits.
        const auto c = static_cast<unsigned char>(data[i]);
        // The quote and the backslash are escaped too, so a quote inside the data cannot be
        // mistaken for the closing one, nor a literal backslash for an escape.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(text, sizeof text, "\\x%02X", c);
            out += text;
        }
    }
    return out + '"';
}

// CAPI info values of confirmations.
constexpr std::uint16_t kInfoWrongState = 0x2001;
constexpr std::uint16_t kInfoIllegalAddress = 0x2002;
constexpr std::uint16_t kInfoOutOfPlci = 0x2003;
constexpr std::uint16_t kInfoOutOfNcci = 0x2004;
constexpr std::uint16_t kInfoIllegalCoding = 0x2007;
constexpr std::uint16_t kInfoCipUnknown = 0x3009;
constexpr std::uint16_t kInfoFacilityNotSupported = 0x300B;
constexpr std::uint16_t kInfoDataLength = 0x300C;
constexpr std::uint16_t kInfoResetNotSupported = 0x300D;
// Unlike the values above, this one lies below 0x1000, so confirm() sends it without logging a
// refusal.
constexpr std::uint16_t kInfoAlertAlreadySent = 0x0003;

// The digits are a minimum width that does not count the 0x: hex(0x101, 8) gives 0x00000101.
std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// Low byte first, whatever the host's byte order: 0x301 becomes 01 03 00 00. The braces build the
// string from a list of characters, so zero bytes are kept and the result is four bytes long.
std::string networkDword(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

}  // namespace

// The mask drops the NCCI half of an address, so 0x00010101 and 0x0101 find the same PLCI. A
// caller that needs the exact NCCI has to compare it as well, as handleRequest() does.
Plci* Application::findPlci(std::uint32_t address) {
    const auto it = plcis.find(address & 0xFFFF);
    return it == plcis.end() ? nullptr : it->second.get();
}

unsigned Application::ncciCount() const {
    return static_cast<unsigned>(std::count_if(plcis.begin(), plcis.end(),
                                               [](const auto& p) { return p.second->hasNcci(); }));
}

// Completion is handed this Network before the constructor body runs, when no supplementary
// handler is installed and forwarding_ is not yet set, so its constructor must not depend on
// either.
Network::Network(SimConfig config, TimerQueue& timers, SimLog& log)
    : config_(std::move(config)),
      timers_(timers),
      log_(log),
      parkTimers_(timers),
      bridgeTimers_(timers),
      housekeeping_(timers),
      completion_(std::make_unique<Completion>(*this)) {
    installBasicSupplementary();
    installCallSupplementary();
    installTransferAndConference();
    installCompletion();
    forwarding_ = std::make_unique<ForwardingService>(*this);
}

Network::~Network() {
    calls_.clear();  // detaches every PLCI first
    apps_.clear();
}

const ControllerConfig* Network::controller(unsigned number) const {
    for (const auto& c : config_.controllers) {
        if (c.number == number) {
            return &c;
        }
    }
    return nullptr;
}

const PartyConfig* Network::findParty(const std::string& number) const {
    const auto it = config_.parties.find(number);
    return it == config_.parties.end() ? nullptr : &it->second;
}

// This is a strict prefix test: with the single party 12345, the digits 123 give true, but 12345
// gives false because nothing longer could still follow.
bool Network::isPartyPrefix(const std::string& digits) const {
    return std::any_of(config_.parties.begin(), config_.parties.end(), [&](const auto& p) {
        return p.first.size() > digits.size() && p.first.compare(0, digits.size(), digits) == 0;
    });
}

// A call stays in calls_ for a moment after callCleared(), until the housekeeping timer erases it,
// so the phase has to be tested as well; otherwise a channel would look busy after its call has
// ended.
unsigned Network::busyChannels(unsigned controller) const {
    return static_cast<unsigned>(std::count_if(calls_.begin(), calls_.end(), [&](const auto& c) {
        return c.second->controller() == controller && c.second->phase() != CallPhase::Cleared &&
               c.second->onLine();
    }));
}

// Returns the lowest channel from 1 upwards that no other live call holds, or 0 if there is none
// or the controller is unknown. The given call is left out, so the channel it already has counts
// as free to it. With two channels and channel 1 taken by another call, the answer is 2.
unsigned Network::freeBChannel(unsigned controller, const Call& call) const {
    const ControllerConfig* c = this->controller(controller);
    if (c == nullptr) {
        return 0;
    }
    // One entry more than there are channels, so that a channel number is its own index. The
    // search below starts at 1, so a call whose channel is 0 blocks nothing.
    std::vector<bool> taken(c->bChannels + 1, false);
    for (const auto& [id, other] : calls_) {
        if (other.get() != &call && other->controller() == controller &&
            other->phase() != CallPhase::Cleared && other->onLine() &&
            other->bChannel() <= c->bChannels) {
            taken[other->bChannel()] = true;
        }
    }
    for (unsigned channel = 1; channel <= c->bChannels; ++channel) {
        if (!taken[channel]) {
            return channel;
        }
    }
    return 0;
}

// The returned id is the simulator's own key for the connection. It is not the CAPI application
// id, which receive() takes from the header of each decoded frame.
AppId Network::registerApp(const RegisterParams& params, AppLink& link) {
    const AppId id = nextApp_++;
    apps_[id] = std::make_unique<Application>(id, params, link);
    log_.event("app " + std::to_string(id) + " registered (connections " +
               std::to_string(params.maxLogicalConnections) + ", blocks " +
               std::to_string(params.maxBDataBlocks) + ", block size " +
               std::to_string(params.maxBDataLen) + ")");
    return id;
}

// Takes away an application with its PLCIs still in place, without the usual DISCONNECT exchange.
// Each call is told that the application is gone before its line is hung up. An unknown id is
// ignored.
void Network::releaseApp(AppId id) {
    const auto it = apps_.find(id);
    if (it == apps_.end()) {
        return;
    }
    Application& app = *it->second;
    for (auto& [address, plci] : app.plcis) {
        if (plci->call != nullptr) {
            plci->call->noteApplicationGone();
            plci->call->lineHungUp(*plci);
        }
        // The pointer is tested again because hanging up may already have detached the PLCI. A
        // call that is still attached has to forget it here, since the PLCI is destroyed below.
        if (plci->call != nullptr) {
            plci->call->forget(*plci);
        }
        // Several applications can hold the same address when one incoming call was offered to all
        // of them. The address becomes free for allocatePlci() when the last of them lets go.
        if (--plciUse_[address] == 0) {
            plciUse_.erase(address);
        }
    }
    // The PLCIs are destroyed after the loop, because erasing the current entry inside it would
    // invalidate the loop's iterator.
    app.plcis.clear();
    apps_.erase(it);
    log_.event("app " + std::to_string(id) + " released");
}

// Installing a function a second time replaces its handler. A handler for kSsCcbsCall would not be
// reached from onSupplementaryFacility(), which passes that function to Completion before it looks
// in this table.
void Network::installSupplementary(std::uint16_t function, SupplementaryHandler handler) {
    supplementary_[function] = std::move(handler);
}

// A handler returns the parameter of the FACILITY_CONF and does not send it:
// onSupplementaryFacility() does that with CAPI info 0. A refusal from takeFailure() therefore
// travels inside the parameter, not as the info of the message.
void Network::installBasicSupplementary() {
    installSupplementary(
        kSsGetSupportedServices, [this](Application&, const _cmsg& m, const std::string&) {
            if (const std::uint16_t refused = takeFailure(kSsGetSupportedServices, true)) {
                return supplementaryConfirmation(kSsGetSupportedServices, refused);
            }
            const ControllerConfig* c = controller(m.adr.adrController & 0x7F);
            return supplementaryConfirmation(kSsGetSupportedServices, kSsInfoOk,
                                             networkDword(c ? c->supplementaryServices : 0));
        });
    installSupplementary(kSsListen, [this](Application& app, const _cmsg&, const std::string& p) {
        if (const std::uint16_t refused = takeFailure(kSsListen, true)) {
            return supplementaryConfirmation(kSsListen, refused);
        }
        // A parameter of fewer than four bytes sets the mask to 0 instead of reading past the end
        // of the string.
        app.supplementaryNotifications =
            p.size() >= 4 ? readLe32(reinterpret_cast<const std::uint8_t*>(p.data())) : 0;
        return supplementaryConfirmation(kSsListen, kSsInfoOk);
    });
}

// The message number tells the two directions apart: confirm() repeats the number of the request
// so the application can match the answer, while indicate() and deliver() take the next one from
// the application's own counter. The header carries the application id last noted in app.applId.
void Network::send(Application& app, const OutMessage& message, std::uint16_t number) {
    const Bytes bytes = message.encode(app.applId, number);
    log_.message('>', app.id, bytes.data());
    app.link.deliver(bytes);
}

void Network::indicate(Plci& plci, OutMessage message) {
    send(plci.app, message, plci.app.nextNumber++);
}

// Handlers call this before they change a call or send indications, so that the application sees
// the answer to its request first. The request is read for its command, message number and the few
// fields copied below.
void Network::confirm(Application& app, const _cmsg& request, std::uint16_t info,
                      std::uint32_t address, const std::string& facilityParameter) {
    OutMessage conf(request.Command, kConf, address);
    if (request.Command == CAPI_MANUFACTURER) {
        return;  // MANUFACTURER_CONF carries no info: a foreign request stays unanswered
    }
    conf.fields().Info = info;
    // The handle goes back to the application so that it knows which of its data blocks is done.
    if (request.Command == CAPI_DATA_B3) {
        conf.fields().DataHandle = request.DataHandle;
    }
    if (request.Command == CAPI_FACILITY) {
        conf.fields().FacilitySelector = request.FacilitySelector;
        conf.setStruct(&_cmsg::FacilityConfirmationParameter, facilityParameter);
    }
    send(app, conf, request.Messagenumber);
    // Lower values are not refusals: 0x0003 from onAlert() goes out without a log line, while
    // 0x2001 is logged. A text longer than the buffer is cut off by snprintf, not written past its
    // end.
    if (info >= 0x1000) {
        char text[160];
        std::snprintf(text, sizeof text, "app %u: %s refused with info 0x%04x (%s)", app.id,
                      messageName(request.Command, kReq).c_str(), info,
                      korvane::GetInfoTextEnglish(info).c_str());
        log_.event(text);
    }
}

void Network::deliver(Application& app, const OutMessage& message) {
    send(app, message, app.nextNumber++);
}

// Takes either kind of address. 0x0201 has PLCI bits, so that PLCI's own mask decides, and the
// element is dropped if the application has no such PLCI. 0x0001 names controller 1, so the mask
// of the application's last LISTEN_REQ for it decides, and without one nothing is sent.
void Network::sendInfoTo(Application& app, std::uint32_t address, std::uint16_t infoNumber,
                         const std::string& element) {
    if ((address & 0xFF00) != 0) {
        if (Plci* plci = app.findPlci(address)) {
            sendInfo(*plci, infoNumber, element);
        }
        return;
    }
    const auto listen = app.listen.find(address & 0x7F);
    if (listen == app.listen.end() || (listen->second.infoMask & infoMaskBitFor(infoNumber)) == 0) {
        return;
    }
    OutMessage ind(CAPI_INFO, kInd, address & 0x7F);
    ind.fields().InfoNumber = infoNumber;
    ind.setStruct(&_cmsg::InfoElement, element);
    deliver(app, ind);
}

// Returns whether the indication was sent. The mask was handed to the PLCI when it was created,
// and onListen() does not change it, so a new LISTEN_REQ takes effect for later PLCIs.
bool Network::sendInfo(Plci& plci, std::uint16_t infoNumber, const std::string& element) {
    if ((plci.infoMask & infoMaskBitFor(infoNumber)) == 0) {
        return false;
    }
    OutMessage ind(CAPI_INFO, kInd, plci.id);
    ind.fields().InfoNumber = infoNumber;
    ind.setStruct(&_cmsg::InfoElement, element);
    indicate(plci, std::move(ind));
    return true;
}

// The result says whether the connection may stay open. It is false for an unknown id or a frame
// that cannot be parsed. A badly coded message, or one of a kind that an application should not
// send, is logged and the connection goes on.
bool Network::receive(AppId id, const Bytes& body) {
    const auto it = apps_.find(id);
    if (it == apps_.end()) {
        log_.error("message from unregistered connection " + std::to_string(id));
        return false;
    }
    Application& app = *it->second;
    ReceivedMessage message;
    std::string error;
    switch (decoder_.decode(body, message, error)) {
        case DecodeResult::Malformed:
            log_.error("app " + std::to_string(id) + ": malformed frame: " + error +
                       "; closing the connection");
            return false;
        case DecodeResult::BadCoding:
            rejectBadCoding(app, body, error);
            return true;
        case DecodeResult::Ok:
            break;
    }
    // Set before any handler runs, because each reply is encoded with this id.
    app.applId = message.cmsg.ApplId;
    log_.message('<', id, message.wire);
    switch (message.cmsg.Subcommand) {
        case kReq:
            handleRequest(app, message);
            break;
        case kResp:
            handleResponse(app, message);
            break;
        default:
            log_.error("app " + std::to_string(id) + " sent " +
                       messageName(message.cmsg.Command, message.cmsg.Subcommand) +
                       ", which only a controller sends; ignored");
    }
    return true;
}

// The decoder gave no usable message, so the fields needed for an answer are read straight from
// the bytes: application id at 2, command at 4, subcommand at 5, message number at 6, address at
// 8. The body must hold at least this header of 12 bytes.
void Network::rejectBadCoding(Application& app, const Bytes& body, const std::string& error) {
    log_.error("app " + std::to_string(app.id) + ": " + error);
    // A bad response or other message is only logged, since CAPI has confirmations for requests
    // alone.
    if (body[5] != kReq) {
        return;
    }
    _cmsg request;
    cmsgHeader(request, 0, body[4], kReq, readLe16(body.data() + 6), readLe32(body.data() + 8));
    // The handle lies behind the 12 header bytes, the 4 byte data pointer and the 2 byte data
    // length, at offset 18, so 20 bytes are needed to read it. In a shorter body the handle is not
    // read.
    if (body[4] == CAPI_DATA_B3 && body.size() >= 20) {
        request.DataHandle = readLe16(body.data() + 18);
    }
    if (body[4] == CAPI_FACILITY && body.size() >= 14) {
        request.FacilitySelector = readLe16(body.data() + 12);
    }
    app.applId = readLe16(body.data() + 2);
    confirm(app, request, kInfoIllegalCoding);
}

// Bit 0x80 marks external equipment in a CAPI controller number. On a controller with that option
// 0x0181 becomes 0x0101, the form under which onConnect() stores its PLCIs. Without the option the
// bit stays, so the lookup does not find such a PLCI and the request is refused as an illegal
// address.
std::uint32_t Network::internalAddress(std::uint32_t address) const {
    const ControllerConfig* c = controller(address & 0x7F);
    if ((address & 0x80) != 0 && c != nullptr && (c->globalOptions & kOptionExternal) != 0) {
        return address & ~0x80u;
    }
    return address;
}

// The commands in the first switch check their address themselves: they may name a controller, for
// which the PLCI lookup further down would find nothing and refuse them. The rest need an existing
// PLCI, and their handlers can rely on it.
void Network::handleRequest(Application& app, const ReceivedMessage& message) {
    const _cmsg& m = message.cmsg;
    switch (m.Command) {
        case CAPI_LISTEN:
            onListen(app, m);
            return;
        case CAPI_CONNECT:
            onConnect(app, m);
            return;
        case CAPI_FACILITY:
            onFacility(app, m);
            return;
        case CAPI_MANUFACTURER:
            onManufacturer(app, message);
            return;
        default:
            break;
    }
    // INFO_REQ serves both levels: 0x0001 is meant for the controller, 0x0101 for a PLCI and goes
    // on to onInfo().
    if (m.Command == CAPI_INFO && (m.adr.adrPLCI & 0xFF00) == 0) {
        onControllerInfo(app, m);
        return;
    }
    const std::uint32_t address = internalAddress(m.adr.adrNCCI);
    Plci* plci = app.findPlci(address);
    // findPlci() ignores the upper half of the address, so these messages need a full comparison.
    // If the PLCI 0x0101 has the NCCI 0x00010101, a request for 0x00020101 finds the PLCI but is
    // refused here instead of acting on the wrong NCCI.
    const bool ncciMessage =
        m.Command == CAPI_DATA_B3 || m.Command == CAPI_DISCONNECT_B3 || m.Command == CAPI_RESET_B3;
    if (plci == nullptr || (ncciMessage && (!plci->hasNcci() || plci->ncciAddress() != address))) {
        confirm(app, m, kInfoIllegalAddress);
        return;
    }
    switch (m.Command) {
        case CAPI_DISCONNECT:
            onDisconnect(app, *plci, m);
            break;
        case CAPI_ALERT:
            onAlert(app, *plci, m);
            break;
        case CAPI_INFO:
            onInfo(app, *plci, m);
            break;
        case CAPI_SELECT_B_PROTOCOL:
            onSelectBProtocol(app, *plci, m);
            break;
        case CAPI_CONNECT_B3:
            onConnectB3(app, *plci, m);
            break;
        case CAPI_DISCONNECT_B3:
            onDisconnectB3(app, *plci, m);
            break;
        case CAPI_DATA_B3:
            onDataB3(app, *plci, message);
            break;
        case CAPI_RESET_B3:
            confirm(app, m, kInfoResetNotSupported);
            break;
        default:
            confirm(app, m, kInfoWrongState);
            break;
    }
}

// A response gets no answer, so one that does not fit the state is logged and dropped. The checks
// here are what the response handlers rely on: they do not test the state they start from again.
void Network::handleResponse(Application& app, const ReceivedMessage& message) {
    const _cmsg& m = message.cmsg;
    // The result is not tested until after the next two conditions, because the responses they
    // deal with may be addressed to a controller.
    Plci* plci = app.findPlci(internalAddress(m.adr.adrPLCI));
    const auto protocolError = [&](const std::string& what) {
        log_.error("app " + std::to_string(app.id) + ": " + messageName(m.Command, kResp) + " " +
                   what + "; ignored");
    };
    if (m.Command == CAPI_FACILITY && m.FacilitySelector == kSelectorSupplementary) {
        completion_->response(app, m);
        return;
    }
    if (m.Command == CAPI_INFO || m.Command == CAPI_FACILITY || m.Command == CAPI_MANUFACTURER) {
        return;  // nothing else waits for these responses
    }
    if (plci == nullptr) {
        protocolError("for unknown address " + hex(m.adr.adrController, 8));
        return;
    }
    switch (m.Command) {
        case CAPI_CONNECT:
            if (plci->state != PlciState::Offered) {
                return protocolError("in state " + plci->describe());
            }
            onConnectResponse(app, *plci, m);
            return;
        case CAPI_CONNECT_ACTIVE:
            if (plci->state != PlciState::ConnectPending) {
                return protocolError("in state " + plci->describe());
            }
            onConnectActiveResponse(*plci);
            return;
        case CAPI_DISCONNECT:
            if (plci->state != PlciState::Released) {
                return protocolError("before DISCONNECT_IND, " + plci->describe());
            }
            // This destroys the PLCI, so nothing may use the pointer afterwards.
            removePlci(*plci);
            return;
        case CAPI_CONNECT_B3:
            if (plci->ncciState != NcciState::Offered) {
                return protocolError("in state " + plci->describe());
            }
            onConnectB3Response(*plci, m);
            return;
        case CAPI_DISCONNECT_B3:
            if (plci->ncciState != NcciState::Released) {
                return protocolError("before DISCONNECT_B3_IND, " + plci->describe());
            }
            onDisconnectB3Response(*plci);
            return;
        case CAPI_DATA_B3:
            // onDataB3Response() subtracts one without a test; this check keeps the count from
            // going below zero.
            if (plci->unansweredIndications == 0) {
                return protocolError("without an outstanding DATA_B3_IND");
            }
            onDataB3Response(*plci);
            return;
        default:
            return;  // CONNECT_B3_ACTIVE_RESP, RESET_B3_RESP, CONNECT_B3_T90_ACTIVE_RESP
    }
}

// Each LISTEN_REQ replaces the masks the application set before for that controller. With CIP mask
// 0 the entry stays, but placeIncomingCall() no longer matches it.
void Network::onListen(Application& app, const _cmsg& m) {
    const unsigned number = m.adr.adrController & 0x7F;
    if (controller(number) == nullptr) {
        confirm(app, m, kInfoIllegalAddress);
        return;
    }
    app.listen[number] = ListenState{m.InfoMask, m.CIPmask, m.CIPmask2};
    confirm(app, m, 0);
}

// Returns 0 or the info for the first layer that does not fit: 0x3001, 0x3002 or 0x3003. Without a
// structure in the request, protocol 0 is checked on each layer.
std::uint16_t Network::checkBProtocol(const ControllerConfig& c, const _cmsg& m) const {
    const unsigned b1 = m.BProtocol == CAPI_COMPOSE ? m.B1protocol : 0;
    const unsigned b2 = m.BProtocol == CAPI_COMPOSE ? m.B2protocol : 0;
    const unsigned b3 = m.BProtocol == CAPI_COMPOSE ? m.B3protocol : 0;
    // A protocol number is a bit position: B1 protocol 1 needs bit 0x2 in the controller's mask.
    // Numbers above 31 are turned away first, because shifting a 32-bit value that far is
    // undefined.
    if (b1 > 31 || (c.b1Protocols & (1u << b1)) == 0) {
        return 0x3001;
    }
    if (b2 > 31 || (c.b2Protocols & (1u << b2)) == 0) {
        return 0x3002;
    }
    if (b3 > 31 || (c.b3Protocols & (1u << b3)) == 0) {
        return 0x3003;
    }
    return 0;
}

// Returns the lowest unused address: on controller 1 that is 0x0101, or 0x0201 while the first is
// in use, and 0 once all 255 are taken. Nothing is reserved here, so the caller must count the
// address in plciUse_ before the next allocation.
std::uint32_t Network::allocatePlci(unsigned controller) {
    for (std::uint32_t n = 1; n < 256; ++n) {
        const std::uint32_t address = controller | (n << 8);
        if (plciUse_.count(address) == 0) {
            return address;
        }
    }
    return 0;
}

// The checks that can refuse the request come first, so a refusal leaves no PLCI or call behind.
void Network::onConnect(Application& app, const _cmsg& m) {
    const unsigned number = m.adr.adrController & 0x7F;
    const ControllerConfig* c = controller(number);
    if (c == nullptr) {
        confirm(app, m, kInfoIllegalAddress);
        return;
    }
    if (m.CIPValue > 28) {
        confirm(app, m, kInfoCipUnknown);
        return;
    }
    if (const std::uint16_t info = checkBProtocol(*c, m); info != 0) {
        confirm(app, m, info);
        return;
    }
    const std::uint32_t address = allocatePlci(number);
    if (address == 0) {
        confirm(app, m, kInfoOutOfPlci);
        return;
    }
    const auto listen = app.listen.find(number);
    // An application that never listened on this controller gets mask 0, so sendInfo() sends it
    // nothing about this call.
    const std::uint32_t infoMask = listen == app.listen.end() ? 0 : listen->second.infoMask;
    auto plci = std::make_unique<Plci>(app, address, nullptr, infoMask, timers_);
    Plci& line = *plci;
    app.plcis[address] = std::move(plci);
    ++plciUse_[address];
    // The confirmation tells the application its new PLCI, so it must go out before the call
    // starts and can send indications with that address.
    confirm(app, m, 0, address);

    const unsigned id = nextCall_++;
    auto call = std::make_unique<Call>(*this, id, CallDirection::Outgoing, number);
    // The reference stays valid when the pointer moves into calls_, since the Call itself does not
    // move. The call is stored before it starts, so that findCall() and the channel counts already
    // see it.
    Call& ref = *call;
    calls_[id] = std::move(call);
    ref.setCip(m.CIPValue);
    PartyNumber calling = callingNumber(structContents(m.CallingPartyNumber));
    ref.startOutgoing(line, calling, calledDigits(structContents(m.CalledPartyNumber)));
}

// Reject 0 takes the call, and any other value declines it for this application. Either way the
// exchange goes on from here, with CONNECT_ACTIVE_IND or with DISCONNECT_IND.
void Network::onConnectResponse(Application& app, Plci& plci, const _cmsg& m) {
    Call* call = plci.call;
    if (m.Reject == 0) {
        if (call == nullptr || call->owner() != nullptr || call->phase() == CallPhase::Cleared) {
            // Too late: the caller gave up or another application took the call.
            sendDisconnectInd(plci, call == nullptr ? 0x3490 : 0x3304);
            return;
        }
        plci.state = PlciState::ConnectPending;
        call->lineAnswered(plci);
        sendConnectActive(plci, callingNumberStruct(PartyNumber{}));
        return;
    }
    static const unsigned kRejectCauses[] = {0, 0, 16, 17, 44, 29, 6, 88, 27};
    unsigned cause = 16;
    // Reject 3 takes cause 17 from the table. A value of the form 0x34xx carries its own cause in
    // the low seven bits: 0x3495 gives 21. Any other value leaves the cause at 16.
    if (m.Reject < std::size(kRejectCauses)) {
        cause = kRejectCauses[m.Reject];
    } else if ((m.Reject & 0xFF00) == 0x3400) {
        cause = m.Reject & 0x7F;
    }
    log_.event("app " + std::to_string(app.id) + " " + (m.Reject == 1 ? "ignores" : "rejects") +
               " call " + (call ? std::to_string(call->id()) : std::string("?")));
    if (call != nullptr) {
        // Cause 0 lets the call tell ignoring from rejecting. This runs before
        // sendDisconnectInd(), which detaches the PLCI from the call.
        call->lineWithdrew(plci, m.Reject == 1 ? 0 : cause);
    }
    sendDisconnectInd(plci, 0);
}

// The PLCI waits in ConnectPending for CONNECT_ACTIVE_RESP. handleResponse() accepts that response
// in no other state, and onConnectActiveResponse() then makes the PLCI Active.
void Network::sendConnectActive(Plci& plci, const std::string& connectedNumber) {
    plci.state = PlciState::ConnectPending;
    OutMessage ind(CAPI_CONNECT_ACTIVE, kInd, plci.id);
    ind.setStruct(&_cmsg::ConnectedNumber, connectedNumber);
    indicate(plci, std::move(ind));
}

void Network::onConnectActiveResponse(Plci& plci) {
    plci.state = PlciState::Active;
    Call* call = plci.call;
    // onConnectB3() already accepts a request in ConnectPending, so the application may have set
    // up its NCCI by now. In that case no second one is offered.
    if (call != nullptr && call->direction() == CallDirection::Incoming && !plci.hasNcci()) {
        // The calling side connects the B channel: the application is offered the NCCI.
        plci.ncciState = NcciState::Offered;
        indicate(plci, OutMessage(CAPI_CONNECT_B3, kInd, plci.ncciAddress()));
    }
}

// Ringing is possible only while the call is on offer, before the application has answered it.
void Network::onAlert(Application& app, Plci& plci, const _cmsg& m) {
    if (plci.state != PlciState::Offered) {
        confirm(app, m, kInfoWrongState);
        return;
    }
    Call* call = plci.call;
    // Read before lineAlerting() can change the phase. When a call is offered to two applications
    // and the first has made it ring, the second gets 0x0003 and the call is not told again, but
    // its own PLCI is still marked as alerted.
    const bool already = call != nullptr && call->phase() == CallPhase::Alerting;
    confirm(app, m, already ? kInfoAlertAlreadySent : 0);
    plci.alerted = true;
    if (call != nullptr && !already) {
        call->lineAlerting();
    }
}

// One request can carry further dialled digits, user-user data and a facility element, and each
// part present is handled in turn. The confirmation goes first, so anything the digits set off
// follows it.
void Network::onInfo(Application& app, Plci& plci, const _cmsg& m) {
    if (plci.state == PlciState::Released || plci.state == PlciState::Disconnecting) {
        confirm(app, m, kInfoWrongState);
        return;
    }
    confirm(app, m, 0);
    const std::string digits = calledDigits(structContents(m.CalledPartyNumber));
    if (plci.call != nullptr && !digits.empty()) {
        plci.call->dialDigits(digits);
    }
    // The fields of the additional info count only when the request carries that structure;
    // otherwise the data is taken as empty.
    const std::string userUser =
        m.AdditionalInfo == CAPI_COMPOSE ? structContents(m.Useruserdata) : std::string();
    if (!userUser.empty()) {
        log_.event("app " + std::to_string(app.id) + ": user-user information on " +
                   plci.describe() + ": " + printableUserUser(userUser));
    }
    if (m.AdditionalInfo == CAPI_COMPOSE && !structContents(m.Facilitydataarray).empty()) {
        // Facility information elements (supplementary services): the services that act on
        // them hook in here; others are logged.
        forwarding_->onFacilityElement(app, plci.id, structContents(m.Facilitydataarray));
    }
}

// The counterpart of onInfo() for a request without a PLCI: the facility element goes to the same
// forwarding code, with the controller number in place of the PLCI address.
void Network::onControllerInfo(Application& app, const _cmsg& m) {
    const unsigned number = m.adr.adrController & 0x7F;
    if (controller(number) == nullptr) {
        confirm(app, m, kInfoIllegalAddress);
        return;
    }
    const std::string element =
        m.AdditionalInfo == CAPI_COMPOSE ? structContents(m.Facilitydataarray) : std::string();
    confirm(app, m, 0);
    if (!element.empty()) {
        forwarding_->onFacilityElement(app, number, element);
    }
}

// The choice is checked against what the controller offers and confirmed; the PLCI itself is not
// changed. An existing NCCI rules the request out.
void Network::onSelectBProtocol(Application& app, Plci& plci, const _cmsg& m) {
    const ControllerConfig* c = controller(plci.controller());
    if (plci.state != PlciState::Active || plci.hasNcci()) {
        confirm(app, m, kInfoWrongState);
        return;
    }
    confirm(app, m, c ? checkBProtocol(*c, m) : kInfoIllegalAddress);
}

// An offered call is declined through CONNECT_RESP, so DISCONNECT_REQ is refused in that state, as
// it is when the PLCI is already on its way down.
void Network::onDisconnect(Application& app, Plci& plci, const _cmsg& m) {
    if (plci.state == PlciState::Offered || plci.state == PlciState::Disconnecting ||
        plci.state == PlciState::Released) {
        confirm(app, m, kInfoWrongState);
        return;
    }
    confirm(app, m, 0);
    plci.state = PlciState::Disconnecting;
    if (plci.call != nullptr) {
        // The charge and the hang-up both need the call, and disconnectPlci() below makes the call
        // forget this PLCI.
        plci.call->sendChargeAtEnd(plci);
        plci.call->lineHungUp(plci);
    }
    disconnectPlci(plci, 0x3490);
}

// Brings the PLCI down from the network's side in the order CAPI requires, NCCI first. With an
// NCCI, the reason is stored and DISCONNECT_IND waits until onDisconnectB3Response() sends it.
// Without one it goes out at once. A PLCI already released is left alone, so the application does
// not get a second DISCONNECT_IND.
void Network::disconnectPlci(Plci& plci, std::uint16_t reason) {
    if (plci.call != nullptr) {
        plci.call->forget(plci);
    }
    if (plci.state == PlciState::Released) {
        return;
    }
    if (plci.hasNcci()) {
        plci.disconnectAfterB3 = true;
        plci.disconnectReason = reason;
        // If the NCCI is already released, its DISCONNECT_B3_IND has gone out and only the
        // response is awaited. Storing the reason above is then enough.
        if (plci.ncciState != NcciState::Released) {
            plci.ncciState = NcciState::Released;
            OutMessage ind(CAPI_DISCONNECT_B3, kInd, plci.ncciAddress());
            ind.fields().Reason_B3 = 0;
            indicate(plci, std::move(ind));
        }
        return;
    }
    sendDisconnectInd(plci, reason);
}

// Detaches the PLCI from its call first, so the call no longer reaches it. The PLCI stays in the
// application's map as Released, and its address in use, until DISCONNECT_RESP leads to
// removePlci().
void Network::sendDisconnectInd(Plci& plci, std::uint16_t reason) {
    if (plci.call != nullptr) {
        plci.call->forget(plci);
    }
    plci.state = PlciState::Released;
    OutMessage ind(CAPI_DISCONNECT, kInd, plci.id);
    ind.fields().Reason = reason;
    indicate(plci, std::move(ind));
}

void Network::removePlci(Plci& plci) {
    Application& app = plci.app;
    // The address is copied because the erase at the end destroys the PLCI it comes from.
    const std::uint32_t address = plci.id;
    if (plci.call != nullptr) {
        plci.call->forget(plci);
    }
    // Other applications that were offered the same call may still hold this address, so it
    // becomes free only with the last of them.
    if (--plciUse_[address] == 0) {
        plciUse_.erase(address);
    }
    app.plcis.erase(address);
}

// Sets up the NCCI at the application's request. Usually the call must be connected; an outgoing
// call that is not yet connected also qualifies if it has inband audio and the application asked
// for early B3 in its info mask.
void Network::onConnectB3(Application& app, Plci& plci, const _cmsg& m) {
    Call* call = plci.call;
    const bool earlyB3 = plci.state == PlciState::Outgoing && call != nullptr && call->inband() &&
                         (plci.infoMask & kInfoMaskEarlyB3) != 0;
    const bool connected =
        plci.state == PlciState::Active || plci.state == PlciState::ConnectPending;
    if ((!connected && !earlyB3) || plci.hasNcci() || call == nullptr) {
        confirm(app, m, kInfoWrongState);
        return;
    }
    // This PLCI has no NCCI yet, so the count covers the application's others. Registered for two
    // connections, it gets a third refused; registered for 0, it still gets one.
    if (app.ncciCount() >= std::max<unsigned>(1, app.params.maxLogicalConnections)) {
        confirm(app, m, kInfoOutOfNcci);
        return;
    }
    plci.ncciState = NcciState::Active;
    plci.unansweredIndications = 0;
    confirm(app, m, 0, plci.ncciAddress());
    indicate(plci, OutMessage(CAPI_CONNECT_B3_ACTIVE, kInd, plci.ncciAddress()));
    // Comes last, so that whatever the call sends once its B channel is up follows
    // CONNECT_B3_ACTIVE_IND.
    call->b3Up();
}

// A rejected NCCI goes through the normal release, and the application still has to answer the
// DISCONNECT_B3_IND. The call is not cleared by this, since disconnectAfterB3 stays unset.
void Network::onConnectB3Response(Plci& plci, const _cmsg& m) {
    if (m.Reject != 0) {
        plci.ncciState = NcciState::Released;
        OutMessage ind(CAPI_DISCONNECT_B3, kInd, plci.ncciAddress());
        indicate(plci, std::move(ind));
        return;
    }
    plci.ncciState = NcciState::Active;
    plci.unansweredIndications = 0;
    indicate(plci, OutMessage(CAPI_CONNECT_B3_ACTIVE, kInd, plci.ncciAddress()));
    if (plci.call != nullptr) {
        plci.call->b3Up();
    }
}

// Ends the NCCI alone. Unlike disconnectPlci() it does not set disconnectAfterB3, so the call goes
// on after the response.
void Network::onDisconnectB3(Application& app, Plci& plci, const _cmsg& m) {
    if (plci.ncciState != NcciState::Active && plci.ncciState != NcciState::Offered) {
        confirm(app, m, kInfoWrongState);
        return;
    }
    confirm(app, m, 0);
    plci.ncciState = NcciState::Released;
    if (plci.call != nullptr) {
        plci.call->b3Down();
    }
    OutMessage ind(CAPI_DISCONNECT_B3, kInd, plci.ncciAddress());
    indicate(plci, std::move(ind));
}

// Completes the release of an NCCI, whichever side began it. If disconnectPlci() was waiting for
// this, the DISCONNECT_IND it held back goes out now with the stored reason.
void Network::onDisconnectB3Response(Plci& plci) {
    plci.ncciState = NcciState::None;
    plci.unansweredIndications = 0;
    plci.dtmfListen = false;
    if (plci.disconnectAfterB3) {
        plci.disconnectAfterB3 = false;
        sendDisconnectInd(plci, plci.disconnectReason);
    }
}

// The call gets the data at once in both modes. What differs is the confirmation, which is
// immediate in fast mode and otherwise paced like a real line, so the application is slowed to the
// line's speed.
void Network::onDataB3(Application& app, Plci& plci, const ReceivedMessage& message) {
    const _cmsg& m = message.cmsg;
    if (plci.ncciState != NcciState::Active) {
        confirm(app, m, kInfoWrongState);
        return;
    }
    if (message.dataLength > app.params.maxBDataLen) {
        confirm(app, m, kInfoDataLength);
        return;
    }
    if (plci.call != nullptr) {
        plci.call->lineData(message.data, message.dataLength);
    }
    if (config_.network.fast) {
        confirm(app, m, 0);
        return;
    }
    // A real line takes 8 bytes a millisecond: the confirmation comes when the block is sent.
    const std::int64_t now = timers_.now();
    // Blocks queue behind one another: if the line is free at 1000 and it is now 990, a block of
    // 160 bytes is confirmed at 1020. If the line has been idle, the time counts from now.
    plci.lineFreeAt =
        std::max(plci.lineFreeAt, now) + static_cast<std::int64_t>(message.dataLength) / 8;
    // A copy, because the message is a local of receive() and gone when the timer fires. Pointers
    // inside the copy may be stale by then, so confirm() must keep to the plain values it reads
    // from a data request.
    _cmsg request = m;
    // The timer refers to the application, so it must not fire once that is gone. It is set on the
    // timers of a PLCI which that application owns.
    plci.timers.at(plci.lineFreeAt, [this, &app, request] { confirm(app, request, 0); });
}

void Network::onDataB3Response(Plci& plci) {
    --plci.unansweredIndications;
    if (plci.call != nullptr) {
        plci.call->windowOpened();
    }
}

// The controller must exist whatever the selector. After that its configured options or device
// decide whether a facility is supported.
void Network::onFacility(Application& app, const _cmsg& m) {
    const ControllerConfig* c = controller(m.adr.adrController & 0x7F);
    if (c == nullptr) {
        confirm(app, m, kInfoIllegalAddress);
        return;
    }
    switch (m.FacilitySelector) {
        case kSelectorHandset:
            confirm(app, m, (c->globalOptions & kOptionHandset) ? 0 : kInfoFacilityNotSupported);
            return;
        case kSelectorDtmf: {
            if ((c->globalOptions & kOptionDtmf) == 0) {
                confirm(app, m, kInfoFacilityNotSupported);
                return;
            }
            Plci* plci = app.findPlci(internalAddress(m.adr.adrPLCI));
            // DTMF needs a call, so an address below 0x100, which names a controller without a
            // PLCI, is refused.
            if (plci == nullptr || (m.adr.adrPLCI & 0xFFFF) < 0x100) {
                confirm(app, m, kInfoIllegalAddress);
                return;
            }
            onDtmfFacility(app, *plci, m);
            return;
        }
        case kSelectorBerkom:
            onBerkomFacility(app, *c, m);
            return;
        case kSelectorSupplementary:
            if ((c->globalOptions & kOptionSupplementary) == 0) {
                confirm(app, m, kInfoFacilityNotSupported);
                return;
            }
            onSupplementaryFacility(app, m);
            return;
        default:
            confirm(app, m, kInfoFacilityNotSupported);
    }
}

// An accepted request is described in the log and confirmed, with no further effect. An empty
// description means its size was wrong.
void Network::onBerkomFacility(Application& app, const ControllerConfig& c, const _cmsg& m) {
    if (c.device != DeviceKind::Berkom) {
        confirm(app, m, kInfoFacilityNotSupported);
        return;
    }
    const std::string text = describeBerkomRequest(structContents(m.FacilityRequestParameter));
    if (text.empty()) {
        log_.event("app " + std::to_string(app.id) + ": Berkom request of the wrong size");
        confirm(app, m, kInfoIllegalCoding);
        return;
    }
    log_.event("app " + std::to_string(app.id) + ": " + text + " to " +
               hex(m.adr.adrController, 8));
    confirm(app, m, 0);
}

// The manufacturer id has to match the kind of device configured, or the request is logged and
// left without an answer. An empty text is what marks a request as not supported.
void Network::onManufacturer(Application& app, const ReceivedMessage& message) {
    const _cmsg& m = message.cmsg;
    const ControllerConfig* c = controller(m.adr.adrController & 0x7F);
    const std::size_t length = readLe16(message.wire);
    // The data follows the 12 header bytes and the 4 bytes of the manufacturer id. The frame must
    // be at least 16 bytes long, because the length below is an unsigned difference.
    const std::uint8_t* data = message.wire + 16;
    const std::size_t dataLength = length - 16;
    std::string text;
    Bytes confData;
    if (c != nullptr && m.ManuID == kManufacturerDiva && c->device == DeviceKind::Eicon) {
        text = describeDivaRequest(data, dataLength);
        // The request number and info 0, as the DIVA confirms a request it took.
        confData = {dataLength >= 2 ? data[0] : std::uint8_t{0},
                    dataLength >= 2 ? data[1] : std::uint8_t{0}, 0, 0};
    } else if (c != nullptr && m.ManuID == kManufacturerBillion &&
               (c->device == DeviceKind::Billion || c->device == DeviceKind::IsdnCompany)) {
        text = describeBillionRequest(data, dataLength);
        confData = {0, 0};
    }
    if (text.empty()) {
        log_.event("app " + std::to_string(app.id) + ": MANUFACTURER_REQ for manufacturer " +
                   hex(m.ManuID, 8) + " is not supported; no answer");
        return;
    }
    log_.event("app " + std::to_string(app.id) + ": " + text + " to " +
               hex(m.adr.adrController, 8));
    // Built and delivered here because confirm() sends nothing for this command.
    const Bytes conf = manufacturerConfirmation(app.applId, m.Messagenumber, m.adr.adrController,
                                                m.ManuID, confData);
    log_.message('>', app.id, conf.data());
    app.link.deliver(conf);
}

// Errors are reported on two levels: a request that is refused or cannot be parsed gets a CAPI
// info, while bad digits or an unknown function give CAPI info 0 with the error inside the DTMF
// parameter.
void Network::onDtmfFacility(Application& app, Plci& plci, const _cmsg& m) {
    if (const std::uint16_t refused = takeFailure(kDtmfFailureKey, true)) {
        confirm(app, m, refused);  // a CAPI info: the request itself is refused
        return;
    }
    std::string error;
    const auto request = parseDtmfRequest(structContents(m.FacilityRequestParameter), error);
    if (!request) {
        log_.error("app " + std::to_string(app.id) + ": " + error);
        confirm(app, m, kInfoIllegalCoding);
        return;
    }
    std::uint16_t dtmfInfo = kDtmfOk;
    switch (request->function) {
        case kDtmfStartListen:
        case kDtmfStopListen:
            plci.dtmfListen = request->function == kDtmfStartListen;
            break;
        case kDtmfSend:
            // The empty case needs its own test, because all_of is true for an empty string and
            // would let it through.
            if (request->digits.empty() ||
                !std::all_of(request->digits.begin(), request->digits.end(), isDtmfDigit)) {
                dtmfInfo = kDtmfIncorrectDigit;
            } else if (plci.call != nullptr) {
                plci.call->lineDtmf(request->digits);
            }
            break;
        default:
            dtmfInfo = kDtmfUnknownRequest;
    }
    confirm(app, m, 0, m.adr.adrController, dtmfConfirmation(dtmfInfo));
}

void Network::onSupplementaryFacility(Application& app, const _cmsg& m) {
    std::string error;
    const auto request =
        parseSupplementaryRequest(structContents(m.FacilityRequestParameter), error);
    if (!request) {
        log_.error("app " + std::to_string(app.id) + ": " + error);
        confirm(app, m, kInfoIllegalCoding);
        return;
    }
    // The entry is removed as it is used, so it silences one request and the next one for the same
    // function is answered again.
    if (silenced_.erase(request->function) != 0) {
        log_.event("app " + std::to_string(app.id) + ": supplementary service " +
                   std::to_string(request->function) + " left unanswered, as asked");
        return;
    }
    if (request->function == kSsCcbsCall) {
        completion_->call(app, m, request->parameter);  // confirmed with the new call's PLCI
        return;
    }
    const auto handler = supplementary_.find(request->function);
    if (handler == supplementary_.end()) {
        // The FACILITY_REQ itself was in order, so the CAPI info is 0 and the refusal stands in
        // the parameter.
        confirm(app, m, 0, m.adr.adrController,
                supplementaryConfirmation(request->function, kSsInfoNotSupported));
        return;
    }
    // The handler runs before confirm() is entered, so anything it sends itself reaches the
    // application ahead of this confirmation.
    confirm(app, m, 0, m.adr.adrController, handler->second(app, m, request->parameter));
}

// Returns the id of the new call, or 0 with the reason in error. Forwarding is settled first, then
// the controller, a free channel, the applications that listen and a PLCI address. Nothing is
// created until these have been found, so a failure leaves no half-built call.
unsigned Network::placeIncomingCall(const CallerConfig& offered, std::string& error) {
    CallerConfig caller = offered;
    if (const auto procedure = forwarding_->divertIncoming(caller.to, caller.cip, false)) {
        log_.event("the call to " + offered.to + " is forwarded " + procedureName(*procedure) +
                   " to " + caller.to);
        // The number has changed, so the controller named for the original one no longer applies.
        // With 0 it is looked up again by the new number.
        caller.controller = 0;
    }
    if (!forwarding_->isLineNumber(caller.to) && caller.to != offered.to) {
        // Forwarded out of the simulated line: the network connects it elsewhere.
        const unsigned id = nextCall_++;
        auto call = std::make_unique<Call>(*this, id, CallDirection::Incoming, 0);
        Call& ref = *call;
        calls_[id] = std::move(call);
        ref.startDiverted(offered, caller.to);
        return id;
    }
    unsigned number = caller.controller;
    // Without a named controller, the first one in the configuration that lists the number takes
    // the call.
    if (number == 0) {
        for (const auto& c : config_.controllers) {
            if (std::find(c.msns.begin(), c.msns.end(), caller.to) != c.msns.end()) {
                number = c.number;
                break;
            }
        }
    }
    const ControllerConfig* c = controller(number);
    if (c == nullptr) {
        error = "no controller has the number " + caller.to + " (see msn = in the configuration)";
        return 0;
    }
    if (busyChannels(number) >= c->bChannels) {
        // Works on a copy, so that the error below can still speak of this controller if the call
        // is not forwarded. While busyDiverting_ is set no further diversion on busy is made: if A
        // is busy and forwards to B, and B is busy too, the call fails instead of going round in
        // circles.
        if (CallerConfig onBusy = caller;
            forwarding_->divertIncoming(onBusy.to, onBusy.cip, true) && !busyDiverting_) {
            // Forwarded on busy: the call goes on to the forwarded-to number, once.
            log_.event("the call to " + caller.to + " is forwarded on busy to " + onBusy.to);
            onBusy.controller = 0;
            busyDiverting_ = true;
            const unsigned id = placeIncomingCall(onBusy, error);
            busyDiverting_ = false;
            return id;
        }
        error = "all " + std::to_string(c->bChannels) + " B channels of controller " +
                std::to_string(number) + " are busy";
        return 0;
    }
    std::vector<Application*> listeners;
    for (auto& [id, app] : apps_) {
        const auto listen = app->listen.find(number);
        if (listen != app->listen.end() &&
            (listen->second.cipMask & (1u | (caller.cip < 32 ? 1u << caller.cip : 0u))) != 0) {
            listeners.push_back(app.get());
        }
    }
    if (listeners.empty()) {
        error = "no application listens on controller " + std::to_string(number) + " for CIP " +
                std::to_string(caller.cip);
        return 0;
    }
    // One address serves all the listeners, so each application sees the call under the same PLCI
    // value. This is why plciUse_ is a count and not a flag.
    const std::uint32_t address = allocatePlci(number);
    if (address == 0) {
        error = "controller " + std::to_string(number) + " is out of PLCIs";
        return 0;
    }
    std::vector<Plci*> offers;
    for (Application* app : listeners) {
        auto plci =
            std::make_unique<Plci>(*app, address, nullptr, app->listen[number].infoMask, timers_);
        // Set on all the PLCIs before the call starts, as onConnectResponse() and onAlert() are
        // open to a PLCI only while it is Offered. The first application to answer becomes the
        // owner, and a later one gets DISCONNECT_IND.
        plci->state = PlciState::Offered;
        offers.push_back(plci.get());
        app->plcis[address] = std::move(plci);
        ++plciUse_[address];
    }
    const unsigned id = nextCall_++;
    auto call = std::make_unique<Call>(*this, id, CallDirection::Incoming, number);
    Call& ref = *call;
    calls_[id] = std::move(call);
    ref.startIncoming(caller, offers);
    return id;
}

Call* Network::findCall(unsigned id) {
    const auto it = calls_.find(id);
    return it == calls_.end() ? nullptr : it->second.get();
}

// Keeps a summary of the ended call and schedules its removal. The values are copied now, since
// the Call will be gone when the history is read later.
void Network::callCleared(Call& call) {
    CallSummary summary;
    summary.id = call.id();
    summary.text = call.status();
    summary.received = call.received();
    summary.digits = call.digitsReceived();
    summary.record = call.recordText();
    log_.event(summary.record);
    history_[call.id()] = summary;
    // Ids grow, so the oldest ended calls go first; a long demo session stays small.
    while (history_.size() > config_.network.finishedCallsKept) {
        history_.erase(history_.begin());
    }
    // The timer gets the id and not a reference, so it does no harm if the call has left the map
    // by then: erasing a missing key does nothing.
    const unsigned id = call.id();
    // The call may be in the middle of one of its own methods: it goes once that has ended.
    housekeeping_.after(0, [this, id] { calls_.erase(id); });
}

}  // namespace isdnsim
