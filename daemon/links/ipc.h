// TIPC: the single-instance channel, a two-party message channel named after its IPC name.
//
// The first party to connect holds the name (a packet socket in the runtime folder) and
// serves; a second party connects to it and may send messages, each answered with the
// receiver's 32-bit result; a third party is refused. When the first party's process ends,
// even by a kill, the next party to connect becomes first. Waits have time-outs, so a hung
// first party can never freeze a later start.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "daemon/links/ipc_channel.h"
#include "foundation/component.h"
#include "platform/base/clock.h"
#include "platform/base/private_folder.h"
#include "platform/msg/message_loop.h"

namespace korvane {

class TIPCThread;

class TIPC : public TComponentEx {
  public:
    // (data, size, var result): a message from the other party, on the main thread.
    using TIPCDataEvent =
        std::function<void(const std::uint8_t* data, std::uint32_t size, std::int32_t& result)>;

    static constexpr Millis kDefaultTimeoutMs = 5000;

    // `loop` is the main thread's loop; it and `clock` must outlive the channel.
    TIPC(TComponent* owner, platform::MessageLoop& loop, Clock& clock = steadyClock());
    ~TIPC() override;

    std::string IPCName = "IPCTest";
    std::uint32_t DefaultDataSize = 1000;
    // How long Connect waits for the first party's welcome and Send for the answer.
    Millis TimeoutMs = kDefaultTimeoutMs;
    TIPCDataEvent OnIPCData;

    // Joins the channel (nothing when joined already); returns Connected().
    bool Connect();
    // Why the last Connect could not even try the channel (its folder cannot be used, say);
    // empty when it tried: then the channel was held by two parties or did not answer.
    const std::string& LastConnectError() const { return lastConnectError_; }
    // The system's error number of that failure (0 when the system gave none).
    int LastConnectErrno() const { return lastConnectErrno_; }
    // True when that failure was that the channel's receiving thread could not start.
    bool LastConnectStartedNoThread() const { return lastConnectNoThread_; }
    // The channel's folder, when that was what could not be used (another user's, say).
    const std::optional<platform::PrivateFolderProblem>& LastConnectFolderProblem() const {
        return lastConnectFolder_;
    }
    void Disconnect();
    bool Connected() const;
    // 1 while this party is alone, 2 with two parties; 0 when not connected.
    std::uint32_t GetUserCount() const;
    // True when this party holds the channel's name (it was first).
    bool IsFirst() const;
    // For a second party: the process of the first, as learned at the connect (kept after a
    // disconnect, so that a start that handed its command over can wait for that process);
    // 0 otherwise.
    pid_t FirstPartyProcess() const { return firstPartyProcess_; }
    // The channel's socket path.
    std::filesystem::path ChannelPath() const;

    // Fires OnIPCData when assigned.
    virtual void DoIPCData(const std::uint8_t* data, std::uint32_t size, std::int32_t& result);
    // Sends a message (cut to the channel's data area) and waits for the other party's
    // result; true when it answered. False with a single party, and after a time-out.
    virtual bool Send(const std::uint8_t* data, std::uint32_t size, std::int32_t& result);

  private:
    bool connectAsSecond(const std::filesystem::path& path);
    void startThread();
    std::int32_t receive(const std::uint8_t* data, std::uint32_t size);

    platform::MessageLoop& loop_;
    Clock& clock_;
    std::shared_ptr<TIpcChannelState> state_;
    std::shared_ptr<TIPCThread> thread_;
    bool connected_ = false;
    pid_t firstPartyProcess_ = 0;
    std::string lastConnectError_;
    int lastConnectErrno_ = 0;
    bool lastConnectNoThread_ = false;
    std::optional<platform::PrivateFolderProblem> lastConnectFolder_;
};

}  // namespace korvane
