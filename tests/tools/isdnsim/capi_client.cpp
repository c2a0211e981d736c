/*
 * Runs a CAPI application on libcapi20: put stamps and encodes a request or response, and next
 * waits for a message and copies its bytes into a Message, which is decoded on demand. expect
 * repeats next until the wanted message comes, passing INFO, DATA_B3 and FACILITY indications on
 * the way to answerRoutine, which answers them through respond and put. The constructor's
 * registration supplies the application id that these calls use. The struct pointers of a decoded
 * _cmsg lead into the Message's raw bytes, so the Message must outlive it.
 */
#include "tests/tools/isdnsim/capi_client.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <cstring>

namespace isdnsim::test {

// A message that did not come (an expect that failed) decodes as an empty one, so that the
// test goes on to report what else is wrong.
_cmsg Message::decoded() const {
    _cmsg c{};
    // Twelve bytes are the CAPI header: length, application id, command, subcommand, message
    // number and a four-byte address. With fewer, the zeroed structure is returned and its struct
    // pointers are null.
    if (raw.size() >= 12) {
        capi_message2cmsg(&c, const_cast<std::uint8_t*>(raw.data()));
    }
    return c;
}

std::uint32_t Message::address() const {
    if (raw.size() < 12) {
        return 0;
    }
    // The address is little-endian: bytes 01 01 01 00 give 0x10101.
    return static_cast<std::uint32_t>(raw[8] | (raw[9] << 8) | (raw[10] << 16) | (raw[11] << 24));
}

std::string Message::name() const {
    const char* n = capi_cmd2str(command(), subcommand());
    return n ? n : "?";
}

std::string Message::structOf(_cstruct _cmsg::*field) const {
    const _cmsg c = decoded();
    const _cstruct s = c.*field;
    // A null pointer and a zero length byte both yield an empty string, so callers cannot tell an
    // absent struct from an empty one.
    if (s == nullptr || s[0] == 0) {
        return {};
    }
    // A first byte of 0xFF marks the long form, with the length in the next two bytes, low byte
    // first: FF 2C 01 announces 300 bytes starting at the fourth.
    if (s[0] == 0xFF) {
        return std::string(reinterpret_cast<const char*>(s + 3), s[1] | (s[2] << 8));
    }
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

Bytes capiStruct(const std::string& contents) {
    Bytes s;
    s.push_back(static_cast<std::uint8_t>(contents.size()));
    s.insert(s.end(), contents.begin(), contents.end());
    return s;
}

std::string toString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

CapiApp::CapiApp(unsigned maxConnections, unsigned maxBlocks, unsigned maxSize) {
    registerInfo_ = capi20_register(maxConnections, maxBlocks, maxSize, &appl_);
}

CapiApp::~CapiApp() {
    // A result of 0 means the registration succeeded; otherwise there is no application id to
    // release.
    if (registerInfo_ == 0) {
        capi20_release(appl_);
    }
}

unsigned CapiApp::put(_cmsg& message) {
    message.ApplId = static_cast<_cword>(appl_);
    // Only requests take a fresh number. A response must keep the number of the indication it
    // answers, which respond has already put in the header.
    if (message.Subcommand == CAPI_REQ) {
        message.Messagenumber = number_++;
    }
    unsigned char buffer[4096];
    capi_cmsg2message(&message, buffer);
    return capi20_put_message(appl_, buffer);
}

std::optional<Message> CapiApp::next(int timeoutMs) {
    // The deadline is fixed once, so wakeups that bring no message do not lengthen the wait. A
    // timeout of 0 returns nothing without asking the library.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return std::nullopt;
        }
        timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
        if (capi20_waitformessage(appl_, &tv) != 0) {
            continue;
        }
        unsigned char* raw = nullptr;
        if (capi20_get_message(appl_, &raw) != 0 || raw == nullptr) {
            continue;
        }
        Message m;
        const std::size_t length = raw[0] | (raw[1] << 8);
        // The first two bytes give the message's length. Copying that many makes the Message
        // independent of the library's buffer.
        m.raw.assign(raw, raw + length);
        if (raw[4] == CAPI_DATA_B3 && raw[5] == CAPI_IND) {
            const _cmsg c = m.decoded();
            const auto* data = reinterpret_cast<const std::uint8_t*>(c.Data);
            m.data.assign(data, data + c.DataLength);
        }
        return m;
    }
}

