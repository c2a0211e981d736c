/*
 * Copies a CAPI message parameter by parameter and pads the compounds found on the way.
 * completeCompounds takes the layout string for the message's command and steps a Walker along it:
 * plain parameters are copied as they are, while completeCompound takes a compound apart with a
 * second Walker and writes it again with a new prefix. What follows the last compound is copied
 * unchanged. The length word is set last, since padding makes the message longer.
 */
#include "tools/isdnsim/compound_fix.h"

#include <string_view>

#include "tools/isdnsim/capi_message.h"

namespace isdnsim {
namespace {

// Parameter layouts up to the last compound, for the messages that carry compounds:
// d dword, w word, s struct, B B protocol, A additional info.
std::string_view layoutOf(std::uint8_t command, std::uint8_t subcommand) {
    // An empty layout means there is nothing to complete: the message passes through with just its
    // length word set again.
    if (subcommand == kReq) {
        switch (command) {
            case CAPI_ALERT:
                return "dA";
            case CAPI_CONNECT:
                return "dwssssBsssA";
            case CAPI_DISCONNECT:
                return "dA";
            case CAPI_INFO:
                return "dsA";
            case CAPI_SELECT_B_PROTOCOL:
                return "dB";
            default:
                return {};
        }
    }
    if (subcommand == kResp && command == CAPI_CONNECT) {
        return "dwBsssA";
    }
    return {};
}

class Walker {
  public:
    // end and pos are offsets from data, which is borrowed and must outlive the walker.
    Walker(const std::uint8_t* data, std::size_t end, std::size_t pos)
        : data_(data), end_(end), pos_(pos) {}
    std::size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= end_; }
    // Length of the struct at the current position with its prefix, or 0 when it does not fit.
    std::size_t structSize() const {
        if (pos_ >= end_) {
            return 0;
        }
        std::size_t size = 1 + data_[pos_];
        // 0xFF announces a two-byte length: FF 2C 01 stands for 300 content bytes, so the size is
        // 303. A first byte of 5 gives 6.
        if (data_[pos_] == 0xFF) {
            if (pos_ + 3 > end_) {
                return 0;
            }
            size = 3 + readLe16(data_ + pos_ + 1);
        }
        return pos_ + size <= end_ ? size : 0;
    }
    bool take(std::size_t size, Bytes& out) {
        // Size 0 is how structSize reports a struct that does not fit, so it fails here; even an
        // empty struct has size 1.
        if (size == 0 || pos_ + size > end_) {
            return false;
        }
        out.insert(out.end(), data_ + pos_, data_ + pos_ + size);
        pos_ += size;
        return true;
    }

  private:
    const std::uint8_t* data_;
    std::size_t end_;
    std::size_t pos_;
};

void putStructPrefix(Bytes& out, std::size_t length) {
    // 254 is the longest one-byte length, as 0xFF marks the long form; 255 becomes FF FF 00.
    // Content too long for the 16-bit cast also pushes the whole message over the limit checked in
    // completeCompounds.
    if (length < 255) {
        out.push_back(static_cast<std::uint8_t>(length));
    } else {
        out.push_back(0xFF);
        putLe16(out, static_cast<std::uint16_t>(length));
    }
}

// Rewrites one compound (prefix included) from the walker into out.
bool completeCompound(Walker& walker, char kind, Bytes& out, std::string& error) {
    const std::size_t size = walker.structSize();
    if (size == 0) {
        error = std::string(kind == 'B' ? "B protocol" : "additional info") +
                " runs past the message end";
        return false;
    }
    Bytes whole;
    walker.take(size, whole);
    if (whole.size() == 1) {  // empty: the default
        out.push_back(0);
        return true;
    }
    const std::size_t prefix = whole[0] == 0xFF ? 3 : 1;
    Walker members(whole.data(), whole.size(), prefix);
    Bytes content;
    // B protocol: three protocol words, three configurations and the global configuration;
    // additional info: B channel information, keypad, user-user, facility, sending complete.
    const char* name = kind == 'B' ? "B protocol" : "additional info";
    const std::size_t words = kind == 'B' ? 3 : 0;
    const std::size_t full = kind == 'B' ? 4 : 5;  // structs the library's coder expects
    if (words > 0 && !members.take(2 * words, content)) {
        error = "B protocol too short for its three protocol words";
        return false;
    }
    std::size_t count = 0;
    while (!members.atEnd()) {
        // Surplus structs are refused, not dropped. The number reported counts the protocol words
        // too: the second configuration of a B protocol is member 3 + 1 + 1 = 5.
        if (count == full || !members.take(members.structSize(), content)) {
            error = std::string(name) + " member " + std::to_string(words + count + 1) +
                    " runs past its end";
            return false;
        }
        ++count;
    }
    // Three words and three empty configurations make 9 bytes; one zero byte is added for the
    // global configuration and the new prefix says 10.
    for (; count < full; ++count) {
        content.push_back(0);
    }
    putStructPrefix(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return true;
}

}  // namespace

bool completeCompounds(const std::uint8_t* message, std::size_t length, Bytes& out,
                       std::string& error) {
    // message must not point into out, which is cleared here and holds a partial copy after a
    // failure.
    out.clear();
    if (length < 8) {
        error = "message shorter than its header";
        return false;
    }
    const std::string_view layout = layoutOf(message[4], message[5]);
    out.insert(out.end(), message, message + 8);
    Walker walker(message, length, 8);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const char item = layout[i];
        bool ok = true;
        switch (item) {
            case 'd':
                ok = walker.take(4, out);
                break;
            case 'w':
                ok = walker.take(2, out);
                break;
            case 's':
                ok = walker.take(walker.structSize(), out);
                break;
            // Any other letter lands here, and completeCompound treats all but B as additional
            // info.
            default:
                ok = completeCompound(walker, item, out, error);
                break;
        }
        if (!ok) {
            // Keeps the more exact reason from completeCompound; error has to be empty on entry
            // for this text to appear.
            if (error.empty()) {
                error = "parameter " + std::to_string(i + 1) + " runs past the message end";
            }
            return false;
        }
    }
    out.insert(out.end(), message + walker.pos(), message + length);
    if (out.size() > 0xFFFF) {
        error = "message too long";
        return false;
    }
    out[0] = static_cast<std::uint8_t>(out.size());
    out[1] = static_cast<std::uint8_t>(out.size() >> 8);
    return true;
}

}  // namespace isdnsim
