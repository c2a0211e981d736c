// Our CAPI message coder against the Linux CAPI library's coder (capi_cmsg2message,
// capi_message2cmsg) on the message mix of a connected call: B3 data in both directions
// dominate, with the call control and supplementary-service messages of a call around them.
//
// The two coders run interleaved: each round codes the mix a number of times with one coder,
// then with the other (the order alternating from round to round), so that both see the same
// machine load and clock. The "ratio" counter is the median over the rounds of the library's
// time divided by ours (above 1: ours is faster). Each message of the mix is also compared
// on its own.
#include <benchmark/benchmark.h>
#include <capiutils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "capi/coding/capi_message.h"
#include "foundation/trace_switch.h"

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
const MixEntry kSent[] = {{kCommandDataB3, kCapiReq, 48},  {kCommandDataB3, kCapiResp, 48},
                          {kCommandConnect, kCapiReq, 1},  {kCommandFacility, kCapiReq, 1},
                          {kCommandConnect, kCapiResp, 1}, {kCommandDisconnect, kCapiReq, 1}};
// The call-control messages of a call alone, without B3 data: the coder's work on the
// messages that carry structures.
const MixEntry kSentControl[] = {{kCommandConnect, kCapiReq, 1},  {kCommandFacility, kCapiReq, 1},
                                 {kCommandConnect, kCapiResp, 1}, {kCommandDisconnect, kCapiReq, 1},
                                 {kCommandAlert, kCapiReq, 1},    {kCommandInfo, kCapiReq, 1}};
const MixEntry kReceived[] = {{kCommandDataB3, kCapiInd, 48},  {kCommandDataB3, kCapiConf, 48},
                              {kCommandConnect, kCapiInd, 1},  {kCommandInfo, kCapiInd, 1},
                              {kCommandFacility, kCapiInd, 1}, {kCommandDisconnect, kCapiInd, 1}};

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
    std::memset(&c, 0, sizeof c);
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

std::vector<MixEntry> expand(std::span<const MixEntry> mix) {
    std::vector<MixEntry> out;
    for (const MixEntry& e : mix) {
        for (int i = 0; i < e.weight; ++i) {
            out.push_back(e);
        }
    }
    return out;
}

// The messages to encode, in both coders' records.
struct EncodeWork {
    explicit EncodeWork(const std::vector<MixEntry>& mix) {
        for (const MixEntry& e : mix) {
            ours.emplace_back();
            fillOurs(ours.back(), e.command, e.subcommand);
            theirs.emplace_back();
            fillLibrary(theirs.back(), e.command, e.subcommand);
        }
    }

