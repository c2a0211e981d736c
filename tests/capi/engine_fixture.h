// Shared pieces of the engine tests: the stand-in CAPI library, raw message builders, a
// dispatcher that records what reached its handlers, and bounded condition waits.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capi/basic.h"
#include "capi/capi_instance.h"
#include "capi/dispatch.h"
#include "platform/msg/message_loop.h"

namespace korvane::test {

// The stand-in library of one variant ("full", "no_version", "no_profile"), made the
// engine's CAPI library for this test process.
class FakeCapi {
  public:
    explicit FakeCapi(const std::string& variant = "full", unsigned controllers = 1) {
        path_ = std::string(KORVANE_FAKE_CAPI_DIR) + "/fake_capi_" + variant + ".so";
        ::setenv("KORVANE_CAPI_LIBRARY", path_.c_str(), 1);
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            throw std::runtime_error("cannot load " + path_);
        }
        reset = symbol<void (*)(unsigned)>("fakecapi_reset");
        setResults = symbol<void (*)(unsigned, unsigned, unsigned)>("fakecapi_set_results");
        pushRaw = symbol<void (*)(const unsigned char*, unsigned)>("fakecapi_push");
        pending = symbol<unsigned (*)()>("fakecapi_pending");
        sentCount = symbol<unsigned (*)()>("fakecapi_sent_count");
        sentRaw = symbol<unsigned (*)(unsigned, unsigned char*, unsigned)>("fakecapi_sent");
        calls = symbol<unsigned (*)(int)>("fakecapi_calls");
        fail = symbol<void (*)(unsigned, unsigned)>("fakecapi_fail");
        autoConfirm = symbol<void (*)(unsigned)>("fakecapi_auto_confirm");
        holdGet = symbol<void (*)(unsigned)>("fakecapi_hold_get");
        getHolding = symbol<unsigned (*)()>("fakecapi_get_holding");
        overlaps = symbol<unsigned (*)()>("fakecapi_overlaps");
        staleResponses = symbol<unsigned (*)()>("fakecapi_stale_responses");
        pushDataRaw =
            symbol<void (*)(const unsigned char*, unsigned, const unsigned char*, unsigned)>(
                "fakecapi_push_data");
        reset(controllers);
    }
    ~FakeCapi() {
        dlclose(handle_);
        ::unsetenv("KORVANE_CAPI_LIBRARY");
    }
    FakeCapi(const FakeCapi&) = delete;
    FakeCapi& operator=(const FakeCapi&) = delete;

    void push(const std::vector<std::uint8_t>& message) {
        pushRaw(message.data(), static_cast<unsigned>(message.size()));
    }
    // A DATA_B3_IND whose data waits in one of the library's receive buffers.
    void pushData(const std::vector<std::uint8_t>& message, const std::string& data) {
        pushDataRaw(message.data(), static_cast<unsigned>(message.size()),
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<unsigned>(data.size()));
    }
    std::vector<std::uint8_t> sent(unsigned index) {
        std::vector<std::uint8_t> buffer(4096);
        buffer.resize(sentRaw(index, buffer.data(), static_cast<unsigned>(buffer.size())));
        return buffer;
    }
    const std::string& path() const { return path_; }

    void (*reset)(unsigned) = nullptr;
    void (*setResults)(unsigned, unsigned, unsigned) = nullptr;
    void (*pushRaw)(const unsigned char*, unsigned) = nullptr;
    unsigned (*pending)() = nullptr;
    unsigned (*sentCount)() = nullptr;
    unsigned (*sentRaw)(unsigned, unsigned char*, unsigned) = nullptr;
    // 0 register, 1 release, 2 get, 3 wait.
    unsigned (*calls)(int) = nullptr;
    // Waits (first) or gets (second) fail at once with the given info; 0 ends it.
    void (*fail)(unsigned, unsigned) = nullptr;
    // Every request put is confirmed at once with info 0.
    void (*autoConfirm)(unsigned) = nullptr;
    // A get that hands out a message stays inside the library up to this many ms, until
    // another library call begins.
    void (*holdGet)(unsigned) = nullptr;
    unsigned (*getHolding)() = nullptr;
    // Library calls (other than the wait) that began while another one was running.
    unsigned (*overlaps)() = nullptr;
    // DATA_B3_RESPs for a receive buffer the library no longer had handed out.
    unsigned (*staleResponses)() = nullptr;
    void (*pushDataRaw)(const unsigned char*, unsigned, const unsigned char*, unsigned) = nullptr;

  private:
    template <typename F>
    F symbol(const char* name) {
        auto* address = dlsym(handle_, name);
        if (address == nullptr) {
            throw std::runtime_error(std::string("fake library lacks ") + name);
        }
        return reinterpret_cast<F>(address);
    }
    std::string path_;
    void* handle_ = nullptr;
};

// A message in wire form, filled by `fill` after the header.
inline std::vector<std::uint8_t> rawMessage(
    std::uint8_t command, std::uint8_t subcommand, std::uint16_t number, std::uint32_t address,
    const std::function<void(TCapiMessageRecord&)>& fill = {}) {
    TCapiMessageRecord record;
    CapiFillHeader(record, 7, command, subcommand, number, address);
    if (fill) {
        fill(record);
    }
    std::vector<std::uint8_t> buffer(2048);
    if (CapiRecordToMessage(record, buffer) != CapiCodingStatus::Ok) {
        throw std::runtime_error("cannot encode test message");
    }
    buffer.resize(record.Length);
    return buffer;
}

