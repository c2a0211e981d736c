// The provider's server: a hidden server window on the comm thread that carries out the
// requests of the TSPI functions (KVTSPSERVERCMD with a TSPCommand), completes TAPI's
// asynchronous requests, reports call states, and talks to the program: the one-way variant
// by mailslot, the two-way variant by copy-data records with the program's client window.
//
// Every routine runs on the comm thread, under the server lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "daemon/links/tsp_records.h"
#include "platform/localipc/copy_data.h"
#include "platform/msg/message_loop.h"
#include "tsp/line_data.h"
#include "tsp/variant.h"

namespace korvane::tsp {

// The registered message that carries a TSPCommand to the server window.
inline constexpr std::uint32_t KVTSPSERVERCMD = 0xC2A0;
// Posted by the server to itself: wParam the call state, lParam the call's generation.
inline constexpr std::uint32_t WM_TSPCALLSTATE = 0x807B;
inline constexpr std::uint32_t TSP_MAGIC = kTspCopyDataMagic;
// The answer of a routine that completed TAPI's pending request.
inline constexpr std::int32_t kRequestCompleted = 1000;
// 200 + the call state answers TSP_LINEGETSTATE.
inline constexpr std::int32_t kGetStateBase = 200;

// The record a TSPI function hands to the server window.
struct TSPCommand {
    std::uint32_t Funktion = 0;
    std::uint32_t dwParam1 = 0;
    std::string szText;  // at most kMaxNumberLength characters
    TSPLineData* lpCmdLineData = nullptr;
};

// Where the links lead; tests choose their own names.
struct LinkNames {
    std::string mailslot = kTspMailslotId;
    std::string serverClass = "KorvaneTSPServer";
    std::string clientClass = "KorvaneTSPClient";
    std::filesystem::path iniFile;  // empty: "korvitsp.ini" in the settings folder
};

inline constexpr const char* kIniSection = "Korvane TAPI Interface";

class TspServer {
  public:
    TspServer(TspVariant variant, LinkNames names);
    ~TspServer();
    TspServer(const TspServer&) = delete;
    TspServer& operator=(const TspServer&) = delete;

    // Creates the server window on `loop` (the comm thread's) and connects to the program.
    std::int32_t TSPInterface_Init(platform::MessageLoop& loop);
    // Destroys the server window (ServerCleanup says goodbye to the program).
    std::int32_t TSPInterface_Done();
    std::int32_t TSPInterface_Connect();
    std::int32_t TSPInterface_Disconnect();
    std::int32_t TSPInterface_OnCommand(std::uintptr_t magic, const TSPCommand& command);
    // `echo` (two-way variant) tells the program the state first.
    std::int32_t TSPInterface_SetCallState(bool echo, DWORD state, DWORD mode);
    // A copy-data record from the program (two-way variant).
    std::int32_t TSPInterface_OnTransmit(const std::string& sender, std::uint32_t dwData,
                                         std::span<const std::uint8_t> data);
    std::int32_t TSPInterface_IntroduceIncomingCall(const std::string& number);
    // Sends one record to the connected client, or for TSP_CONNECT to `window`.
    std::int32_t TSPInterface_TransmitMessage(std::uint32_t function, const std::string& window,
                                              std::uint32_t param, const std::string& text);
    // Starts the program from the INI file's command line when no client is connected.
    std::int32_t StartTSPClientApp();
    std::int32_t CompleteAsyncRequest(TSPLineData* line, LONG result);
    // The client window when one exists, else empty.
    std::string FindClientWindow() const;

    platform::TargetHandle GetServerWindow() const { return window_ ? window_->handle() : 0; }
    const std::string& GetClientWindow() const { return client_; }
    TSPLineData* currentLine() const { return current_; }
    const TspVariant& variant() const { return variant_; }

  private:
    platform::LResult windowProcedure(const platform::Message& message);
    void ServerCleanup();
    std::int32_t onCommandOneWay(const TSPCommand& command);
    std::int32_t onCommandTwoWay(const TSPCommand& command);
    void dropCall(TSPLineData* line);
    std::filesystem::path iniFile() const;

    TspVariant variant_;
    LinkNames names_;
    std::recursive_mutex lock_;
    platform::MessageLoop* loop_ = nullptr;
    std::unique_ptr<platform::MessageTarget> window_;
    std::unique_ptr<platform::CopyDataWindow> copyDataWindow_;
    TSPLineData* current_ = nullptr;
    std::string client_;  // the connected client window (two-way), empty while none
};

}  // namespace korvane::tsp
