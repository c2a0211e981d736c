/*
 * Plays one simulated telephone call between the applications on a controller and a scripted
 * remote party. A call starts outgoing, incoming or already diverted; events from the line and
 * steps of the script then change phase_ until finish() sets Cleared and reports the call to the
 * network. runScript() executes steps until one sets waiting_, and a timer or the end of a
 * blocking audio source resumes it. serviceMedia() decides how the party's audio flows: held back,
 * paced by tick(), as fast as the application's window allows, or left to the network's bridge.
 */
#include "tools/isdnsim/call.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "tools/isdnsim/alaw.h"
#include "tools/isdnsim/facility.h"
#include "tools/isdnsim/info_elements.h"
#include "tools/isdnsim/network.h"

namespace isdnsim {
namespace {

constexpr unsigned kCauseUnallocated = 1;
constexpr unsigned kCauseNormal = 16;
constexpr unsigned kCauseBusy = 17;
constexpr unsigned kCauseNoUserResponding = 18;
constexpr unsigned kCauseNoAnswer = 19;
constexpr unsigned kCauseNoChannel = 34;
// Locations of a cause: the network serving the remote user, or the local one.
constexpr unsigned kLocationRemote = 4;
constexpr unsigned kLocationLocal = 2;

// A missing argument gives the fallback; one that is there is parsed, with the verb passed along.
unsigned argNumber(const ScriptStep& step, std::size_t index, unsigned fallback) {
    return index < step.args.size() ? parseNumber(step.args[index], step.verb) : fallback;
}

}  // namespace

const char* phaseName(CallPhase phase) {
    switch (phase) {
        case CallPhase::Dialling:
            return "dialling";
        case CallPhase::Calling:
            return "calling";
        case CallPhase::Proceeding:
            return "proceeding";
        case CallPhase::Alerting:
            return "alerting";
        case CallPhase::Active:
            return "active";
        case CallPhase::Cleared:
            return "cleared";
    }
    return "?";
}

// Opens the recording at once when a record-dir is set. If that fails the call goes on: recording_
// stays in its failed state, and hear() then skips the writing.
Call::Call(Network& network, unsigned id, CallDirection direction, unsigned controller)
    : network_(network),
      id_(id),
      direction_(direction),
      controller_(controller),
      timers_(network.timers()) {
    const std::string& dir = network.settings().recordDir;
    if (!dir.empty()) {
        recordPath_ = dir + "/call-" + std::to_string(id) + ".al";
        recording_.open(recordPath_, std::ios::binary | std::ios::trunc);
        if (!recording_) {
            network.log().error("cannot write \"" + recordPath_ +
                                "\"; the call is not recorded (check record-dir)");
        }
    }
}

// Clears the back pointers, so that no Plci is left pointing at a destroyed call.
Call::~Call() {
    for (Plci* plci : lines()) {
        plci->call = nullptr;
    }
}

// Gives the offers plus the owner, which is not listed twice. The result is a copy, so a loop over
// it stays valid while offers_ changes, for example through forget().
std::vector<Plci*> Call::lines() const {
    std::vector<Plci*> all = offers_;
    if (owner_ != nullptr && std::find(all.begin(), all.end(), owner_) == all.end()) {
        all.push_back(owner_);
    }
    return all;
}

void Call::forget(Plci& plci) {
    // Taken before the pointers change: the time of leaving is stamped only when this removal is
    // what takes the call off the line.
    const bool wasOnLine = onLine();
    if (owner_ == &plci) {
        owner_ = nullptr;
    }
    offers_.erase(std::remove(offers_.begin(), offers_.end(), &plci), offers_.end());
    plci.call = nullptr;
    if (wasOnLine && !onLine()) {
        record_.left = CallRecord::now();
    }
}

// Puts a call that had left the line onto a new Plci, which becomes its owner. The leaving time is
// reset, because the call is on the line again.
void Call::adopt(Plci& plci) {
    ++record_.resumes;
    record_.left.reset();
    owner_ = &plci;
    plci.call = this;
    bChannel_ = 0;  // the channel it had went when it left the line
    takeBChannel();
    identifyChannel(plci);
}

// Channel 0 means none. A call that already has one keeps it, so repeated calls do no harm;
// adopt() therefore sets 0 first to get a new one.
void Call::takeBChannel() {
    if (bChannel_ == 0) {
        bChannel_ = network_.freeBChannel(controller_, *this);
    }
}

void Call::identifyChannel(Plci& plci) {
    const ControllerConfig* c = network_.controller(controller_);
    // Without a channel there is nothing to name, and no info is sent.
    if (bChannel_ != 0 && c != nullptr) {
        network_.sendInfo(plci, kInfoChannelId, channelIdElement(bChannel_, c->bChannels > 2));
    }
}

std::string Call::status() const {
    char text[320];
    // The owner is shown if there is one, else the first application offered the call; with
    // neither, plci is 0 and ncci "-".
    const Plci* line = owner_ ? owner_ : (offers_.empty() ? nullptr : offers_.front());
    // snprintf cuts the line at 319 characters, so very long numbers or paths may lose the end of
    // it.
    std::snprintf(text, sizeof text,
                  "call %u %s ctrl=%u local=%s remote=%s cip=%u state=%s plci=0x%04x "
                  "ncci=%s rx=%zu tx=%zu dropped=%zu digits=%s cause=%u record=%s%s%s",
                  id_, direction_ == CallDirection::Outgoing ? "out" : "in", controller_,
                  local_.digits.empty() ? "-" : local_.digits.c_str(),
                  remote_.digits.empty() ? "-" : remote_.digits.c_str(), cip_, phaseName(phase_),
                  line ? line->id : 0, line ? stateName(line->ncciState) : "-", received_, sent_,
                  dropped_, digitsReceived_.empty() ? "-" : digitsReceived_.c_str(), clearCause_,
                  recordPath_.empty() ? "-" : recordPath_.c_str(),
                  divertedTo_.empty() ? "" : " diverted=", divertedTo_.c_str());
    return text;
}

// One line of key=value fields parted by blanks, with "-" for an empty text, so that a reader can
// split it; see the charge below for the exception.
std::string Call::recordText() const {
    std::string text =
        "record " + std::to_string(id_) + (direction_ == CallDirection::Outgoing ? " out" : " in") +
        " ctrl=" + std::to_string(controller_) +
        " local=" + (local_.digits.empty() ? "-" : local_.digits) +
        " remote=" + (remote_.digits.empty() ? "-" : remote_.digits) +
        " cip=" + std::to_string(cip_) + " offered=" + CallRecord::momentText(record_.offered) +
        " connected=" + CallRecord::momentText(record_.connected) +
        " left=" + CallRecord::momentText(record_.left) +
        " cleared=" + CallRecord::momentText(record_.cleared) + " state=" + phaseName(phase_) +
        " cause=" + std::to_string(clearCause_) +
        " ended-by=" + (record_.endedBy.empty() ? "-" : record_.endedBy) +
        " holds=" + std::to_string(record_.holds) + " parks=" + std::to_string(record_.parks) +
        " resumes=" + std::to_string(record_.resumes) +
        " transferred=" + (record_.transferred ? "1" : "0") +
        " conference=" + (record_.conference ? "1" : "0") +
        " diverted=" + (divertedTo_.empty() ? "-" : divertedTo_) + " charge=";
    // The charge is last: it may hold a blank ("1.500 EUR").
    return text + (record_.chargeSent.empty() ? "-" : record_.chargeSent);
}

// ---- set-up -------------------------------------------------------------------------------

void Call::startOutgoing(Plci& owner, const PartyNumber& calling, const std::string& called) {
    record_.offered = CallRecord::now();
    owner_ = &owner;
    owner.call = this;
    local_ = calling;
    const ControllerConfig* c = network_.controller(controller_);
    // Screening needs a list of numbers: a controller without msns lets the caller's number
    // through unchanged.
    if (c != nullptr && !c->msns.empty() &&
        std::find(c->msns.begin(), c->msns.end(), local_.digits) == c->msns.end()) {
        // The exchange screens the calling number: one that is not on the line is replaced.
        local_.digits = c->msns.front();
        local_.screening = 3;
    }
    remote_.digits = called;
    network_.log().event("call " + std::to_string(id_) + ": " + local_.digits + " calls " +
                         (called.empty() ? "(no digits yet)" : called) + " on controller " +
                         std::to_string(controller_) + ", presentation " +
                         presentationName(local_.presentation));
    const ControllerConfig* ctrl = network_.controller(controller_);
    // Tested before a channel is taken and before route(), so a refused call never starts a
    // party's script. With two B channels a count of 3 is refused, a count of 2 is not.
    if (ctrl != nullptr && network_.busyChannels(controller_) > ctrl->bChannels) {
        clear(kCauseNoChannel);
        return;
    }
    // The network's first answer names the channel it gave the call.
    takeBChannel();
    identifyChannel(owner);
    route();
}

void Call::dialDigits(const std::string& digits) {
    if (phase_ != CallPhase::Dialling) {
        return;  // digits after the number is complete go nowhere
    }
    // The number grows, and route() looks at all of it again. With a party "123", a call set up
    // with "1" waits, and the digits "2" and "3" then complete it.
    remote_.digits += digits;
    route();
}

// Decides what the number dialled so far means. Forwarding is asked first and may replace the
// number; then come an exact party, the "*" party, waiting for more digits, and at last clearing
// as unallocated.
void Call::route() {
    if (const std::string to = network_.forwarding().divertOutgoing(owner_, remote_.digits, cip_);
        !to.empty()) {
        divertedTo_ = to;
        remote_.digits = to;
    }
    const PartyConfig* party = network_.findParty(remote_.digits);
    if (party == nullptr) {
        party = network_.findParty("*");
        // "*" must not take a number that may still grow into a listed party: with parties "123"
        // and "*", dialling "12" waits, while "9" goes to "*".
        if (party != nullptr && network_.isPartyPrefix(remote_.digits)) {
            party = nullptr;
        }
    }
    if (party != nullptr) {
        phase_ = CallPhase::Calling;
        remote_.type = 0;
        // Started before the script, because a first step may answer or clear the call at once and
        // has to find the timer there to cancel it.
        noAnswerTimer_ =
            timers_.after(network_.settings().noAnswerMs, [this] { clear(kCauseNoAnswer); });
        startScript(party->script);
        return;
    }
    if (remote_.digits.empty() || network_.isPartyPrefix(remote_.digits)) {
        // Sends the acknowledgement only on the change to Dialling; later digits that still leave
        // the number incomplete arrive in that phase and send nothing.
        if (phase_ != CallPhase::Dialling) {
            phase_ = CallPhase::Dialling;
            info(kInfoSetupAck, {});
        }
        return;
    }
    clear(kCauseUnallocated);
}

void Call::startIncoming(const CallerConfig& caller, std::vector<Plci*> offers) {
    record_.offered = CallRecord::now();
    // offers is moved from here, so the code below uses offers_.
    offers_ = std::move(offers);
    caller_ = caller;
    remote_ = caller.from;
    local_.digits = caller.to;
    cip_ = caller.cip;
    // The script is only stored. It starts in lineAnswered(), when an application takes the call.
    script_ = caller.script;
    network_.log().event("call " + std::to_string(id_) + ": " +
                         (remote_.digits.empty() ? "(no number)" : remote_.digits) + " calls " +
                         caller.to + " on controller " + std::to_string(controller_) + ", " +
                         std::to_string(offers_.size()) + " application(s) offered");
    // With overlap 2 and the number "12345" the set-up shows "12", and "3", "4" and "5" follow one
    // by one. Overlap 0 shows the whole number, and an overlap beyond its length is cut to it.
    const std::size_t shown = caller.overlap > 0
                                  ? std::min<std::size_t>(caller.overlap, caller.to.size())
                                  : caller.to.size();
    PartyNumber called;
    called.digits = caller.to.substr(0, shown);
    for (Plci* plci : offers_) {
        plci->call = this;
        OutMessage ind(CAPI_CONNECT, kInd, plci->id);
        ind.fields().CIPValue = static_cast<_cword>(cip_);
        ind.setStruct(&_cmsg::CalledPartyNumber, calledNumberStruct(called));
        ind.setStruct(&_cmsg::CallingPartyNumber, callingNumberStruct(remote_));
        ind.setStruct(&_cmsg::BC, bearerForCip(cip_));
        ind.setStruct(&_cmsg::HLC, hlcForCip(cip_));
        network_.indicate(*plci, std::move(ind));
    }
    // The set-up names the channel the network offers the call on.
    takeBChannel();
    for (Plci* plci : offers_) {
        identifyChannel(*plci);
    }
    // Overlap receiving: the rest of the number follows digit by digit.
    for (std::size_t i = shown; i < caller.to.size(); ++i) {
        PartyNumber digit;
        digit.digits = caller.to.substr(i, 1);
        info(kInfoCalledNumber, calledNumberStruct(digit));
    }
    noAnswerTimer_ = timers_.after(network_.settings().noAnswerMs, [this] { clear(kCauseNormal); });
    if (const auto e = network_.forwarding().forwardingOf(local_.digits, kProcedureNoReply, cip_)) {
        // This timer is not cancelled by an answer, so it checks owner_ when it fires; finish()
        // cancels it along with the others. The target is copied into the lambda because e ends
        // with the if.
        timers_.after(network_.settings().forwardNoReplyMs, [this, to = e->forwardedTo] {
            if (owner_ == nullptr) {  // still ringing: nobody answered
                network_.forwarding().divertRingingCall(*this, to, "no reply");
            }
        });
    }
}

void Call::startDiverted(const CallerConfig& caller, const std::string& to) {
    record_.offered = CallRecord::now();
    caller_ = caller;
    remote_ = caller.from;
    local_.digits = caller.to;
    cip_ = caller.cip;
    divertedTo_ = to;
    network_.log().event("call " + std::to_string(id_) + ": " +
                         (remote_.digits.empty() ? "(no number)" : remote_.digits) + " calls " +
                         caller.to + ", forwarded to " + to + " outside the line");
    // No application was offered this call, so there is no line to inform: finish() is called
    // directly, and clear() with its messages is passed over.
    finish(kCauseNormal);
}

void Call::leaveLine(const std::string& to) {
    // Set before clear(), so that the target is in place when finish() hands the call to
    // callCleared().
    divertedTo_ = to;
    clear(kCauseNormal);
}

void Call::sendChargeAtEnd(Plci& plci) {
    // Only the owner gets the charge, and the record notes it only when sendInfo() reports
    // success, so it shows what was sent and not merely what the script planned.
    if (chargeAtEnd_.kind != ChargeAtEnd::Kind::None && &plci == owner_) {
        if (network_.sendInfo(plci, kInfoFacilityElement, aoceElement(chargeAtEnd_, id_))) {
            record_.chargeSent = CallRecord::chargeText(chargeAtEnd_);
        }
    }
}

// ---- events of the line side --------------------------------------------------------------

void Call::lineAlerting() {
    // Several applications may report alerting for one call; the first changes the phase and later
    // ones fall through. An active or cleared call is not set back.
    if (phase_ == CallPhase::Calling || phase_ == CallPhase::Proceeding) {
        phase_ = CallPhase::Alerting;
        network_.log().event("call " + std::to_string(id_) + ": alerting at the line");
    }
}

void Call::lineAnswered(Plci& plci) {
    owner_ = &plci;
    // The answering Plci leaves the offers before the loop below, or it would be disconnected with
    // the others. That loop runs over a copy, so a change to offers_ during it does no harm.
    offers_.erase(std::remove(offers_.begin(), offers_.end(), &plci), offers_.end());
    // Every other application that was offered the call loses it.
    for (Plci* other : std::vector<Plci*>(offers_)) {
        network_.disconnectPlci(*other, 0x3304);
    }
    offers_.clear();
    phase_ = CallPhase::Active;
    // The first connection counts; a later answer does not overwrite the time.
    if (!record_.connected) {
        record_.connected = CallRecord::now();
    }
    timers_.cancel(noAnswerTimer_);
    network_.log().event("call " + std::to_string(id_) + ": answered by app " +
                         std::to_string(plci.app.id));
    step_ = 0;
    runScript();
}

void Call::lineWithdrew(Plci& plci, unsigned cause) {
    forget(plci);
    // Nothing happens while another application holds the call or is still offered it. So the last
    // one to withdraw decides: if the first says busy and the second gives cause 0, the call ends
    // with no user responding.
    if (phase_ == CallPhase::Cleared || owner_ != nullptr || !offers_.empty()) {
        return;
    }
    if (cause == kCauseBusy) {
        // A busy line may be forwarded. The call is then diverted and not cleared here.
        if (const auto e =
                network_.forwarding().forwardingOf(local_.digits, kProcedureBusy, cip_)) {
            network_.forwarding().divertRingingCall(*this, e->forwardedTo, "busy");
            return;
        }
    }
    clear(cause == 0 ? kCauseNoUserResponding : cause);
}

void Call::lineHungUp(Plci& plci) {
    // Must come before forget(), which takes away the owner_ this test and the completion offer
    // rely on.
    if (direction_ == CallDirection::Outgoing && phase_ == CallPhase::Alerting && owner_ == &plci) {
        network_.offerCompletion(*this, plci, false);  // the caller gave up while it rang
    }
    forget(plci);
    if (phase_ == CallPhase::Cleared) {
        return;
    }
    if (owner_ != nullptr || !offers_.empty()) {
        return;  // other applications still hold the call
    }
    network_.log().event("call " + std::to_string(id_) + ": the line hangs up");
    // Keeps an entry made earlier, so the first side to end the call stays on record.
    if (record_.endedBy.empty()) {
        record_.endedBy = "line";
    }
    finish(kCauseNormal);
}

void Call::b3Up() {
    // Pacing starts afresh with the new connection; counting from the old start would make tick()
    // catch up on blocks for the time before it.
    pacing_ = false;
    timers_.cancel(tickTimer_);
    tickTimer_ = 0;
    serviceMedia();
}

// With the B3 connection gone, an answered call now counts as held, so this stops the pacing
// timer.
void Call::b3Down() {
    serviceMedia();
}

void Call::lineData(const std::uint8_t* data, std::size_t size) {
    // A tap takes the line's data instead of the party: nothing is recorded, counted or echoed
    // while it is set.
    if (lineTap_) {
        lineTap_(data, size);
        return;
    }
    hear(data, size);
}

void Call::bridge(std::function<void(const std::uint8_t*, std::size_t)> lineTap) {
    // With bridged_ set, serviceMedia() cancels the call's own timer, so the party's audio is not
    // consumed twice.
    bridged_ = true;
    lineTap_ = std::move(lineTap);
    serviceMedia();
}

void Call::unbridge() {
    bridged_ = false;
    // The tap goes before serviceMedia() runs, which then starts the pacing again from the present
    // moment.
    lineTap_ = nullptr;
    serviceMedia();
}

// Gives exactly size bytes of the party's audio for a bridge: what the source has, then silence. A
// cleared call gives silence alone and leaves the script untouched.
Bytes Call::speak(std::size_t size) {
    Bytes block;
    if (phase_ == CallPhase::Cleared) {
        return Bytes(size, kLineSilence);
    }
    consume(block, size);
    block.resize(size, kLineSilence);
    dtmfMarksReached();
    // A finished source that blocked the script lets it go on, as in tick(). The source is stopped
    // first, because the next step may set a new one.
    if (source_ != nullptr && source_->finished() && sourceBlocks_) {
        stopSource();
        resume();
    }
    return block;
}

void Call::hear(const std::uint8_t* data, std::size_t size) {
    received_ += size;
    if (recording_) {
        recording_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The echo is fed before serviceMedia(), so that in fast mode the bytes can go back at once.
    if (echo_ != nullptr) {
        echo_->feed(data, size);
        serviceMedia();
    }
}

void Call::lineDtmf(const std::string& digits) {
    digitsReceived_ += digits;
    network_.log().event("call " + std::to_string(id_) + ": party hears DTMF " + digits);
}

// ---- the party's script -------------------------------------------------------------------

void Call::startScript(Script script) {
    script_ = std::move(script);
    step_ = 0;
    runScript();
}

// Replaces the rest of the script while the call is running. The old wait timer and a blocking
// source are dropped, since either would later resume the new script at the wrong moment;
// background audio such as a loop plays on.
void Call::runSteps(Script steps) {
    timers_.cancel(waitTimer_);
    if (sourceBlocks_) {
        stopSource();
    }
    waiting_ = false;
    script_ = std::move(steps);
    step_ = 0;
    runScript();
}

void Call::runScript() {
    while (!waiting_ && phase_ != CallPhase::Cleared && step_ < script_.size()) {
        // The step is copied and step_ moved on before execute(), because a step can get back in
        // here. In fast mode a short "play" may end inside setSource(), and resume() then runs the
        // steps after it; this loop finds them done when it returns.
        const ScriptStep step = script_[step_++];
        execute(step);
    }
}

void Call::resume() {
    waiting_ = false;
    runScript();
}

void Call::info(std::uint16_t number, const std::string& element) {
    for (Plci* plci : lines()) {
        network_.sendInfo(*plci, number, element);
    }
}

void Call::execute(const ScriptStep& step) {
    const std::string& v = step.verb;
    // The steps proceeding, alert and answer take effect only on an outgoing call that is not yet
    // active; otherwise they are skipped and the script goes on.
    const bool setUp = phase_ != CallPhase::Active;
    if (v == "proceeding") {
        if (setUp && direction_ == CallDirection::Outgoing) {
            phase_ = CallPhase::Proceeding;
            info(kInfoCallProceeding, {});
        }
    } else if (v == "alert") {
        if (setUp && direction_ == CallDirection::Outgoing) {
            phase_ = CallPhase::Alerting;
            info(kInfoAlerting, {});
        }
    } else if (v == "progress") {
        const unsigned description = argNumber(step, 0, 8);
        info(kInfoProgress, {});
        info(kInfoProgressElement, progressElement(description, kLocationRemote));
        // These two values let the party be heard before the answer; other values send the info
        // without opening the audio.
        if (description == 1 || description == 8) {
            inband_ = true;
            serviceMedia();
        }
    } else if (v == "answer") {
        if (setUp && direction_ == CallDirection::Outgoing) {
            answerByParty();
        }
    } else if (v == "wait") {
        // Ends the loop in runScript() until the timer resumes it. A missing argument means 0 ms,
        // which still goes through the timer.
        waiting_ = true;
        waitTimer_ = timers_.after(argNumber(step, 0, 0), [this] { resume(); });
    } else if (v == "busy") {
        clear(kCauseBusy);
    } else if (v == "reject" || v == "hangup" || v == "disconnect") {
        clear(argNumber(step, 0, kCauseNormal));
    } else if (v == "echo") {
        auto echo = std::make_unique<EchoSource>();
        EchoSource* raw = echo.get();
        setSource(std::move(echo), false);
        // Set after setSource(), whose stopSource() would clear it again. source_ owns the object;
        // echo_ is a second pointer used to feed it.
        echo_ = raw;
    } else if (v == "silence") {
        const unsigned ms = argNumber(step, 0, 0);
        // With a length the silence holds up the script until it is over; without one it is
        // endless and the script goes straight on. Tones work the same way.
        setSource(std::make_unique<SilenceSource>(static_cast<std::size_t>(ms) * 8), ms != 0);
    } else if (v == "play" || v == "loop") {
        // step.audio has to be set for these two verbs, as it is dereferenced unchecked. "play"
        // blocks the script, "loop" runs behind it.
        setSource(std::make_unique<BytesSource>(*step.audio, v == "loop"), v == "play");
    } else if (v == "tone") {
        const unsigned ms = argNumber(step, 1, 0);
        setSource(makeTone(argNumber(step, 0, 425), ms), ms != 0);
    } else if (v == "dtmf") {
        const std::string& digits = step.args[0];
        const unsigned tone = argNumber(step, 1, network_.settings().dtmfToneMs);
        const unsigned gap = argNumber(step, 2, network_.settings().dtmfGapMs);
        std::vector<std::pair<std::size_t, char>> marks;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // Marks the byte where each digit's tone ends, before its gap. With 80 ms tones and
            // gaps the first is 160 * 8 - 640 = 640 and the second 320 * 8 - 640 = 1920.
            marks.emplace_back((i + 1) * (tone + gap) * 8 - gap * 8, digits[i]);
        }
        setSource(std::make_unique<BytesSource>(dtmfTones(digits, tone, gap), false), true);
        dtmfMarks_ = std::move(marks);
    } else if (v == "uus") {
        info(kInfoUserUser, userUserElement(step.args[0]));
    } else if (v == "display") {
        info(kInfoDisplay, displayElement(step.args[0]));
    } else if (v == "charge") {
        info(kInfoChargeUnits, chargeUnitsElement(argNumber(step, 0, 0)));
    } else if (v == "aoce") {
        std::string error;
        // Nothing is sent yet: the charge waits for sendChargeAtEnd(). A later step replaces an
        // earlier one, and arguments that do not parse leave a default ChargeAtEnd.
        chargeAtEnd_ = parseChargeAtEnd(step.args, error).value_or(ChargeAtEnd{});
    } else if (v == "datetime") {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // struct tm counts years from 1900 and months from 0.
        info(kInfoDateTime, dateTimeElement(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                            local.tm_hour, local.tm_min, local.tm_sec));
    }
}

// The phase changes first, so that serviceMedia() finds the audio open at the end; mediaHeld()
// still keeps it back until the owner's B3 connection is up.
void Call::answerByParty() {
    phase_ = CallPhase::Active;
    if (!record_.connected) {
        record_.connected = CallRecord::now();
    }
    timers_.cancel(noAnswerTimer_);
    network_.log().event("call " + std::to_string(id_) + ": " + remote_.digits + " answers");
    if (owner_ != nullptr) {
        PartyNumber connected = remote_;
        connected.screening = 3;
        network_.sendConnectActive(*owner_, callingNumberStruct(connected));
    }
    serviceMedia();
}

// Ends the call from the network's side, telling each application before finish() drops them. A
// second call does nothing, so timers, script steps and forwarding may all end up here.
void Call::clear(unsigned cause) {
    if (phase_ == CallPhase::Cleared) {
        return;
    }
    network_.log().event("call " + std::to_string(id_) + ": cleared by the network side, cause " +
                         std::to_string(cause));
    if (record_.endedBy.empty()) {
        record_.endedBy = "network";
    }
    const unsigned location =
        cause == kCauseNoChannel || cause == kCauseUnallocated ? kLocationLocal : kLocationRemote;
    // Completion is offered only for an outgoing call that met a busy or silent party. It is done
    // here while owner_ and the old phase are still there; finish() wipes both.
    if (direction_ == CallDirection::Outgoing && owner_ != nullptr && phase_ != CallPhase::Active &&
        (cause == kCauseBusy || cause == kCauseNoAnswer)) {
        network_.offerCompletion(*this, *owner_, cause == kCauseBusy);
    }
    for (Plci* plci : lines()) {
        // An application that has merely been offered the call gets the disconnect without the
        // infos. The others get the disconnect info, the charge and the cause, in that order, and
        // then lose the connection.
        if (plci->state != PlciState::Offered) {
            network_.sendInfo(*plci, kInfoDisconnect, {});
            sendChargeAtEnd(*plci);
            network_.sendInfo(*plci, kInfoCauseElement, causeElement(cause, location));
        }
        network_.disconnectPlci(*plci, causeReason(cause));
    }
    finish(cause);
}

// The one place where a call becomes Cleared. It stamps the times, stops the timers and audio,
// closes the recording and lets go of the Plcis; it sends them nothing, which is the caller's
// part.
void Call::finish(unsigned cause) {
    const auto now = CallRecord::now();
    // Asked before the owner and offers are dropped. A call that left the line earlier keeps its
    // older time.
    if (onLine()) {
        record_.left = now;
    }
    record_.cleared = now;
    phase_ = CallPhase::Cleared;
    clearCause_ = cause;
    timers_.cancelAll();
    tickTimer_ = 0;
    source_.reset();
    echo_ = nullptr;
    waiting_ = false;
    if (recording_.is_open()) {
        recording_.close();
    }
    for (Plci* plci : lines()) {
        plci->call = nullptr;
    }
    owner_ = nullptr;
    offers_.clear();
    // Comes last, so that the network gets a call with its cause and times set and no Plci
    // attached.
    network_.callCleared(*this);
}

// ---- B channel ----------------------------------------------------------------------------

void Call::setSource(std::unique_ptr<AudioSource> source, bool blocking) {
    stopSource();
    source_ = std::move(source);
    sourceBlocks_ = blocking;
    // DTMF marks are counted from the start of the source, so the count begins anew with each one.
    sourceBytes_ = 0;
    // waiting_ is set before serviceMedia(), which may play a short source to its end at once and
    // resume the script; set afterwards, it would stop the script for good.
    if (blocking) {
        waiting_ = true;
    }
    serviceMedia();
}

// Leaves waiting_ alone: whoever stops a blocking source has to call resume() or reset the flag.
void Call::stopSource() {
    source_.reset();
    echo_ = nullptr;
    dtmfMarks_.clear();
    sourceBlocks_ = false;
}

std::size_t Call::blockSize() const {
    std::size_t size = network_.settings().blockSize;
    if (owner_ != nullptr) {
        // The application's own limit wins when it is smaller: a setting of 256 and a maxBDataLen
        // of 128 give 128.
        size = std::min<std::size_t>(size, owner_->app.params.maxBDataLen);
    }
    return std::max<std::size_t>(size, 1);
}

// Null until the owner has an active B3 connection; applications that are only offered the call
// get no audio.
Plci* Call::dataLine() const {
    return owner_ != nullptr && owner_->b3Active() ? owner_ : nullptr;
}

// The party's audio waits while the line is about to connect its B3 connection, so that
// nothing is lost between the answer and CONNECT_B3_ACTIVE_IND.
bool Call::mediaHeld() const {
    if (owner_ == nullptr || owner_->b3Active()) {
        return false;
    }
    if (phase_ == CallPhase::Active) {
        return true;
    }
    // Before the answer the audio is held only for an application that asked for early B3. For
    // others it runs on, unheard.
    return inband_ && (owner_->infoMask & kInfoMaskEarlyB3) != 0;
}

void Call::consume(Bytes& block, std::size_t want) {
    if (source_ != nullptr) {
        // Counts what the source gave, not the silence added later, so that padding does not shift
        // the DTMF marks.
        sourceBytes_ += source_->read(block, want);
    }
}

void Call::sendBlock(Plci& line, Bytes block) {
    // The size is read here because the block is moved away below.
    sent_ += block.size();
    // Raised for each block sent; serviceMedia() and tick() compare it with maxBDataBlocks before
    // they send another.
    ++line.unansweredIndications;
    OutMessage ind(CAPI_DATA_B3, kInd, line.ncciAddress());
    ind.fields().DataHandle = static_cast<_cword>(line.app.nextNumber);
    ind.setData(std::move(block));
    network_.indicate(line, std::move(ind));
}

void Call::dtmfMarksReached() {
    // One block can pass several marks, hence the loop; the marks lie in ascending order. A mark
    // is used up even when no application listens for DTMF.
    while (!dtmfMarks_.empty() && dtmfMarks_.front().first <= sourceBytes_) {
        const char digit = dtmfMarks_.front().second;
        dtmfMarks_.erase(dtmfMarks_.begin());
        Plci* line = dataLine();
        if (line != nullptr && line->dtmfListen) {
            OutMessage ind(CAPI_FACILITY, kInd, line->ncciAddress());
            ind.fields().FacilitySelector = kSelectorDtmf;
            ind.setStruct(&_cmsg::FacilityIndicationParameter, std::string(1, digit));
            network_.indicate(*line, std::move(ind));
        }
    }
}

// Brings the audio into line with the present state. It can be called after any change: it stops a
// timer that no longer fits, sends what fast mode allows or sets the next tick.
void Call::serviceMedia() {
    if (phase_ == CallPhase::Cleared) {
        return;
    }
    if (bridged_) {
        // The network's bridge paces the party now.
        timers_.cancel(tickTimer_);
        tickTimer_ = 0;
        pacing_ = false;
        return;
    }
    const bool open = phase_ == CallPhase::Active || inband_;
    Plci* line = dataLine();
    // Only finite sources and the echo run unpaced; silence or a loop would otherwise fill the
    // window without end.
    const bool unpaced =
        network_.settings().fast && line != nullptr && source_ != nullptr && !source_->endless();
    if (!open || mediaHeld() || unpaced) {
        timers_.cancel(tickTimer_);
        tickTimer_ = 0;
        pacing_ = false;
    }
    if (!open || mediaHeld()) {
        return;
    }
    if (unpaced) {
        // Fast mode: as fast as the application's window of data blocks allows.
        while (source_ != nullptr && !source_->finished() &&
               line->unansweredIndications < line->app.params.maxBDataBlocks) {
            Bytes block;
            consume(block, blockSize());
            // An echo with an empty queue is not finished, so without this exit the loop would
            // spin.
            if (block.empty()) {
                break;
            }
            sendBlock(*line, std::move(block));
            dtmfMarksReached();
        }
        if (source_ != nullptr && source_->finished() && sourceBlocks_) {
            stopSource();
            resume();
        }
        return;
    }
    if (!pacing_) {
        pacing_ = true;
        paceStart_ = timers_.now();
        paceBlocks_ = 0;
    }
    if (tickTimer_ == 0) {
        // 8 bytes last one millisecond: blocks of 160 bytes are due every 20 ms, the first one 20
        // ms after the start.
        const std::int64_t period = static_cast<std::int64_t>(blockSize()) / 8;
        const std::int64_t due = paceStart_ + static_cast<std::int64_t>(paceBlocks_ + 1) * period;
        tickTimer_ = timers_.at(due, [this] {
            // Cleared first, so that serviceMedia() at the end of tick() sees no timer and sets
            // the next.
            tickTimer_ = 0;
            tick();
        });
    }
}

// Real time: one block per period, counted from the start of pacing, so that a late timer
// catches up instead of letting the stream drift.
void Call::tick() {
    const std::int64_t period = static_cast<std::int64_t>(blockSize()) / 8;
    // At 65 ms with a period of 20 three blocks are due; if two have gone out, one is sent now.
    const auto due = static_cast<std::uint64_t>((timers_.now() - paceStart_) / period);
    // pacing_ is tested each time round because a script step resumed below can switch the pacing
    // off.
    while (pacing_ && paceBlocks_ < due) {
        ++paceBlocks_;
        Bytes block;
        consume(block, blockSize());
        block.resize(blockSize(), kLineSilence);  // the line never falls silent
        if (Plci* line = dataLine(); line != nullptr) {
            if (line->unansweredIndications < line->app.params.maxBDataBlocks) {
                sendBlock(*line, std::move(block));
            } else {
                // A full window loses the block instead of queueing it, as the party talks on in
                // real time.
                ++dropped_;
            }
        }
        dtmfMarksReached();
        if (source_ != nullptr && source_->finished() && sourceBlocks_) {
            stopSource();
            resume();
        }
        // The resumed script may have hung up, and a cleared call must not send more.
        if (phase_ == CallPhase::Cleared) {
            return;
        }
    }
    serviceMedia();
}

}  // namespace isdnsim
