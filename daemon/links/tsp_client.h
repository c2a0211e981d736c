// TTspClient: the program's end of the two-way link to the telephony service provider.
//
// The link is a pair of copy-data windows (the WM_COPYDATA stand-in of platform/localipc):
// the program's client window (class TspClientClass) and the provider's server window
// (class TspServerClass) exchange one 136-byte record (TSPMessage, dwData 2975). The
// provider asks the program to place or drop a call; the program reports the call's
// progress as TAPI call states. Every operation's result is a TSPERR code (1 success),
// stored as the component's error code and traced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "daemon/links/tsp_records.h"
#include "foundation/component.h"
#include "platform/localipc/copy_data.h"
#include "platform/localipc/runtime_folder.h"
#include "platform/msg/message_loop.h"

namespace korvane {

// TAPI call states that the program reports.
inline constexpr std::uint32_t LINECALLSTATE_IDLE = 1;
inline constexpr std::uint32_t LINECALLSTATE_OFFERING = 2;
inline constexpr std::uint32_t LINECALLSTATE_DIALING = 16;
inline constexpr std::uint32_t LINECALLSTATE_RINGBACK = 32;
inline constexpr std::uint32_t LINECALLSTATE_BUSY = 64;
inline constexpr std::uint32_t LINECALLSTATE_CONNECTED = 256;
inline constexpr std::uint32_t LINECALLSTATE_PROCEEDING = 512;
inline constexpr std::uint32_t LINECALLSTATE_DISCONNECTED = 16384;

// The dwParam1 that marks the provider's special make-call and drop-call requests.
inline constexpr std::uint32_t kTspSpecialRequest = 2623747;

class TTspClient : public TComponentEx {
  public:
    using TConnectChangeEvent = std::function<void(bool connected, bool callActive)>;
    using TStateChangeEvent = std::function<void(std::uint32_t state, std::int32_t& result)>;
    using TTextEvent = std::function<void(const std::string& text, std::int32_t& result)>;
    using TTspErrorEvent = std::function<void(const std::string& operation, std::int32_t code)>;

    // `loop` is the main thread's loop, on which the client window handles its records.
    TTspClient(TComponent* owner, platform::MessageLoop& loop);
    ~TTspClient() override;

    // Virtual operations, in the order of the design.
    virtual std::int32_t Connect();
    virtual std::int32_t Disconnect();
    // Creates the client window (when there is none) and connects.
    virtual std::int32_t Open();
    // Disconnects and destroys the window.
    virtual std::int32_t Close();

    std::int32_t Start() { return Open(); }
    std::int32_t Stop() { return Close(); }
    std::int32_t DropCall();
    std::int32_t SetCallState(std::uint32_t state);
    // Sends one record to the server window (for TSP_CONNECT to the window `target` instead,
    // with dwParam1 0).
    std::int32_t SendCommand(std::uint32_t function, std::uint32_t param, const std::string& text);
    // Tells the connected server window a line's call state (the line-state notice,
    // tsp_records.h); TSPERR_NOSERVER while no server is connected, else the window's answer.
    std::int32_t SendLineState(std::uint32_t line, std::int32_t callState);

    // The client window's copy-data procedure: the result goes back to the sender.
    std::int32_t OnTransmit(const std::string& sender, std::uint32_t dwData,
                            std::span<const std::uint8_t> data);

    // The client window's class while it exists, else empty.
    std::string GetWindow() const;
    // The connected server window's class, empty when not connected.
    const std::string& GetServerWindow() const { return serverWindow_; }
    bool IsConnected() const { return !serverWindow_.empty(); }
    bool CallActive() const { return callActive_; }

    std::string TspServerClass = "KorvaneTSPServer";
    std::string TspClientClass = "KorvaneTSPClient";

    TConnectChangeEvent OnConnectChange;
    TStateChangeEvent OnStateChange;
    TTextEvent OnMakeCallComplete;
    TTextEvent OnMakeCall;
    TTextEvent OnDropCall;
    // (operation name, result) for every result other than 1. It hides the base class's
    // status event, which SetErrorCode still fires.
    TTspErrorEvent OnError;
    TTextEvent OnMakeCallSpecial;
    TTextEvent OnDropCallSpecial;

  private:
    std::int32_t sendTo(const std::string& target, const TSPMessage& message);
    void enter(const std::string& operation);
    std::int32_t leave(const std::string& operation, std::int32_t result);
    void connectChanged();
    void traceData(bool received, const std::string& peer, const TSPMessage& message);

    platform::MessageLoop& loop_;
    std::unique_ptr<platform::CopyDataWindow> window_;
    std::string serverWindow_;
    bool callActive_ = false;
    // While a connect waits for its answer, the sends made to the window are served; a
    // disconnect among them means the server has left before its answer arrived.
    bool connecting_ = false;
    bool serverLeftWhileConnecting_ = false;
};

}  // namespace korvane
