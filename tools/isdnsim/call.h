#pragma once
// One call between the simulated line and a remote party: the party's script, the audio it
// sends and receives on the B channel, and the PLCIs of the applications that see the call.

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/isdnsim/audio_source.h"
#include "tools/isdnsim/call_record.h"
#include "tools/isdnsim/config.h"
#include "tools/isdnsim/diversion_coding.h"
#include "tools/isdnsim/plci.h"
#include "tools/isdnsim/timer_queue.h"

namespace isdnsim {

class Network;

enum class CallDirection { Outgoing, Incoming };
enum class CallPhase { Dialling, Calling, Proceeding, Alerting, Active, Cleared };
const char* phaseName(CallPhase phase);

class Call {
  public:
    Call(Network& network, unsigned id, CallDirection direction, unsigned controller);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Set-up.
    void startOutgoing(Plci& owner, const PartyNumber& calling, const std::string& called);
    void startIncoming(const CallerConfig& caller, std::vector<Plci*> offers);
    void dialDigits(const std::string& digits);
    // An incoming call forwarded out of the simulated line: logged and ended at once.
    void startDiverted(const CallerConfig& caller, const std::string& to);
    // A ringing incoming call leaves the line for `to` (forwarding, deflection).
    void leaveLine(const std::string& to);
    const CallerConfig& caller() const { return caller_; }
    // The charge of the call (AOC-E) to a line before its clearing, when the party set one.
    void sendChargeAtEnd(Plci& plci);

    // Events of the line side.
    void lineAlerting();
    void lineAnswered(Plci& plci);
    void lineWithdrew(Plci& plci, unsigned cause);  // an offer refused or ignored
    void lineHungUp(Plci& plci);                    // DISCONNECT_REQ or the application left
    void b3Up();
    void b3Down();
    void windowOpened() { serviceMedia(); }
    void lineData(const std::uint8_t* data, std::size_t size);
    void lineDtmf(const std::string& digits);
    void forget(Plci& plci);
    // A resumed call: the PLCI becomes the call's line, on a B channel that is free now.
    void adopt(Plci& plci);
    // The B channel the call holds while it is on the line (1..the controller's channels),
    // 0 before it has one. The network names it in a Channel identification element.
    unsigned bChannel() const { return bChannel_; }
    // Names the call's B channel to `plci` (INFO_IND 0x0018, when its info mask asks).
    void identifyChannel(Plci& plci);

    // A call joined with others in the network (a conference, a transfer): its own pacing
    // stops, the network takes its party's audio with `speak` and gives it what it hears with
    // `hear`; what the line sends goes to `lineTap` (when set) instead of the party.
    void bridge(std::function<void(const std::uint8_t*, std::size_t)> lineTap);
    void unbridge();
    bool bridged() const { return bridged_; }
    Bytes speak(std::size_t size);
    void hear(const std::uint8_t* data, std::size_t size);
    void sendBlock(Plci& line, Bytes block);

    // The party's side (script steps and control commands).
    void runSteps(Script steps);
    void clear(unsigned cause);

    std::string status() const;
    // What the network saw of the call, one line ("record ID in ctrl=1 local=... offered=...").
    std::string recordText() const;
    // Services the network carried out on the call, for its record.
    void noteHeld() { ++record_.holds; }
    void noteParked() { ++record_.parks; }
    void noteTransferred() { record_.transferred = true; }
    void noteConference() { record_.conference = true; }
    // The application that held the call is gone (its connection ended).
    void noteApplicationGone() {
        if (record_.endedBy.empty()) {
            record_.endedBy = "application-gone";
        }
    }
    unsigned id() const { return id_; }
    CallPhase phase() const { return phase_; }
    CallDirection direction() const { return direction_; }
    unsigned controller() const { return controller_; }
    Plci* owner() const { return owner_; }
    // Whether the call still reaches the line (a PLCI of an application has it): only then
    // does it hold one of the controller's B channels. A call the network joined to another
    // (a transfer) or parked has left the line.
    bool onLine() const { return owner_ != nullptr || !offers_.empty(); }
    const PartyNumber& remote() const { return remote_; }
    const PartyNumber& local() const { return local_; }
    unsigned cip() const { return cip_; }
    void setCip(unsigned cip) { cip_ = cip; }
    std::size_t received() const { return received_; }
    std::size_t sent() const { return sent_; }
    const std::string& digitsReceived() const { return digitsReceived_; }
    bool inband() const { return inband_; }

  private:
    void takeBChannel();
    void route();
    void startScript(Script script);
    void runScript();
    void execute(const ScriptStep& step);
    void resume();
    void answerByParty();
    void setSource(std::unique_ptr<AudioSource> source, bool blocking);
    void stopSource();
    void serviceMedia();
    bool mediaHeld() const;
    Plci* dataLine() const;
    void tick();
    std::size_t blockSize() const;
    void consume(Bytes& block, std::size_t want);
    void dtmfMarksReached();
    void info(std::uint16_t number, const std::string& element);
    void finish(unsigned cause);
    std::vector<Plci*> lines() const;

    Network& network_;
    const unsigned id_;
    const CallDirection direction_;
    const unsigned controller_;
    CallPhase phase_ = CallPhase::Calling;
    PartyNumber local_;
    PartyNumber remote_;
    unsigned cip_ = 1;
    Plci* owner_ = nullptr;
    std::vector<Plci*> offers_;
    unsigned clearCause_ = 0;
    CallerConfig caller_;     // an incoming call's caller, for a diversion
    std::string divertedTo_;  // where the call went when it left the line
    ChargeAtEnd chargeAtEnd_;
    bool inband_ = false;  // in-band information (an announcement) before the answer
    unsigned bChannel_ = 0;

    Script script_;
    std::size_t step_ = 0;
    bool waiting_ = false;
    TimerGroup timers_;
    TimerId waitTimer_ = 0;
    TimerId noAnswerTimer_ = 0;

    std::unique_ptr<AudioSource> source_;
    EchoSource* echo_ = nullptr;
    bool sourceBlocks_ = false;
    std::size_t sourceBytes_ = 0;
    std::vector<std::pair<std::size_t, char>> dtmfMarks_;  // digit ends within the source
    TimerId tickTimer_ = 0;
    bool pacing_ = false;
    std::int64_t paceStart_ = 0;
    std::uint64_t paceBlocks_ = 0;

    bool bridged_ = false;
    std::function<void(const std::uint8_t*, std::size_t)> lineTap_;

    std::size_t received_ = 0;
    std::size_t sent_ = 0;
    std::size_t dropped_ = 0;
    std::string digitsReceived_;
    std::ofstream recording_;
    std::string recordPath_;
    CallRecord record_;
};

}  // namespace isdnsim
