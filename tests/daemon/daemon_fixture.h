// Shared pieces of the daemon tests: the daemon's private home (daemon_telephone.h), a client
// window that records what the daemon sends and posts (texts copied while the send
// lasts), and the trace's checkpoint tags.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daemon/kv20_daemon.h"
#include "foundation/trace.h"
#include "platform/msg/message_loop.h"
#include "tests/daemon/daemon_telephone.h"
#include "tests/daemon/links/link_test_support.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {

struct SeenMessage {
    std::uint32_t msg = 0;
    platform::WParam wParam = 0;
    platform::LParam lParam = 0;
    bool duringSend = false;   // handled while the daemon's call was under way
    std::string text1, text2;  // the texts of a message that carries them
    // The result record of a forwarding answer, copied while the send lasted.
    std::optional<TCapiSupplServiceRecord> forwarding;
};

// A client window that records every message.
class RecordingWindow {
  public:
    explicit RecordingWindow(platform::MessageLoop& loop)
        : target_(loop, [this](const platform::Message& m) { return handle(m); }) {}

    platform::TargetHandle handle() const { return target_.handle(); }
    std::vector<SeenMessage> seen;
    // Set around a daemon call to tell sent from posted messages.
    bool inCall = false;

    std::vector<SeenMessage> of(std::uint32_t msg) const {
        std::vector<SeenMessage> out;
        for (const auto& m : seen) {
            if (m.msg == msg) {
                out.push_back(m);
            }
        }
        return out;
    }

  private:
    platform::LResult handle(const platform::Message& m) {
        SeenMessage s{m.Msg, m.wParam, m.lParam, inCall, {}, {}, {}};
        if (DaemonMessageCarriesText(m.Msg)) {
            if (m.Msg != WM_DAEMON_HANDSETDIGITS) {
                s.text1 = reinterpret_cast<const char*>(m.wParam);
            }
            s.text2 = reinterpret_cast<const char*>(m.lParam);
        }
        if (m.Msg == WM_DAEMON_CFACTIVATERESULT || m.Msg == WM_DAEMON_CFDEACTIVATERESULT ||
            m.Msg == WM_DAEMON_CFINTERROGATERESULT) {
            s.forwarding = *reinterpret_cast<const TCapiSupplServiceRecord*>(m.lParam);
        }
        seen.push_back(s);
        return 0;
    }
    platform::MessageTarget target_;
};

// The checkpoint tags of the trace file, in order.
inline std::vector<std::string> traceLines() {
    std::vector<std::string> lines;
    std::string text =
        testing::TempFolder::read(DebugFileName().empty() ? GetDebugFileName() : DebugFileName());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// True when `wanted` appear in `lines` in this order (others may lie between).
inline bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::size_t next = 0;
    for (const auto& line : lines) {
        if (next < wanted.size() && line == wanted[next]) {
            ++next;
        }
    }
    return next == wanted.size();
}

}  // namespace korvane::test
