// TSPLineData: the record of the one open line. Its address is both the driver's line handle
// and, once a call exists, the driver's call handle: the line and its single call share it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tsp/tapi.h"

namespace korvane::tsp {

inline constexpr std::size_t kNumberSize = 128;  // szNumber with its terminating zero

struct TSPLineData {
    HTAPILINE htLine = nullptr;
    LINEEVENT lpfnEventProc = nullptr;
    ASYNC_COMPLETION lpfnCompletionProc = nullptr;
    DWORD dwPendingRequestID = 0;  // 0 = none
    DWORD dwDeviceID = 0;
    std::array<char, kNumberSize> szNumber{};  // Windows-1252, zero-terminated
    HTAPICALL htCall = nullptr;                // nullptr = the line has no call
    HDRVCALL hdCall = nullptr;
    DWORD dwOrigin = 0;
    DWORD dwCallState = 0;  // IDLE is stored as 0
    DWORD dwCallStateMode = 0;
    DWORD dwMediaMode = 0;
    DWORD bDropping = 0;
    DWORD dwLineStates = 0;
    DWORD dwAddressStates = 0;
    // Counts the calls of the line, so that a state posted for one call is dropped when it
    // arrives after that call has given way to the next.
    std::uint32_t callGeneration = 0;
    // The call has gone idle: a later close of the call sends no second drop.
    bool idleReported = false;

    std::string number() const { return szNumber.data(); }
    // Stores `text` (at most 127 characters, which the caller has checked).
    void setNumber(const std::string& text);
    HDRVLINE lineHandle() { return reinterpret_cast<HDRVLINE>(this); }
    HDRVCALL callHandle() { return reinterpret_cast<HDRVCALL>(this); }
    static TSPLineData* fromLine(HDRVLINE handle) { return reinterpret_cast<TSPLineData*>(handle); }
    static TSPLineData* fromCall(HDRVCALL handle) { return reinterpret_cast<TSPLineData*>(handle); }
};

}  // namespace korvane::tsp
