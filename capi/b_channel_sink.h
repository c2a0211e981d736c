// TBChannelSink: something that takes the voice a line's B channel delivers (a call
// recorder, the DTMF detector, the sound bridge, call forwarding). A layer registers its
// sink with the line (TCapiLine::AddBChannelSink); the call-control layer hands every
// received block to each sink of the line, in the order they were added, on the window
// thread. A sink is not owned by the line: whoever adds it removes it before it goes.
#pragma once

#include <cstdint>
#include <span>

namespace korvane {

class TCapiLine;

class TBChannelSink {
  public:
    virtual ~TBChannelSink() = default;
    // One block of received B3 data (A-law for a voice call).
    virtual void BChannelReceived(TCapiLine& line, std::span<const std::uint8_t> data) = 0;
};

}  // namespace korvane
