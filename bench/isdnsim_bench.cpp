// isdnsim seen from an application through libcapi20: how many DATA_B3 messages a second
// the simulator sustains (fast mode, an echo party: DATA_B3_REQ, _CONF, _IND and _RESP each
// count), and the round trip of a LISTEN_REQ to its confirmation.

#include <benchmark/benchmark.h>
#include <capi20.h>
#include <sys/time.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tests/tools/isdnsim/sim_process.h"

namespace {

using isdnsim::test::SimProcess;

// One registered CAPI application for the object's lifetime. If the constructor throws, the
// destructor does not run, so only a registration that succeeded is released.
class Client {
  public:
    Client() {
        // Room for two logical connections, seven unacknowledged received blocks on each, and
        // blocks of up to 2048 bytes.
        if (capi20_register(2, 7, 2048, &appl_) != 0) {
            throw std::runtime_error("CAPI_REGISTER through libcapi20 failed");
        }
    }
    ~Client() { capi20_release(appl_); }

    void put(_cmsg& m) {
        m.ApplId = static_cast<_cword>(appl_);
        m.Messagenumber = number_++;
        unsigned char buffer[4096];
        capi_cmsg2message(&m, buffer);
        if (capi20_put_message(appl_, buffer) != 0) {
            throw std::runtime_error("CAPI_PUT_MESSAGE failed");
        }
    }

    // The next message, decoded into `out` (structs point into the library's buffer).
    void get(_cmsg& out) {
        // A fresh limit for each message: waitFor may last longer than 5 s in total as long as
        // other messages keep coming.
        timeval tv{5, 0};
        unsigned char* raw = nullptr;
        // The wait comes first because fetching a message does not block.
        if (capi20_waitformessage(appl_, &tv) != 0 || capi20_get_message(appl_, &raw) != 0) {
            throw std::runtime_error("no message from the simulator within 5 s");
        }
        capi_message2cmsg(&out, raw);
    }

    // Messages that do not match are dropped, so callers must wait for messages in the order in
    // which they arrive; one skipped here cannot be waited for later.
    _cmsg waitFor(unsigned char command, unsigned char subcommand) {
        _cmsg m;
        do {
            get(m);
        } while (m.Command != command || m.Subcommand != subcommand);
        return m;
    }

    unsigned appl_ = 0;
    _cword number_ = 1;
};

void BM_RequestConfirmationRoundTrip(benchmark::State& state) {
    // The simulator must be up before the client registers; being declared first, it also outlives
    // the client's release.
    SimProcess sim("[controller 1]\nmsn = 5551\n");
    Client client;
    for (auto _ : state) {
        _cmsg m;
        capi_cmsg_header(&m, 0, CAPI_LISTEN, CAPI_REQ, 0, 1);
        client.put(m);
        benchmark::DoNotOptimize(client.waitFor(CAPI_LISTEN, CAPI_CONF));
    }
}
BENCHMARK(BM_RequestConfirmationRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DataB3MessagesThroughEcho(benchmark::State& state) {
    SimProcess sim("[controller 1]\nmsn = 5551\n[party 100]\nscript = answer; echo\n");
    Client client;
    // A CAPI struct opens with its length: 4 counts the byte 0x80 and the three digits of party
    // 100.
    const unsigned char called[] = {4, 0x80, '1', '0', '0'};
    _cmsg m;
    capi_cmsg_header(&m, 0, CAPI_CONNECT, CAPI_REQ, 0, 1);
    m.CIPValue = 1;
    m.CalledPartyNumber = const_cast<unsigned char*>(called);
    m.BProtocol = CAPI_COMPOSE;
    m.B1protocol = 1;
    m.B2protocol = 1;
    m.AdditionalInfo = CAPI_DEFAULT;
    client.put(m);
    // The PLCI names the call in the requests that follow, up to the NCCI, which names the data
    // connection on it.
    const _cdword plci = client.waitFor(CAPI_CONNECT, CAPI_CONF).adr.adrPLCI;
    _cmsg active = client.waitFor(CAPI_CONNECT_ACTIVE, CAPI_IND);
    capi_cmsg_header(&m, 0, CAPI_CONNECT_ACTIVE, CAPI_RESP, 0, plci);
    m.Messagenumber = active.Messagenumber;
    client.put(m);
    // The data connection is asked for only once the call is active, and data flows only once that
    // connection is reported active too.
    capi_cmsg_header(&m, 0, CAPI_CONNECT_B3, CAPI_REQ, 0, plci);
    client.put(m);
    const _cdword ncci = client.waitFor(CAPI_CONNECT_B3, CAPI_CONF).adr.adrNCCI;
    client.waitFor(CAPI_CONNECT_B3_ACTIVE, CAPI_IND);

    unsigned char block[160] = {};
    std::int64_t messages = 0;
    unsigned unconfirmed = 0;
    const auto send = [&] {
        _cmsg data;
        capi_cmsg_header(&data, 0, CAPI_DATA_B3, CAPI_REQ, 0, ncci);
        data.Data = block;
        data.DataLength = sizeof block;
        client.put(data);
        ++unconfirmed;
        ++messages;
    };
    // Four blocks ahead keep the line busy, so the figure is throughput and not one block's round
    // trip.
    for (int i = 0; i < 4; ++i) {
        send();
    }
    for (auto _ : state) {
        // One block out and its echo back: REQ, CONF, IND, RESP.
        _cmsg in;
        bool confirmed = false;
        bool echoed = false;
        // The confirmation and the echo may come in either order and need not belong to the same
        // block.
        while (!confirmed || !echoed) {
            client.get(in);
            ++messages;
            if (in.Command == CAPI_DATA_B3 && in.Subcommand == CAPI_CONF) {
                --unconfirmed;
                confirmed = true;
            } else if (in.Command == CAPI_DATA_B3 && in.Subcommand == CAPI_IND) {
                _cmsg resp;
                capi_cmsg_header(&resp, 0, CAPI_DATA_B3, CAPI_RESP, 0, ncci);
                resp.Messagenumber = in.Messagenumber;
                // The handle tells which received block is finished with. Under CAPI, blocks left
                // unanswered fill the window of seven given at registration, and no more arrive.
                resp.DataHandle = in.DataHandle;
                client.put(resp);
                ++messages;
                echoed = true;
            }
        }
        // Replaces the block just used up, so the next pass has a confirmation and an echo to wait
        // for.
        send();
    }
    // The four opening requests count too: with one CONF and one IND read per pass, 1000 passes
    // give 4 + 4 * 1000 = 4004 messages, divided by the elapsed time.
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DataB3MessagesThroughEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
