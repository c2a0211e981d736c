// Our CAPI message coder against the Linux CAPI library's coder (capi_cmsg2message,
// capi_message2cmsg) on a realistic mix: B3 data in both directions dominate, with the
// call control and supplementary-service messages of a call around them. Prints the
// messages per second of each and the ratio.
#include <benchmark/benchmark.h>
#include <capiutils.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "capi/coding/capi_message.h"

namespace {

using namespace korvane;
using Bytes = std::vector<uint8_t>;

const uint8_t kCalled[] = {7, 0x81, '3', '0', '1', '2', '3', '4'};
const uint8_t kCalling[] = {9, 0x21, 0x83, '0', '8', '9', '1', '1', '1', '1'};
const uint8_t kBc[] = {3, 0x80, 0x90, 0xA3};
const uint8_t kFacility[] = {6, 0x12, 0x80, 3, 2, 5, 0};
const uint8_t kCause[] = {2, 0x80, 0x90};
const uint8_t kVoice[160] = {};

// One message of the mix, described once and filled into both coders' records.
struct MixEntry {
    uint8_t command;
    uint8_t subcommand;
    int weight;  // how many of every 100 messages
};

// Sent (encoded) and received (decoded) messages of a call with B3 data flowing: each
// 20 ms of voice is one DATA_B3_REQ/CONF pair out and one DATA_B3_IND/RESP pair in.
const MixEntry kSent[] = {{0x86, 0x80, 48}, {0x86, 0x83, 48}, {0x02, 0x80, 1},
                          {0x80, 0x80, 1},  {0x02, 0x83, 1},  {0x04, 0x80, 1}};
const MixEntry kReceived[] = {{0x86, 0x82, 48}, {0x86, 0x81, 48}, {0x02, 0x82, 1},
                              {0x08, 0x82, 1},  {0x80, 0x82, 1},  {0x04, 0x82, 1}};

void fillOurs(TCapiMessageRecord& r, uint8_t command, uint8_t subcommand) {
    CapiFillHeader(r, 1, command, subcommand, 7, 0x10101);
    r.Data = kVoice;
    r.DataLength = sizeof kVoice;
    r.DataHandle = 3;
    r.CIPValue = 1;
    r.CalledPartyNumber = kCalled;
    r.CallingPartyNumber = kCalling;
    r.BC = kBc;
    r.BProtocol = kCapiDefault;
    r.FacilitySelector = 3;
    r.FacilityRequestParameter = kFacility;
    r.FacilityIndicationParameter = kFacility;
    r.InfoNumber = 0x0008;
    r.InfoElement = kCause;
    r.Reason = 0x3490;
}

void fillLibrary(_cmsg& c, uint8_t command, uint8_t subcommand) {
    capi_cmsg_header(&c, 1, command, subcommand, 7, 0x10101);
    c.Data = const_cast<uint8_t*>(kVoice);
    c.DataLength = sizeof kVoice;
    c.DataHandle = 3;
    c.CIPValue = 1;
    c.CalledPartyNumber = const_cast<uint8_t*>(kCalled);
    c.CallingPartyNumber = const_cast<uint8_t*>(kCalling);
    c.BC = const_cast<uint8_t*>(kBc);
    c.BProtocol = CAPI_DEFAULT;
    c.FacilitySelector = 3;
    c.FacilityRequestParameter = const_cast<uint8_t*>(kFacility);
    c.FacilityIndicationParameter = const_cast<uint8_t*>(kFacility);
    c.InfoNumber = 0x0008;
    c.InfoElement = const_cast<uint8_t*>(kCause);
    c.Reason = 0x3490;
}

template <size_t N>
std::vector<MixEntry> expand(const MixEntry (&mix)[N]) {
    std::vector<MixEntry> out;
    for (const MixEntry& e : mix) {
        for (int i = 0; i < e.weight; ++i) {
            out.push_back(e);
        }
    }
    return out;
}

// The received mix in wire form, encoded once by the library.
std::vector<Bytes> receivedWireForms() {
    std::vector<Bytes> out;
    for (const MixEntry& e : expand(kReceived)) {
        _cmsg c;
        fillLibrary(c, e.command, e.subcommand);
        Bytes m(2048);
        capi_cmsg2message(&c, m.data());
        m.resize(CAPIMSG_LEN(m.data()));
        out.push_back(m);
    }
    return out;
}

void OurEncode(benchmark::State& state) {
    std::vector<TCapiMessageRecord> records;
    for (const MixEntry& e : expand(kSent)) {
        records.emplace_back();
        fillOurs(records.back(), e.command, e.subcommand);
    }
    Bytes buffer(2048);
    for (auto _ : state) {
        for (TCapiMessageRecord& r : records) {
            CapiRecordToMessage(r, buffer);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}

void LibraryEncode(benchmark::State& state) {
    std::vector<_cmsg> messages;
    for (const MixEntry& e : expand(kSent)) {
        messages.emplace_back();
        fillLibrary(messages.back(), e.command, e.subcommand);
    }
    Bytes buffer(2048);
    for (auto _ : state) {
        for (_cmsg& c : messages) {
            capi_cmsg2message(&c, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(messages.size()));
}

void OurDecode(benchmark::State& state) {
    const std::vector<Bytes> wire = receivedWireForms();
    TCapiMessageRecord r;
    for (auto _ : state) {
        for (const Bytes& m : wire) {
            CapiMessageToRecord(r, m);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}

void LibraryDecode(benchmark::State& state) {
    std::vector<Bytes> wire = receivedWireForms();
    _cmsg c;
    for (auto _ : state) {
        for (Bytes& m : wire) {
            capi_message2cmsg(&c, m.data());
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}

BENCHMARK(OurEncode);
BENCHMARK(LibraryEncode);
BENCHMARK(OurDecode);
BENCHMARK(LibraryDecode);

// Collects the messages per second of each run to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) {
                rates_[run.run_name.function_name] = it->second.value;
            }
        }
    }

    void PrintRatios() const {
        for (const char* kind : {"Encode", "Decode"}) {
            const double ours = rate(std::string("Our") + kind);
            const double theirs = rate(std::string("Library") + kind);
            if (ours > 0 && theirs > 0) {
                std::printf("%s: ours %.2f M msg/s, libcapi20 %.2f M msg/s, ratio %.2f\n", kind,
                            ours / 1e6, theirs / 1e6, ours / theirs);
            }
        }
    }

  private:
    double rate(const std::string& name) const {
        const auto it = rates_.find(name);
        return it == rates_.end() ? 0 : it->second;
    }

    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