// The record refers into `message`, which must outlive it.
inline TCapiMessageRecord decoded(const std::vector<std::uint8_t>& message) {
    TCapiMessageRecord record;
    CapiMessageToRecord(record, message);
    return record;
}
TCapiMessageRecord decoded(std::vector<std::uint8_t>&&) = delete;

// Waits (bounded) until `ready` holds; the bound only keeps a broken test from hanging.
// Bytes that look like noise, the same for the same seed (audio a test sends and compares).
inline std::string bytePattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 16);
    }
    return bytes;
}

// Gives a line the numbers of an outgoing call from the simulator's MSN 5551.
inline void setCallNumbers(TCapiLine& line, const std::string& called) {
    line.CalledNumber.Digits = called;
    line.CalledNumber.NumberingPlan = 1;
    line.CallingNumber.Digits = "5551";
    line.CallingNumber.NumberingPlan = 1;
}

inline bool eventually(const std::function<bool()>& ready, int boundMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the message loop until `ready` holds (bounded like `eventually`).
inline bool pumpLoopUntil(platform::MessageLoop& loop, const std::function<bool()>& ready,
                          int boundMs = 10000) {
    return eventually(
        [&] {
            loop.waitAndProcess(10);
            return ready();
        },
        boundMs);
}

// A layer whose requests can be refused by the library, or answered at once: `afterPut` runs
// right after a request has gone out, before the operation that put it goes on, which is
// what the window thread may handle while another thread is still in that operation.
template <class Layer>
class QuickAnswers : public Layer {
  public:
    using Layer::Layer;
    std::function<void(const TCapiMessageRecord&)> afterPut;
    std::uint16_t refusePuts = 0;  // the info a refusing library gives back; 0: none
    std::uint16_t PutRecord(TCapiMessageRecord& record) override {
        if (refusePuts != 0) {
            return refusePuts;
        }
        const std::uint16_t info = Layer::PutRecord(record);
        if (afterPut) {
            auto hook = std::exchange(afterPut, nullptr);  // the answers put requests too
            hook(record);
        }
        return info;
    }
    // Handles a message as the window thread would on its arrival.
    void arrive(const std::vector<std::uint8_t>& message) {
        TCapiMessageRecord record = decoded(message);
        this->HandleMessage(record);
    }
};

// A dispatcher that notes each handler call as "<HANDLER> line <n> #<message number>".
class RecordingDispatchLayer : public TCapiDispatch {
  public:
    using TCapiDispatch::TCapiDispatch;

    std::vector<std::string> events;
    std::vector<std::string> trace;
    bool answerIndications = false;

    void HandleConnectInd(TCapiLine& l, TCapiMessageRecord& r) override {
        note("CONNECT_IND", l, r);
    }
    void HandleConnectConf(TCapiLine& l, TCapiMessageRecord& r) override {
        note("CONNECT_CONF", l, r);
    }
    void HandleInfoInd(TCapiLine& l, TCapiMessageRecord& r) override { note("INFO_IND", l, r); }
    void HandleDataB3Ind(TCapiLine& l, TCapiMessageRecord& r) override {
        note("DATA_B3_IND", l, r);
    }
    void HandleListenConf(TCapiLine& l, TCapiMessageRecord& r) override {
        note("LISTEN_CONF", l, r);
    }
    void HandleDisconnectInd(TCapiLine& l, TCapiMessageRecord& r) override {
        note("DISCONNECT_IND", l, r);
    }
    void BeforeDispatch(TCapiMessageRecord& r) override {
        events.push_back("no line #" + std::to_string(r.Messagenumber));
    }
    void RequestTimeout(std::uint32_t kind, std::uint16_t number, std::uint32_t line) override {
        events.push_back("timeout kind " + std::to_string(kind) + " #" + std::to_string(number) +
                         " line " + std::to_string(line));
    }
    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override {
        trace.push_back(text);
        TCapiDispatch::DoTrace(text);
    }

  private:
    void note(const char* what, TCapiLine& line, TCapiMessageRecord& r) {
        events.push_back(std::string(what) + " line " + std::to_string(line.LineNumber) + " #" +
                         std::to_string(r.Messagenumber));
        if (answerIndications && r.Subcommand == kCapiInd) {
            r.Answered = 1;
        }
    }
};

using RecordingDispatch = TCapiInstance<RecordingDispatchLayer>;

// A telephone whose first INFO_IND makes a request that waits for its confirmation, after a
// later message has arrived; it notes what it handled and what it traced.
class NestingPhone : public TCapiBasic {
  public:
    explicit NestingPhone(FakeCapi& fake) : fake_(fake) {}
    std::vector<std::string> events;
    std::vector<std::string> trace;

    void HandleInfoInd(TCapiLine& line, TCapiMessageRecord& r) override {
        events.push_back("INFO_IND #" + std::to_string(r.Messagenumber));
        TCapiBasic::HandleInfoInd(line, r);
        if (r.Messagenumber == 1) {
            fake_.push(rawMessage(kCommandInfo, kCapiInd, 3, 1));
            Listen();  // waits for LISTEN_CONF, which comes after #3
        }
    }
    void HandleListenConf(TCapiLine&, TCapiMessageRecord&) override {
        events.push_back("LISTEN_CONF");
    }
    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override { trace.push_back(text); }

  private:
    FakeCapi& fake_;
};

}  // namespace korvane::test