void CapiApp::respond(const Message& indication, std::uint16_t reject) {
    const _cmsg ind = indication.decoded();
    _cmsg resp;
    // The response repeats the indication's command, number and address. adrController shares its
    // storage with the PLCI and NCCI, so it serves for any of them.
    capi_cmsg_header(&resp, appl_, ind.Command, CAPI_RESP, ind.Messagenumber,
                     ind.adr.adrController);
    resp.AdditionalInfo = CAPI_DEFAULT;
    resp.BProtocol = CAPI_DEFAULT;
    resp.Reject = reject;
    if (ind.Command == CAPI_DATA_B3) {
        resp.DataHandle = ind.DataHandle;
    }
    if (ind.Command == CAPI_FACILITY) {
        resp.FacilitySelector = ind.FacilitySelector;
    }
    if (ind.Command == CAPI_CONNECT) {
        // CAPI_COMPOSE makes the coder build the B protocol from the members below, where
        // CAPI_DEFAULT would send an empty struct.
        resp.BProtocol = CAPI_COMPOSE;
        resp.B1protocol = 1;
        resp.B2protocol = 1;
        resp.B3protocol = 0;
    }
    put(resp);
}

void CapiApp::answerRoutine(const Message& m) {
    if (m.command() == CAPI_DATA_B3 && m.subcommand() == CAPI_IND) {
        receivedData.insert(receivedData.end(), m.data.begin(), m.data.end());
    }
    if (m.command() == CAPI_FACILITY && m.subcommand() == CAPI_IND) {
        receivedDtmf.push_back(m.structOf(&_cmsg::FacilityIndicationParameter));
    }
    // These three commands must stay in step with the routine test in expect: one accepted there
    // but not answered here would be left without a response.
    if (m.subcommand() == CAPI_IND &&
        (m.command() == CAPI_INFO || m.command() == CAPI_DATA_B3 || m.command() == CAPI_FACILITY)) {
        respond(m);
    }
}

Message CapiApp::expect(std::uint8_t command, std::uint8_t subcommand, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        auto m = next(static_cast<int>(std::max<std::int64_t>(left, 0)));
        if (!m) {
            ADD_FAILURE() << "no " << capi_cmd2str(command, subcommand) << " within " << timeoutMs
                          << " ms";
            return Message{};
        }
        // The match comes before the routine handling, so an awaited INFO, DATA_B3 or FACILITY
        // indication is returned unanswered and unrecorded, and the caller must respond to it.
        if (m->command() == command && m->subcommand() == subcommand) {
            return *m;
        }
        seen.push_back(*m);
        const bool routine = m->subcommand() == CAPI_IND &&
                             (m->command() == CAPI_INFO || m->command() == CAPI_DATA_B3 ||
                              m->command() == CAPI_FACILITY);
        if (!routine) {
            ADD_FAILURE() << "expected " << capi_cmd2str(command, subcommand) << ", got "
                          << m->name();
            // An unexpected message ends the wait at once and goes back unanswered, so the test
            // can still inspect it.
            return *m;
        }
        answerRoutine(*m);
    }
}

_cmsg CapiApp::listenReq(unsigned controller, std::uint32_t cipMask, std::uint32_t infoMask) {
    _cmsg m;
    capi_cmsg_header(&m, appl_, CAPI_LISTEN, CAPI_REQ, 0, controller);
    m.CIPmask = cipMask;
    m.InfoMask = infoMask;
    return m;
}

_cmsg CapiApp::connectReq(unsigned controller, const std::string& called,
                          const std::string& calling) {
    // The returned _cmsg only points at these buffers. The next connectReq on the same thread
    // overwrites them, so put each request before building another.
    static thread_local Bytes calledStruct;
    static thread_local Bytes callingStruct;
    calledStruct = capiStruct("\x80" + called);
    // The explicit length of 2 keeps the leading zero byte, which would otherwise end the C
    // string.
    callingStruct = capiStruct(std::string("\x00\x80", 2) + calling);
    _cmsg m;
    capi_cmsg_header(&m, appl_, CAPI_CONNECT, CAPI_REQ, 0, controller);
    m.CIPValue = 1;
    m.CalledPartyNumber = calledStruct.data();
    m.CallingPartyNumber = callingStruct.data();
    m.BProtocol = CAPI_COMPOSE;
    m.B1protocol = 1;
    m.B2protocol = 1;
    m.B3protocol = 0;
    m.AdditionalInfo = CAPI_DEFAULT;
    return m;
}

}  // namespace isdnsim::test