    void Ours() {
        for (TCapiMessageRecord& r : ours) {
            CapiRecordToMessage(r, buffer);
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
    }
    void Theirs() {
        for (_cmsg& c : theirs) {
            capi_cmsg2message(&c, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
    }
    size_t Size() const { return ours.size(); }

    std::vector<TCapiMessageRecord> ours;
    std::vector<_cmsg> theirs;
    Bytes buffer = Bytes(2048);
};

// The messages to decode in wire form, encoded once by the library.
struct DecodeWork {
    explicit DecodeWork(const std::vector<MixEntry>& mix) {
        for (const MixEntry& e : mix) {
            _cmsg c;
            fillLibrary(c, e.command, e.subcommand);
            Bytes m(2048);
            capi_cmsg2message(&c, m.data());
            m.resize(CAPIMSG_LEN(m.data()));
            wire.push_back(m);
        }
    }

    void Ours() {
        for (const Bytes& m : wire) {
            CapiMessageToRecord(ours, m);
            benchmark::DoNotOptimize(ours);
        }
    }
    void Theirs() {
        for (Bytes& m : wire) {
            capi_message2cmsg(&theirs, m.data());
            benchmark::DoNotOptimize(theirs);
        }
    }
    size_t Size() const { return wire.size(); }

    std::vector<Bytes> wire;
    TCapiMessageRecord ours;
    _cmsg theirs;
};

// Each side of a round codes about this many messages, long enough (tens of microseconds)
// for the clock and short enough for the two sides to share the machine's state.
constexpr size_t kMessagesPerSide = 20000;

template <typename Work>
double timed(Work& work, void (Work::*side)(), size_t passes) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < passes; ++i) {
        (work.*side)();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template <typename Work>
void Interleaved(benchmark::State& state, std::vector<MixEntry> mix) {
    Work work(mix);
    const size_t passes = std::max<size_t>(1, kMessagesPerSide / work.Size());
    const double messages = static_cast<double>(passes * work.Size());
    std::vector<double> ratios;
    std::vector<double> oursRates;
    std::vector<double> theirsRates;
    bool oursFirst = true;
    for (auto _ : state) {
        double ours = 0;
        double theirs = 0;
        if (oursFirst) {
            ours = timed(work, &Work::Ours, passes);
            theirs = timed(work, &Work::Theirs, passes);
        } else {
            theirs = timed(work, &Work::Theirs, passes);
            ours = timed(work, &Work::Ours, passes);
        }
        oursFirst = !oursFirst;
        ratios.push_back(theirs / ours);
        oursRates.push_back(messages / ours);
        theirsRates.push_back(messages / theirs);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["ours_msg_per_s"] = median(oursRates);
    state.counters["libcapi20_msg_per_s"] = median(theirsRates);
}

std::string messageName(const MixEntry& e) {
    return std::string(CapiMessageName(CapiCommandIndex(e.command, e.subcommand)));
}

void Register() {
    // The mixes are what the goal is judged on: repeated, each repetition reported.
    benchmark::RegisterBenchmark("Encode/call_mix", Interleaved<EncodeWork>, expand(kSent))
        ->Repetitions(5)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Encode/call_control", Interleaved<EncodeWork>,
                                 expand(kSentControl))
        ->Repetitions(5)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Decode/call_mix", Interleaved<DecodeWork>, expand(kReceived))
        ->Repetitions(5)
        ->Unit(benchmark::kMicrosecond);
    std::vector<MixEntry> sentAlone(std::begin(kSent), std::end(kSent));
    for (const MixEntry& e : kSentControl) {
        if (std::none_of(sentAlone.begin(), sentAlone.end(), [&e](const MixEntry& known) {
                return known.command == e.command && known.subcommand == e.subcommand;
            })) {
            sentAlone.push_back(e);
        }
    }
    for (const MixEntry& e : sentAlone) {
        benchmark::RegisterBenchmark(("Encode/" + messageName(e)).c_str(), Interleaved<EncodeWork>,
                                     std::vector<MixEntry>{{e}})
            ->Unit(benchmark::kMicrosecond);
    }
    for (const MixEntry& e : kReceived) {
        benchmark::RegisterBenchmark(("Decode/" + messageName(e)).c_str(), Interleaved<DecodeWork>,
                                     std::vector<MixEntry>{{e}})
            ->Unit(benchmark::kMicrosecond);
    }
}

// Prints the median of the repetitions of each mix at the end, in one line each.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                (run.run_name.function_name.ends_with("call_mix") ||
                 run.run_name.function_name.ends_with("call_control"))) {
                lines_.push_back(run.run_name.function_name + ": ours " +
                                 rate(run, "ours_msg_per_s") + ", libcapi20 " +
                                 rate(run, "libcapi20_msg_per_s") + ", ratio " +
                                 number(run.counters.at("ratio").value));
            }
        }
    }

    void PrintRatios() const {
        for (const std::string& line : lines_) {
            std::printf("%s\n", line.c_str());
        }
    }

  private:
    static std::string number(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value);
        return text;
    }
    static std::string rate(const Run& run, const char* counter) {
        return number(run.counters.at(counter).value / 1e6) + " M msg/s";
    }

    std::vector<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
    korvane::StartDebugFromArguments(argc, argv);
    benchmark::Initialize(&argc, argv);
    Register();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
