/*
 * Writes time-stamped lines to one stream: CAPI messages marked with their direction, events with
 * "*" and errors with "!". The methods message, event and error test for the stream before they
 * call line, which uses it unchecked. Errors also go to a second stream, even when the first is
 * absent.
 */
#include "tools/isdnsim/sim_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "tools/isdnsim/capi_message.h"

namespace isdnsim {
namespace {

std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(ms));
    return text;
}

}  // namespace

void SimLog::message(char direction, unsigned app, const std::uint8_t* message) {
    if (!logsMessages()) {
        return;
    }
    // Byte 4 is the command and byte 5 the subcommand, so this drops DATA_B3 whatever its
    // subcommand.
    if (!data_ && message[4] == CAPI_DATA_B3) {
        return;
    }
    if (message[4] == CAPI_MANUFACTURER) {
        // The library's text would read the vendor's bytes as the standard parameters.
        const std::size_t length = readLe16(message);
        std::string bytes;
        char hexByte[4];
        for (std::size_t i = 0; i < length; ++i) {
            // A space, two hex digits and the closing null fill the four bytes exactly.
            std::snprintf(hexByte, sizeof hexByte, " %02X", message[i]);
            bytes += hexByte;
        }
        line(std::string(1, direction) + " app " + std::to_string(app) + " " +
             messageName(message[4], message[5]) + ":" + bytes);
        return;
    }
    line(std::string(1, direction) + " app " + std::to_string(app) + " " +
         describeMessage(message));
}

void SimLog::event(const std::string& text) {
    if (out_ != nullptr) {
        line("* " + text);
    }
}

void SimLog::error(const std::string& text) {
    if (out_ != nullptr) {
        line("! " + text);
    }
    if (errors_ != nullptr) {
        *errors_ << "isdnsim: " << text << '\n' << std::flush;
    }
}

void SimLog::line(const std::string& text) {
    // The hook runs first so that it can prepare the stream. It must not log through this object,
    // or line would call it again without end.
    if (beforeLine_) {
        beforeLine_();
    }
    *out_ << timestamp() << ' ' << text << '\n' << std::flush;
}

}  // namespace isdnsim
