// The stand-in for WM_COPYDATA between hidden windows of two processes.
//
// A copy-data window is a packet socket named after its window class in the runtime folder.
// A sender connects, sends one request packet and waits for the 4-byte answer, as
// SendMessage waits for the window procedure; the window handles the request on its message
// loop's thread. Finding a window (FindWindow) asks whether a live process holds the name.
//
// Request packet (little-endian):
//   0  u32  dwData
//   4  u8   n, the length of the sender's window class
//   5  n    the sender's window class (the "window handle" of the sender, may be empty)
//   5+n     the data (cbData = the rest), at most kMaxCopyDataSize bytes
// Answer packet: i32 result.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/localipc/named_endpoint.h"
#include "platform/localipc/seqpacket.h"
#include "platform/msg/message_loop.h"

namespace korvane::platform {

inline constexpr std::size_t kMaxCopyDataSize = 65536;
inline constexpr std::size_t kMaxWindowClassLength = 100;
// How long a sender waits for the window's answer.
inline constexpr int kCopyDataTimeoutMs = 5000;

struct CopyDataRequest {
    std::string sender;  // the sender's window class
    std::uint32_t dwData = 0;
    std::vector<std::uint8_t> data;
};

// The request packet of `request`; throws ELocalIpcError when the sender's class or the
// data are too long.
std::vector<std::uint8_t> encodeCopyDataRequest(const CopyDataRequest& request);
// Reads a request packet; false (with `error`) when it is shorter than its header says.
bool decodeCopyDataRequest(std::span<const std::uint8_t> packet, CopyDataRequest& request,
                           std::string& error);

// The path of the window `windowClass` in the runtime folder.
std::filesystem::path copyDataWindowPath(const std::string& windowClass);

class CopyDataWindow {
  public:
    // The window procedure for WM_COPYDATA: its return value goes back to the sender.
    using Handler = std::function<std::int32_t(const CopyDataRequest&)>;

    // Creates the window `windowClass`; requests are handled by `handler` on `loop`'s thread.
    // Throws ELocalIpcError when another live process has a window of that class or the
    // socket cannot be made.
    CopyDataWindow(const std::string& windowClass, MessageLoop& loop, Handler handler);
    // Destroys the window: no request is handled after this returns. It may be destroyed by
    // its own handler.
    ~CopyDataWindow();
    CopyDataWindow(const CopyDataWindow&) = delete;
    CopyDataWindow& operator=(const CopyDataWindow&) = delete;

    const std::string& windowClass() const { return windowClass_; }

  private:
    struct Core;
    static void serve(const std::shared_ptr<Core>& core, std::stop_token stop);
    static void serveConnection(Core& core, UniqueFd connection, std::stop_token stop);

    std::string windowClass_;
    std::shared_ptr<Core> core_;  // shared with the thread, which may outlive this object
    std::jthread thread_;
};

// FindWindow by class: true while a live process has a window of that class.
bool findCopyDataWindow(const std::string& windowClass);

struct CopyDataResult {
    enum class Status {
        Delivered,  // `result` is the window's answer
        NoWindow,   // no window of that class exists
        Refused,    // the window belongs to another user
        TimedOut,   // the window did not answer in time
        Failed,     // the window went away before answering, or a system failure
    };
    Status status = Status::Failed;
    std::int32_t result = 0;
    std::string error;

    bool delivered() const { return status == Status::Delivered; }
};

// SendMessage(WM_COPYDATA) to the window of class `target`, with a time-out.
CopyDataResult sendCopyData(const std::string& target, const CopyDataRequest& request,
                            int timeoutMs = kCopyDataTimeoutMs);

}  // namespace korvane::platform
