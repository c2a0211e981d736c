/*
 * Runs one CAPI application: loads the library, registers, sends messages and brings received ones
 * to the window thread. Register loads the library, then starts the receive path and a timer;
 * Release takes them down again. A builder fills a record, which PutRecord encodes into the shared
 * buffer and puts to the library. On the way in, fetchMessage copies a message into queue_,
 * HandleQueuedMessages moves the queue to batch_, and handleQueuedMessage decodes, dispatches and
 * answers what no handler answered. libraryMutex_ guards the send buffer and the library's message
 * calls, queueMutex_ the queue and its counters, waiterMutex_ the waiters.
 */
#include "capi/core.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <stdexcept>
#include <system_error>

#include "capi/coding/capi_trace_text.h"
#include "capi/info_texts.h"
#include "capi/loop_timer.h"
#include "capi/receive_threads.h"
#include "capi/shared_lock/capi_config_file.h"
#include "foundation/text.h"
#include "platform/base/inherited_descriptors.h"
#include "platform/msg/message_loop.h"
#include "platform/net/tcp_reach.h"

namespace korvane {

namespace {

// GetErrorText adds a status code to this base to find the text, so the status values it looks up
// and the numbering of the text resources must stay in step.
constexpr std::uint32_t kStatusTextBase = 50100;
// fetchMessage also reports this value itself when the library returns info 0 but hands out no
// message.
constexpr std::uint16_t kCapiQueueEmpty = 0x1104;

// Reads a word stored low byte first: 0x34 0x12 gives 0x1234. There is no bounds check, so offset
// + 1 must lie inside the span; the callers here test the message length beforehand.
std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void storeAdditionalInfo(TCapiMessageRecord& r, const CapiAdditionalInfo& info) {
    r.BChannelinformation = info.BChannelinformation;
    r.Keypadfacility = info.Keypadfacility;
    r.Useruserdata = info.Useruserdata;
    r.Facilitydataarray = info.Facilitydataarray;
}

void storeBProtocol(TCapiMessageRecord& r, const CapiBProtocol& p) {
    r.B1protocol = p.B1protocol;
    r.B2protocol = p.B2protocol;
    r.B3protocol = p.B3protocol;
    r.B1configuration = p.B1configuration;
    r.B2configuration = p.B2configuration;
    r.B3configuration = p.B3configuration;
}

// The frame of every request and response builder: header, the builder's own parameters,
// put through the record slot.
template <typename Fill>
std::uint16_t build(TCapiCore& core, TCapiMessageRecord& r, CapiCommand command,
                    CapiSubcommand subcommand, std::uint16_t number, std::uint32_t address,
                    Fill&& fill) {
    // The header goes in before the builder's own parameters, and both must be in place when
    // PutRecord encodes. The result is PutRecord's: 0 when the library took the message, but also
    // when PutRecord held it back.
    core.FillHeader(r, core.ApplID(), command, subcommand, number, address);
    fill();
    return core.PutRecord(r);
}

std::uint16_t build(TCapiCore& core, TCapiMessageRecord& r, CapiCommand command,
                    CapiSubcommand subcommand, std::uint16_t number, std::uint32_t address) {
    return build(core, r, command, subcommand, number, address, [] {});
}

std::string timeStamp() {
    const DateTimeParts now = DecodeDateTime(NowDateTime());
    char text[32];
    // With a four-digit year the text takes 19 characters and the closing zero; snprintf would cut
    // a longer one at the buffer's end.
    std::snprintf(text, sizeof text, "%.2d.%.2d.%.4d %.2d:%.2d:%.2d", now.Day, now.Month, now.Year,
                  now.Hour, now.Minute, now.Second);
    return text;
}

}  // namespace

TCapiCore::TCapiCore(TComponent* owner, Clock& clock) : TComponentEx(owner), clock_(clock) {}

TCapiCore::~TCapiCore() {
    // TCapiInstance has released the application already; this only unloads what a
    // failed construction may have left.
    Destroying();
    ReleaseSubsystem();
}

void TCapiCore::DebugTrace(const std::string&) {}

bool TCapiCore::TraceWanted() const {
    return static_cast<bool>(OnTrace);
}

// Taking a char pointer means that no std::string is built for the steps of the receive path while
// debug tracing is off.
void TCapiCore::stepTrace(const char* text) {
    if (DebugTraceWanted()) {
        DebugTrace(text);
    }
}

// --- library and registration -------------------------------------------------------------

bool TCapiCore::LoadCapiDll() {
    SetErrorCode(kCapiStatusOk);
    // A library already loaded counts as success, so Register can call this on every attempt. The
    // profile is not read again on this path.
    if (loaded_) {
        return true;
    }
    const std::string file = capiLibraryFileName();
    Trace("Loading " + file + "...");
    if (!binding_.LoadCapiFunctions(file)) {
        SetErrorCode(kCapiStatusLoadFailed);
        return false;
    }
    // All bits of kCapiRequiredEntries must be among the entry points found; further ones do not
    // matter. A library that lacks one is unloaded again while loaded_ is still false, so the next
    // call starts afresh.
    complete_ = (binding_.FoundMask() & kCapiRequiredEntries) == kCapiRequiredEntries;
    if (!complete_) {
        binding_.UnloadCapiFunctions();
        SetErrorCode(kCapiStatusEntryMissing);
        return false;
    }
    loaded_ = true;
    Trace(binding_.FilePath() + " successfully loaded - " + binding_.LastLoadError());
    GetProfileReport();
    return ErrorCode() == kCapiStatusOk;
}

bool TCapiCore::ReleaseSubsystem() {
    Trace("CAPI release subsystem requested.");
    SetErrorCode(kCapiStatusOk);
    if (loaded_) {
        // The application goes first, because Release calls into the library that the next step
        // unloads.
        if (registered_) {
            Release();
        }
        binding_.UnloadCapiFunctions();
        SetErrorCode(kCapiStatusOk);
        ClearProfileData();
        loaded_ = false;
        complete_ = false;
    }
    return ErrorCode() == kCapiStatusOk;
}

bool TCapiCore::Register(std::uint32_t maxLogicalConnection, std::uint32_t maxBDataBlocks,
                         std::uint32_t maxBDataLen) {
    // The library connects to its server without close-on-exec, as it is loaded and for each
    // application: a program started later (a browser left open) would keep the application
    // registered, and its calls up, after this program ended.
    const platform::DescriptorsOpenedMeanwhile libraryConnections;
    SetErrorCode(kCapiStatusOk);
    // Accepted are 1 to 7 connections, 2 to 7 data blocks and 1 to 2048 bytes a block. The verdict
    // is used only after the check for an existing registration: a repeated call returns true and
    // keeps the old limits, whatever it passes.
    const bool valid = maxLogicalConnection >= 1 && maxLogicalConnection <= 7 &&
                       maxBDataBlocks >= 2 && maxBDataBlocks <= 7 && maxBDataLen >= 1 &&
                       maxBDataLen <= 2048;
    if (registered_) {
        return true;
    }
    if (dynamic_cast<const TCapiInstanceMark*>(this) == nullptr) {
        // Its threads would outlive the layers' destructors.
        throw std::logic_error("a CAPI object must be made as TCapiInstance<...>");
    }
    if (!valid) {
        SetErrorCode(kCapiStatusInvalidParameter);
        return false;
    }
    // A remote CAPI that is switched off or cut off would hold the library's first connect
    // (the profiles' query as it is loaded, or CAPI_INSTALLED) and the window thread for
    // minutes: it has to answer, or refuse, within a few seconds first.
    if (const auto remote = capiRemoteServer(capiConfigFile());
        remote && platform::tcpServerReach(remote->Host, remote->Port, kRemoteCapiWait) ==
                      platform::TcpReach::Silent) {
        SetErrorCode(kCapiStatusNotInstalled);
        return false;
    }
    if (!LoadCapiDll()) {
        return false;
    }
    if (!CapiInstalled()) {
        SetErrorCode(kCapiStatusNotInstalled);
        return false;
    }
    // The profiles were read when the library was loaded: a CAPI that could not be reached
    // then, or whose server went away since, is asked again now that it answers.
    if (profile_.ControllerCount == 0 || connectionLost_) {
        GetProfileReport();
        // A failed profile query does not stop the registration, so whatever error code it left is
        // cleared here.
        SetErrorCode(kCapiStatusOk);
    }
    // Tried before the library is entered, as in Release: a call that meets a stuck lock would
    // hold up the window thread.
    if (!binding_.LockAnswers()) {
        SetErrorCode(kCapiStatusLockStuck);
        return false;
    }
    // CheckConnectionLost may have left the gate shut, and PutRecord drops messages without an
    // error while it is. It is opened before the receive path starts, so that the first answers
    // get through.
    sendGate_ = true;
    unsigned id = 0;
    unsigned info = 0;
    {
        std::lock_guard library(libraryMutex_);
        info =
            binding_.Functions().Register(maxLogicalConnection, maxBDataBlocks, maxBDataLen, &id);
    }
    if (!IsInfoOk(info)) {
        applId_ = 0;
        SetErrorCode(kCapiStatusRegisterFailed);
        return false;
    }
    applId_ = static_cast<std::uint16_t>(id);
    // -1 stands for no descriptor, as with a library that has no Fileno entry. applicationPeerGone
    // then reports false, so a server that goes away is not noticed through the socket.
    applicationFd_ = binding_.Functions().Fileno != nullptr ? binding_.Functions().Fileno(id) : -1;
    connectionLost_ = false;
    SetErrorCode(kCapiStatusOk);
    maxLogicalConnection_ = maxLogicalConnection;
    maxBDataBlocks_ = maxBDataBlocks;
    maxBDataLen_ = maxBDataLen;
    // 1024 bytes and 1024 more for each connection: two connections give 3072.
    messageBufferSize_ = 1024 + 1024 * maxLogicalConnection;
    // A stop_source cannot be taken back once a stop was requested, so a registration that follows
    // an earlier Release needs a new one.
    shutdown_ = std::stop_source{};
    // Set before the threads start. Otherwise the Release in the handler below would return at
    // once and leave the application registered at the library, and CheckConnectionLost would
    // ignore a lost server.
    registered_ = true;
    try {
        StartThreads();
    } catch (const std::system_error& e) {
        // Without its receive path the application would take no message and the network
        // would keep it: it is given back at once.
        Trace(timeStamp() + ": CAPI threads could not be started: " + e.what());
        Release();
        // Release writes its own outcome to the error code, so the failure of the registration has
        // to be set after it.
        SetErrorCode(kCapiStatusRegisterFailed);
        return false;
    }
    // Set last, once the receive path runs: from now on Release begins with a LISTEN_REQ that ends
    // the listening.
    listenClosing_ = true;
    return ErrorCode() == kCapiStatusOk;
}

// Takes the application down in a fixed order: end listening, stop receiving, release at the
// library, stop the remaining threads, clear the queue. It returns true even when the library
// refused or its lock was stuck, so a caller that needs the outcome must read the error code.
// registered_ is cleared in these cases too.
bool TCapiCore::Release() {
    Trace("CAPI release requested.");
    SetErrorCode(kCapiStatusOk);
    if (!registered_) {
        return true;
    }
    if (waitThread_) {
        waitThread_->Terminate();
    }
    if (listenClosing_) {
        TCapiMessageRecord record;
        // Info mask and both CIP masks 0 end the listening on controller 1. The loop then runs
        // once, so that messages already waiting can be handled while the application still
        // exists.
        ListenReq(record, 1, 0, 0, 0, 0, {}, {});
        if (auto* loop = platform::MessageLoop::current()) {
            loop->processMessages();
        }
    }
    // From here on the CAPI threads no longer enter the window thread, so none of them can
    // be waiting for this thread while it joins them.
    shutdown_.request_stop();
    ShutdownBegun();
    // The receive thread stops (and the window thread stops watching the application's
    // descriptor) before the application goes: the library frees the application's buffers
    // and descriptor on release, and a fetch running meanwhile would use them.
    stopReceiveOnLoop();
    if (waitThread_) {
        waitThread_->Stop();
    }
    unsigned info = 0;
    // Taken out before the library's release, so that applicationPeerGone no longer polls a
    // descriptor number which the library closes and the system may hand out again for something
    // else.
    const int fd = applicationFd_.exchange(-1);
    bool released = false;
    if (binding_.LockAnswers()) {
        std::lock_guard lock(libraryMutex_);
        info = binding_.Functions().Release(applId_);
        released = IsInfoOk(info);
        if (!released) {
            SetErrorCode(kCapiStatusReleaseFailed);
        }
    } else {
        // The library's release would wait for the stuck lock for good: the application's
        // connection is shut here instead, so that the CAPI server lets it go.
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
        }
        SetErrorCode(kCapiStatusLockStuck);
    }
    // Called after the library lock is given back: a thread being waited for here may itself be
    // waiting for that lock in order to send.
    StopThreads();
    {
        std::lock_guard lock(queueMutex_);
        // Messages not yet handled are dropped. Their data was copied when they were fetched, so
        // nothing here refers to buffers that the library has freed.
        queue_.clear();
        inHandling_ = 0;
        deliveryPending_ = false;
        recycledPlcis_.clear();
    }
    // If Release was called from a message handler, this also ends the loop of the
    // HandleQueuedMessages run further up the stack.
    batch_.clear();
    registered_ = false;
    listenClosing_ = false;
    applId_ = 0;
    if (released) {
        Trace(timeStamp() + ": CAPI shutdown successfull.");
    } else {
        std::string why;
        GetErrorText(kCapiStatusReleaseFailed, why);
        Trace(timeStamp() + ": CAPI shutdown failed: " + why);
    }
    return true;
}

void TCapiCore::StartThreads() {
    // Where the window loop can watch the application's descriptor, no receive thread is made and
    // waitThread_ stays empty. This is why Release and StopThreads test the pointer before they
    // use it.
    if (!startReceiveOnLoop()) {
        waitThread_ = TWin32Thread::Create<TCapiWaitForSignalThread>(false, *this);
    }
    // The ticks keep the core's clock: a loop on another clock cannot time them.
    if (platform::MessageLoop* loop = WindowLoop();
        loop != nullptr && loop->isLoopThread() && &loop->clock() == &clock()) {
        loopTimer_ = std::make_unique<TCapiLoopTimer>(*this, *loop);
        loopTimer_->SetMode(TCapiTimer::kModeFast);
        loopTimer_->Start();
    } else {
        timerThread_ = TWin32Thread::Create<TCapiTimerThread>(false, *this, clock());
        timerThread_->SetMode(TCapiTimer::kModeFast);
    }
}

void TCapiCore::StopThreads() {
    // Each thread is stopped and waited for in creation order; one that does not end in
    // time is detached by its base (and keeps itself alive) rather than killed.
    if (waitThread_) {
        waitThread_->Stop();
    }
    if (timerThread_) {
        timerThread_->Stop();
    }
    waitThread_.reset();
    timerThread_.reset();
    loopTimer_.reset();
}

// StartThreads makes one of the two timers, never both, so callers can set its mode without
// knowing which it is. Before StartThreads and after StopThreads the result is null.
TCapiTimer* TCapiCore::TimerThread() const {
    if (loopTimer_) {
        return loopTimer_.get();
    }
    return timerThread_.get();
}

void TCapiCore::ClearProfileData() {
    profile_ = CapiProfileData{};
}

// --- wrappers over the library ----------------------------------------------------------------

std::uint16_t TCapiCore::PutMessage(std::span<const std::uint8_t> message) {
    std::uint16_t info = 0;
    {
        // The inner block gives the lock back before CheckConnectionLost, which polls the socket
        // and may post the loss to the window thread.
        std::lock_guard library(libraryMutex_);
        info = putMessageLocked(message);
    }
    if (info != 0) {
        CheckConnectionLost();
    }
    // Command and subcommand are bytes 4 and 5, so a message of fewer than 6 bytes is not noted.
    if (message.size() >= 6) {
        noteSent(sentKind(message[4], message[5]));
    }
    return info;
}

// The caller must hold libraryMutex_, as PutMessage and PutRecord do. A library without the entry
// gives 0, which callers read as sent. The size of the span is not passed on: the library takes
// the length from the message's first word, which must therefore be right.
std::uint16_t TCapiCore::putMessageLocked(std::span<const std::uint8_t> message) {
    if (!binding_.Has(CapiEntry::PutMessage)) {
        return 0;
    }
    return static_cast<std::uint16_t>(
        binding_.Functions().PutMessage(applId_, const_cast<unsigned char*>(message.data())));
}

bool TCapiCore::CapiInstalled() {
    std::lock_guard library(libraryMutex_);
    // CAPI_INSTALLED answers 0 when CAPI is present; a missing entry point counts as not
    // installed.
    return binding_.Has(CapiEntry::Installed) && binding_.Functions().Installed() == 0;
}

std::uint16_t TCapiCore::WaitForSignal(int timeoutMs) {
    if (!binding_.Has(CapiEntry::WaitForSignal)) {
        return 0;
    }
    // The one library call made without the library lock: the wait only watches the
    // application's descriptor, and holding the lock through it would hold up every send
    // for a whole wait slice.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return static_cast<std::uint16_t>(binding_.Functions().WaitForSignal(applId_, &timeout));
}

bool TCapiCore::GetManufacturer(std::string& text) {
    text.clear();
    if (!binding_.Has(CapiEntry::GetManufacturer)) {
        return false;
    }
    // One byte more than the 64 handed to the search below. A name that fills its field without a
    // closing zero therefore gives 64 characters and no read past the buffer.
    std::array<unsigned char, 65> buffer{};
    std::unique_lock library(libraryMutex_);
    if (binding_.Functions().GetManufacturer(0, buffer.data()) == nullptr) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(buffer.data()),
                std::find(buffer.begin(), buffer.begin() + 64, 0) - buffer.begin());
    return true;
}

bool TCapiCore::GetVersion(std::array<std::uint32_t, 4>& version) {
    version = {};
    if (!binding_.Has(CapiEntry::GetVersion)) {
        return false;
    }
    std::array<unsigned char, 16> buffer{};
    std::unique_lock library(libraryMutex_);
    if (binding_.Functions().GetVersion(0, buffer.data()) == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // Each number comes as four bytes, low byte first, so 02 00 00 00 gives 2. Putting it
        // together byte by byte makes the result independent of the machine's byte order. The top
        // byte is cast before its shift, so that it is not shifted into the sign of an int.
        version[i] = static_cast<std::uint32_t>(buffer[i * 4]) | (buffer[i * 4 + 1] << 8) |
                     (buffer[i * 4 + 2] << 16) |
                     (static_cast<std::uint32_t>(buffer[i * 4 + 3]) << 24);
    }
    return true;
}

bool TCapiCore::GetSerialNumber(std::string& text) {
    text.clear();
    if (!binding_.Has(CapiEntry::GetSerialNumber)) {
        return false;
    }
    // Same scheme as in GetManufacturer: at most 8 characters, ended by the first zero byte if
    // there is one.
    std::array<unsigned char, 9> buffer{};
    std::unique_lock library(libraryMutex_);
    if (binding_.Functions().GetSerialNumber(0, buffer.data()) == nullptr) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(buffer.data()),
                std::find(buffer.begin(), buffer.begin() + 8, 0) - buffer.begin());
    return true;
}

std::uint16_t TCapiCore::GetProfile(std::array<std::uint8_t, 64>& buffer,
                                    std::uint32_t controller) {
    // Zeroed first, so that a library without the entry, which returns 0 just like success, leaves
    // a profile of zeros and not old contents.
    buffer.fill(0);
    if (!binding_.Has(CapiEntry::GetProfile)) {
        return 0;
    }
    std::lock_guard library(libraryMutex_);
    return static_cast<std::uint16_t>(binding_.Functions().GetProfile(controller, buffer.data()));
}

// --- coding, sending ----------------------------------------------------------------------

bool TCapiCore::EncodeRecord(TCapiMessageRecord& record, std::span<std::uint8_t> buffer) {
    return CapiRecordToMessage(record, buffer) == CapiCodingStatus::Ok;
}

CapiCodingStatus TCapiCore::DecodeMessage(TCapiMessageRecord& record,
                                          std::span<const std::uint8_t> message) {
    // Byte 4 is the command. Vendor messages go their own way because their data need not fit the
    // standard form; a message too short to have this byte is left to the standard decoder and its
    // status.
    if (message.size() >= 5 && message[4] == kCommandManufacturer) {
        return DecodeManufacturerMessage(record, message);
    }
    return CapiMessageToRecord(record, message);
}

void TCapiCore::FillHeader(TCapiMessageRecord& record, std::uint16_t applId, std::uint8_t command,
                           std::uint8_t subcommand, std::uint16_t messageNumber,
                           std::uint32_t address) {
    CapiFillHeader(record, applId, command, subcommand, messageNumber, address);
}

std::uint16_t TCapiCore::DecodeManufacturerHeader(std::span<const std::uint8_t> message,
                                                  std::span<const std::uint8_t>& data) {
    data = {};
    if (message.size() < 16) {
        return 0x1102;
    }
    // The smaller of the length word and the real size counts. A word of 40 in a 20-byte message
    // gives 4 data bytes; a word of 16 or less gives none.
    const std::size_t length = std::min<std::size_t>(wordAt(message, 0), message.size());
    if (length > 16) {
        data = message.subspan(16, length - 16);
    }
    return 0;
}

CapiCodingStatus TCapiCore::DecodeManufacturerMessage(TCapiMessageRecord& record,
                                                      std::span<const std::uint8_t> message) {
    // MANUFACTURER messages carry a ManuID and then data of the vendor's own form; the
    // standard form (Class, Function, ManuData) is read only where the data has it. The
    // data stays with the raw message.
    std::span<const std::uint8_t> data;
    if (DecodeManufacturerHeader(message, data) != 0) {
        // Fewer than 16 bytes cannot hold the header, the address and the ManuID, so the record is
        // cleared and carries nothing over from an earlier message.
        record = TCapiMessageRecord{};
        return CapiCodingStatus::Truncated;
    }
    if (CapiMessageToRecord(record, message) == CapiCodingStatus::Ok) {
        return CapiCodingStatus::Ok;
    }
    // The data did not fit the standard form, so the header is read by hand. The address is two
    // words, the low one first: 0x0101 and 0x0001 give 0x00010101.
    CapiFillHeader(record, wordAt(message, 2), message[4], message[5], wordAt(message, 6),
                   wordAt(message, 8) | (static_cast<std::uint32_t>(wordAt(message, 10)) << 16));
    record.ManuID = wordAt(message, 12) | (static_cast<std::uint32_t>(wordAt(message, 14)) << 16);
    record.Length = static_cast<std::uint32_t>(16 + data.size());
    // Length is at least 16 and was limited to the real size of the message when data was cut, so
    // first() stays in range.
    record.Message = message.first(record.Length);
    return CapiCodingStatus::Ok;
}

std::uint16_t TCapiCore::PutRecord(TCapiMessageRecord& record) {
    // With the gate shut the message is dropped and 0 returned, so that callers go on as after a
    // successful send. HandleConnectionLost relies on this to keep the layers quiet while it
    // releases the application.
    if (!sendGate_) {
        return 0;
    }
    if (record.Command == kCommandDataB3 && record.Subcommand == kCapiResp &&
        IsRecycledReceiveBuffer(record.Address, record.DataHandle)) {
        // The library took the buffer back with the call's DISCONNECT_IND; answering it
        // now would hand back a buffer that may already carry another connection's data.
        stepTrace("DATA_B3_RESP not sent: the library already took the buffer back");
        return 0;
    }
    // The send buffer is shared, and the library must not be entered while the receive
    // thread is inside it: encoding and putting hold the library lock.
    std::unique_lock library(libraryMutex_);
    if (!EncodeRecord(record, sendBuffer_)) {
        // EncodeRecord tells only whether it worked, so the record is coded once more to learn the
        // reason for the trace. The lock stays held for this, because sendBuffer_ is written
        // again.
        const CapiCodingStatus why = CapiRecordToMessage(record, sendBuffer_);
        // Given back before the trace, so that whatever Trace calls does not run under the library
        // lock.
        library.unlock();
        Trace("Cannot encode " + GetCommandName(record.Command) + "_" +
              GetSubcommandName(record.Subcommand) + ": " + std::string(CapiCodingStatusText(why)));
        return kCapiIllegalMessage;
    }
    if (buildOnly_) {
        // In build-only mode the coded bytes end up in lastBuilt_ and the library is not called. A
        // record that cannot be coded has already been refused above, just as in a real send.
        lastBuilt_.assign(sendBuffer_.begin(), sendBuffer_.begin() + record.Length);
        return 0;
    }
    const std::uint16_t info =
        putMessageLocked(std::span<const std::uint8_t>(sendBuffer_.data(), record.Length));
    // The poll of the socket and noteSent below do not need the library, so other threads can send
    // or fetch again from here on.
    library.unlock();
    if (info != 0 && CheckConnectionLost()) {
        return info;
    }
    noteSent(sentKind(record.Command, record.Subcommand));
    return info;
}

// Fetches straight into the caller's record, past the queue and its waiters. When the library has
// no message or reports an error, record and storage stay as they were.
std::uint16_t TCapiCore::GetRecord(TCapiMessageRecord& record, std::vector<std::uint8_t>& storage) {
    if (!binding_.Has(CapiEntry::GetMessage)) {
        return 0x1104;
    }
    unsigned char* message = nullptr;
    std::lock_guard lock(libraryMutex_);
    const unsigned info = binding_.Functions().GetMessage(applId_, &message);
    if (info == 0 && message != nullptr) {
        // The first word is the message's length. It is copied before decoding, because the
        // library may reuse its buffer at the next fetch; the decoder then reads the copy.
        storage.assign(message, message + (message[0] | (message[1] << 8)));
        DecodeMessage(record, storage);
    }
    return static_cast<std::uint16_t>(info);
}

std::string TCapiCore::FormatRecordTrace(const TCapiMessageRecord& record,
                                         const std::string& separator) {
    std::string text;
    CapiMessageTraceText(record, text, separator);
    return text;
}

void TCapiCore::SendDefaultResponse(const TCapiMessageRecord& record) {
    // The response is the indication with another subcommand, so address, message number and, for
    // DATA_B3, the data handle go back as they came. CONNECT_IND carries no Reject value of its
    // own, so the configured one is put in.
    TCapiMessageRecord response = record;
    if (response.Command == kCommandConnect && response.Subcommand == kCapiInd) {
        response.Reject = defaultReject_;
    }
    response.Subcommand = kCapiResp;
    PutRecord(response);
}

// --- request and response builders --------------------------------------------------------

std::uint16_t TCapiCore::AlertReq(TCapiMessageRecord& r, std::uint32_t plci, std::uint16_t number,
                                  const CapiAdditionalInfo& info) {
    return build(*this, r, kCommandAlert, kCapiReq, number, plci,
                 [&] { storeAdditionalInfo(r, info); });
}

std::uint16_t TCapiCore::ConnectReq(TCapiMessageRecord& r, std::uint32_t controller,
                                    std::uint16_t number, const CapiConnectParams& p) {
    // Addressed to a controller, because the call has no PLCI yet; CAPI assigns it with the
    // CONNECT_CONF.
    return build(*this, r, kCommandConnect, kCapiReq, number, controller, [&] {
        r.CIPValue = p.CIPValue;
        r.CalledPartyNumber = p.CalledPartyNumber;
        r.CallingPartyNumber = p.CallingPartyNumber;
        r.CalledPartySubaddress = p.CalledPartySubaddress;
        r.CallingPartySubaddress = p.CallingPartySubaddress;
        storeBProtocol(r, p.BProtocol);
        r.BC = p.BC;
        r.LLC = p.LLC;
        r.HLC = p.HLC;
        storeAdditionalInfo(r, p.AdditionalInfo);
    });
}

std::uint16_t TCapiCore::ConnectB3Req(TCapiMessageRecord& r, std::uint32_t plci,
                                      std::uint16_t number, CapiStructRef ncpi) {
    // Addressed by PLCI, because the NCCI of the logical connection does not exist until CAPI
    // assigns one.
    return build(*this, r, kCommandConnectB3, kCapiReq, number, plci, [&] { r.NCPI = ncpi; });
}

std::uint16_t TCapiCore::DataB3Req(TCapiMessageRecord& r, std::uint32_t ncci, std::uint16_t number,
                                   const std::uint8_t* data, std::uint16_t dataLength,
                                   std::uint16_t dataHandle, std::uint16_t flags) {
    return build(*this, r, kCommandDataB3, kCapiReq, number, ncci, [&] {
        // The record takes the pointer, not the bytes, so the block must stay in place while the
        // message is encoded and put.
        r.Data = data;
        r.DataLength = dataLength;
        r.DataHandle = dataHandle;
        r.Flags = flags;
    });
}

std::uint16_t TCapiCore::DisconnectB3Req(TCapiMessageRecord& r, std::uint32_t ncci,
                                         std::uint16_t number, CapiStructRef ncpi) {
    return build(*this, r, kCommandDisconnectB3, kCapiReq, number, ncci, [&] { r.NCPI = ncpi; });
}

std::uint16_t TCapiCore::DisconnectReq(TCapiMessageRecord& r, std::uint32_t plci,
                                       std::uint16_t number, const CapiAdditionalInfo& info) {
    return build(*this, r, kCommandDisconnect, kCapiReq, number, plci,
                 [&] { storeAdditionalInfo(r, info); });
}

std::uint16_t TCapiCore::FacilityReq(TCapiMessageRecord& r, std::uint32_t address,
                                     std::uint16_t number, std::uint16_t selector,
                                     CapiStructRef requestParameter) {
    return build(*this, r, kCommandFacility, kCapiReq, number, address, [&] {
        // The selector decides how the parameter is read, so the two must match: 1 goes with the
        // struct from BuildDtmfRequest, 3 with those from the BuildSuppl functions.
        r.FacilitySelector = selector;
        r.FacilityRequestParameter = requestParameter;
    });
}

std::uint16_t TCapiCore::InfoReq(TCapiMessageRecord& r, std::uint32_t address, std::uint16_t number,
                                 CapiStructRef calledPartyNumber, const CapiAdditionalInfo& info) {
    return build(*this, r, kCommandInfo, kCapiReq, number, address, [&] {
        r.CalledPartyNumber = calledPartyNumber;
        storeAdditionalInfo(r, info);
    });
}

std::uint16_t TCapiCore::ListenReq(TCapiMessageRecord& r, std::uint32_t controller,
                                   std::uint16_t number, std::uint32_t infoMask,
                                   std::uint32_t cipMask, std::uint32_t cipMask2,
                                   CapiStructRef callingPartyNumber,
                                   CapiStructRef callingPartySubaddress) {
    return build(*this, r, kCommandListen, kCapiReq, number, controller, [&] {
        // A LISTEN_REQ replaces the masks set earlier for this controller, so the caller passes
        // the full set each time and not just the change. Zeros in all three end the listening, as
        // Release does it.
        r.InfoMask = infoMask;
        r.CIPmask = cipMask;
        r.CIPmask2 = cipMask2;
        r.CallingPartyNumber = callingPartyNumber;
        r.CallingPartySubaddress = callingPartySubaddress;
    });
}

std::uint16_t TCapiCore::ManufacturerReq(TCapiMessageRecord& r, std::uint32_t controller,
                                         std::uint16_t number, std::uint32_t manuId,
                                         std::uint32_t manuClass, std::uint32_t function,
                                         CapiStructRef manuData) {
    return build(*this, r, kCommandManufacturer, kCapiReq, number, controller, [&] {
        // For data in the standard form of class, function and ManuData. Vendor data of another
        // shape goes through PutRaw instead.
        r.ManuID = manuId;
        r.Class = manuClass;
        r.Function = function;
        r.ManuData = manuData;
    });
}

std::uint16_t TCapiCore::ResetB3Req(TCapiMessageRecord& r, std::uint32_t ncci, std::uint16_t number,
                                    CapiStructRef ncpi) {
    return build(*this, r, kCommandResetB3, kCapiReq, number, ncci, [&] { r.NCPI = ncpi; });
}

std::uint16_t TCapiCore::SelectBProtocolReq(TCapiMessageRecord& r, std::uint32_t plci,
                                            std::uint16_t number, const CapiBProtocol& protocol) {
    return build(*this, r, kCommandSelectBProtocol, kCapiReq, number, plci,
                 [&] { storeBProtocol(r, protocol); });
}

std::uint16_t TCapiCore::ConnectResp(TCapiMessageRecord& r, std::uint32_t plci,
                                     std::uint16_t number, const CapiConnectResponseParams& p) {
    return build(*this, r, kCommandConnect, kCapiResp, number, plci, [&] {
        // In CAPI a Reject of 0 accepts the call, and other values ignore or refuse it. The B
        // protocol set next matters for an accepted call.
        r.Reject = p.Reject;
        storeBProtocol(r, p.BProtocol);
        r.ConnectedNumber = p.ConnectedNumber;
        r.ConnectedSubaddress = p.ConnectedSubaddress;
        r.LLC = p.LLC;
        storeAdditionalInfo(r, p.AdditionalInfo);
    });
}

std::uint16_t TCapiCore::ConnectActiveResp(TCapiMessageRecord& r, std::uint32_t plci,
                                           std::uint16_t number) {
    return build(*this, r, kCommandConnectActive, kCapiResp, number, plci);
}

std::uint16_t TCapiCore::ConnectB3ActiveResp(TCapiMessageRecord& r, std::uint32_t ncci,
                                             std::uint16_t number) {
    return build(*this, r, kCommandConnectB3Active, kCapiResp, number, ncci);
}

std::uint16_t TCapiCore::ConnectB3Resp(TCapiMessageRecord& r, std::uint32_t ncci,
                                       std::uint16_t number, std::uint16_t reject,
                                       CapiStructRef ncpi) {
    return build(*this, r, kCommandConnectB3, kCapiResp, number, ncci, [&] {
        r.Reject = reject;
        r.NCPI = ncpi;
    });
}

std::uint16_t TCapiCore::ConnectB3T90ActiveResp(TCapiMessageRecord& r, std::uint32_t ncci,
                                                std::uint16_t number) {
    return build(*this, r, kCommandConnectB3T90Active, kCapiResp, number, ncci);
}

std::uint16_t TCapiCore::DataB3Resp(TCapiMessageRecord& r, std::uint32_t ncci, std::uint16_t number,
                                    std::uint16_t dataHandle) {
    // The handle must be the one from the DATA_B3_IND, since it names the receive buffer being
    // handed back. PutRecord also compares it with handledData_ to hold back the answer for a
    // buffer that the library has already reclaimed.
    return build(*this, r, kCommandDataB3, kCapiResp, number, ncci,
                 [&] { r.DataHandle = dataHandle; });
}

std::uint16_t TCapiCore::DisconnectB3Resp(TCapiMessageRecord& r, std::uint32_t ncci,
                                          std::uint16_t number) {
    return build(*this, r, kCommandDisconnectB3, kCapiResp, number, ncci);
}

std::uint16_t TCapiCore::DisconnectResp(TCapiMessageRecord& r, std::uint32_t plci,
                                        std::uint16_t number) {
    return build(*this, r, kCommandDisconnect, kCapiResp, number, plci);
}

std::uint16_t TCapiCore::FacilityResp(TCapiMessageRecord& r, std::uint32_t address,
                                      std::uint16_t number, std::uint16_t selector,
                                      CapiStructRef responseParameters) {
    return build(*this, r, kCommandFacility, kCapiResp, number, address, [&] {
        r.FacilitySelector = selector;
        r.FacilityResponseParameters = responseParameters;
    });
}

std::uint16_t TCapiCore::InfoResp(TCapiMessageRecord& r, std::uint32_t address,
                                  std::uint16_t number) {
    return build(*this, r, kCommandInfo, kCapiResp, number, address);
}

std::uint16_t TCapiCore::ManufacturerResp(TCapiMessageRecord& r, std::uint32_t controller,
                                          std::uint16_t number, std::uint32_t manuId,
                                          std::uint32_t manuClass, std::uint32_t function,
                                          CapiStructRef manuData) {
    return build(*this, r, kCommandManufacturer, kCapiResp, number, controller, [&] {
        r.ManuID = manuId;
        // Class, function and data follow the standard form here too; PutRawResponse serves the
        // other vendor messages.
        r.Class = manuClass;
        r.Function = function;
        r.ManuData = manuData;
    });
}

std::uint16_t TCapiCore::ResetB3Resp(TCapiMessageRecord& r, std::uint32_t ncci,
                                     std::uint16_t number) {
    return build(*this, r, kCommandResetB3, kCapiResp, number, ncci);
}

std::uint16_t TCapiCore::PutRaw(std::uint16_t applId, std::uint8_t subcommand, std::uint16_t number,
                                std::uint32_t address, std::uint32_t manuId,
                                std::span<const std::uint8_t> data) {
    // The length word has 16 bits and counts the 16 bytes before the data as well, which leaves at
    // most 65519 bytes of data.
    if (data.size() > 0xFFFF - 16) {
        return kCapiIllegalMessage;
    }
    // The remote-CAPI module of libcapi20 copies at least a fixed-size header of every
    // message, more than a short vendor message has: the buffer is padded with zeros.
    std::vector<std::uint8_t> message(16 + data.size());
    message.reserve(std::max<std::size_t>(message.size(), 64));
    // Stores the low 16 bits, low byte first; the casts drop the rest. A 32-bit value therefore
    // takes two calls, the second with the value shifted by 16: address 0x00010101 is written as
    // 01 01 01 00.
    const auto put16 = [&](std::size_t at, std::uint32_t v) {
        message[at] = static_cast<std::uint8_t>(v);
        message[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // The length counts the whole message: with 4 bytes of data it is 20, stored as 14 00.
    put16(0, static_cast<std::uint32_t>(message.size()));
    put16(2, applId);
    message[4] = kCommandManufacturer;
    message[5] = subcommand;
    put16(6, number);
    put16(8, address);
    put16(10, address >> 16);
    put16(12, manuId);
    put16(14, manuId >> 16);
    std::copy(data.begin(), data.end(), message.begin() + 16);
    TraceMessageOut(message);
    return PutMessage(message);
}

std::uint16_t TCapiCore::PutRawRequest(std::uint16_t applId, std::uint16_t number,
                                       std::uint32_t address, std::uint32_t manuId,
                                       std::span<const std::uint8_t> data) {
    return PutRaw(applId, kCapiReq, number, address, manuId, data);
}

std::uint16_t TCapiCore::PutRawResponse(std::uint16_t applId, std::uint16_t number,
                                        std::uint32_t address, std::uint32_t manuId,
                                        std::span<const std::uint8_t> data) {
    return PutRaw(applId, kCapiResp, number, address, manuId, data);
}

bool TCapiCore::IsInfoOk(std::uint32_t info) {
    // Kept for good results as well as bad ones. GetErrorText reads it later to word a failed
    // registration or release, so another check in between would change that text.
    lastInfo_ = info;
    return InfoIsNoError(info);
}

bool InfoIsNoError(std::uint32_t info) {
    // Values below 0x100 are success or a mere notice, and 0x1104 says that the queue is empty,
    // which is no failure either.
    if (info < 0x100 || info == 0x1104) {
        return true;
    }
    // Reasons of the form 0x3480 | cause that count as an ordinary end: 0x3490 is cause 16, normal
    // call clearing. Each has a twin without bit 0x80, here 0x3410. 0x3491, cause 17 for a busy
    // user, falls to the default and counts as an error.
    switch (info) {
        case 0x3400:
        case 0x3410:
        case 0x341A:
        case 0x341F:
        case 0x3480:
        case 0x3490:
        case 0x349A:
        case 0x349F:
            return true;
        default:
            return false;
    }
}

// --- texts ----------------------------------------------------------------------------------

std::string TCapiCore::GetInfoText(std::uint16_t info) const {
    return EnglishTexts() ? GetInfoTextEnglish(info) : GetInfoTextGerman(info);
}

std::string TCapiCore::GetCommandName(std::uint8_t command) const {
    return Decode_Command(command);
}

std::string TCapiCore::GetSubcommandName(std::uint8_t subcommand) const {
    return Decode_Sub(subcommand);
}

void TCapiCore::GetErrorText(std::int32_t code, std::string& text) {
    // For a code without a case, and for a stuck lock of which the binding holds no problem, text
    // keeps what the caller passed in.
    switch (code) {
        case kCapiStatusOk:
        case kCapiStatusEntryMissing:
        case kCapiStatusInvalidParameter:
        case kCapiStatusNotInstalled:
            text = ResText(kStatusTextBase + static_cast<std::uint32_t>(code));
            break;
        case kCapiStatusLockStuck:
            if (binding_.LockProblem()) {
                // The problem's text is converted from UTF-8 because this class hands out its
                // texts in Windows-1252.
                text = utf8ToCp1252(binding_.LockProblem()->text(EnglishTexts()));
            }
            break;
        case kCapiStatusLoadFailed:
            // A stuck lock is no fault of the installation: its own text says what to do.
            text = binding_.LockProblem()
                       ? utf8ToCp1252(binding_.LockProblem()->text(EnglishTexts()))
                       : ResText1(kStatusTextBase + 1, binding_.LastLoadError());
            break;
        case kCapiStatusRegisterFailed:
        case kCapiStatusReleaseFailed: {
            // Read once into a local, so that the number and the explanation in the message belong
            // to the same value.
            const std::uint32_t info = lastInfo_;
            text = ResText2(kStatusTextBase + static_cast<std::uint32_t>(code),
                            std::to_string(info), GetInfoText(static_cast<std::uint16_t>(info)));
            break;
        }
        default:
            break;
    }
}

// --- receive path ---------------------------------------------------------------------------

TCapiCore::TFetch TCapiCore::fetchMessage() {
    TFetch fetch;
    // Both locks are held over the fetch, the queue's first and the library's second. This keeps
    // queue_ in the order in which the library handed the messages out. Code that holds
    // libraryMutex_ must not take queueMutex_, or two threads could wait for each other.
    std::unique_lock lock(queueMutex_);
    std::unique_lock library(libraryMutex_);
    unsigned char* message = nullptr;
    fetch.Info = static_cast<std::uint16_t>(binding_.Functions().GetMessage(applId_, &message));
    // Info 0 without a message is treated as an empty queue, so the pointer is valid wherever the
    // code below reads through it.
    if (fetch.Info == 0 && message == nullptr) {
        fetch.Info = kCapiQueueEmpty;
    }
    if (fetch.Info != 0) {
        return fetch;
    }
    // The first word of a message is its total length, low byte first: 1E 00 means 30 bytes.
    const std::size_t length = message[0] | (message[1] << 8);
    stepTrace("AsyncHandle_CAPI_Message:PreGetMem");
    try {
        TQueuedMessage queued = takeSpareLocked();
        queued.Message.assign(message, message + length);
        // The library keeps B3 data in a receive buffer that it may take back before the
        // window thread gets to it: copy it now.
        queued.Data.clear();
        if (length >= 8 && message[4] == kCommandDataB3 && message[5] == kCapiInd) {
            const std::span<const std::uint8_t> data = CapiDataB3IndData(queued.Message);
            queued.Data.assign(data.begin(), data.end());
        }
        // Given back after both copies are made. Once another thread can enter the library, the
        // message and its receive buffer may be reused.
        library.unlock();
        // The numbers rise in the order of fetching, so comparing two of them later tells whether
        // a DISCONNECT_IND was fetched after a data block.
        queued.Sequence = ++lastSequence_;
        // From here on only the copy is read: the library's buffer is its own again.
        const std::vector<std::uint8_t>& copy = queued.Message;
        if (length >= 12 && copy[4] == kCommandDisconnect && copy[5] == kCapiInd) {
            // Fetching it made the library take back the call's receive buffers.
            const std::uint32_t plci = wordAt(queued.Message, 8);
            // Keyed by the low word of the address, which names controller and PLCI. A later
            // disconnect of a reused PLCI overwrites the entry with its higher number.
            recycledPlcis_[plci] = queued.Sequence;
        }
        queue_.push_back(std::move(queued));
    } catch (const std::bad_alloc&) {
        // The message is lost; the receive path goes on with the next one.
        if (library.owns_lock()) {
            library.unlock();
        }
        lock.unlock();
        Trace("Critical Error: AsyncHandle_CAPI_Message:Getmem failed");
        return fetch;
    }
    // Messages that the window thread has taken but not finished count too; otherwise moving them
    // to batch_ would hide the backlog.
    fetch.Backlog = queue_.size() + inHandling_ > kQueueBacklog;
    stepTrace("AsyncHandle_CAPI_Message:Msg Added to list");
    const std::vector<std::uint8_t>& queued = queue_.back().Message;
    // A confirmation wakes its waiter as soon as it is fetched, not when the window thread handles
    // it; by then the message is already in queue_. waiterMutex_ is taken inside queueMutex_ here,
    // so no code may take them the other way round.
    if (length >= 8 && queued[5] == kCapiConf) {
        CheckWaitingMessageNumber(wordAt(queued, 6));
    }
    // One hand-over serves everything queued until HandleQueuedMessages clears the flag. Of three
    // messages fetched before that, the first gives true and the other two false.
    fetch.HandOver = !deliveryPending_;
    deliveryPending_ = true;
    return fetch;
}

std::uint16_t TCapiCore::AsyncHandle_CAPI_Message(std::stop_token stop) {
    stepTrace("AsyncHandle_CAPI_Message:Start");
    const TFetch fetch = fetchMessage();
    // When the post fails the flag is cleared again, so that the next message tries anew. Left
    // set, it would keep later messages from being handed over at all.
    if (fetch.HandOver && !PostHandleMessages()) {
        std::lock_guard lock(queueMutex_);
        deliveryPending_ = false;
    }
    if (fetch.Backlog) {
        // Fetch nothing more until the window thread has worked the backlog off.
        stepTrace("Entering AsyncHandle_CAPI_Message:SleepLoop");
        std::unique_lock lock(queueMutex_);
        // Waits until the queue is fully worked off, not just until it is below the limit. The
        // slices of 100 ms let the loop see a shutdown or stop request even if nobody notifies
        // queueDrained_.
        while (!(queue_.empty() && inHandling_ == 0) && !ShuttingDown() && !stop.stop_requested()) {
            queueDrained_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    stepTrace("AsyncHandle_CAPI_Message:End");
    stepTrace("");
    return fetch.Info;
}

void TCapiCore::ReceiveFailed(std::uint16_t info) {
    if (CheckConnectionLost()) {
        return;  // the window thread releases the application and says so
    }
    char code[8];
    // Four hex digits with their 0x prefix and the closing zero take 7 of the 8 bytes.
    std::snprintf(code, sizeof code, "0x%.4x", info);
    Trace(std::string("CAPI receive failed (") + code + ": " + GetInfoText(info) +
          "); retrying every " + std::to_string(TCapiWaitForSignalThread::kRetryPauseMs) + " ms");
}

bool TCapiCore::PostHandleMessages() {
    // Runs on the calling thread here. AsyncHandle_CAPI_Message gets to this after fetchMessage
    // has given its locks back, which matters because HandleQueuedMessages takes queueMutex_
    // itself.
    HandleQueuedMessages();
    return true;
}

std::size_t TCapiCore::QueuedMessageCount() const {
    std::lock_guard lock(queueMutex_);
    // Includes the messages moved to batch_ and the one that a handler is working on, so 0 means
    // that nothing is left to do.
    return queue_.size() + inHandling_;
}

void TCapiCore::HandleQueuedMessages() {
    {
        std::lock_guard lock(queueMutex_);
        // Cleared under the same lock that empties the queue. A message fetched after this block
        // gets a hand-over of its own and is not left waiting.
        deliveryPending_ = false;
        inHandling_ += queue_.size();
        std::move(queue_.begin(), queue_.end(), std::back_inserter(batch_));
        queue_.clear();
    }
    // One message at a time off the front: a nested run (from a handler) takes the next
    // one, so that each message is handled after every message that arrived before it.
    while (!batch_.empty()) {
        // Taken off before it is handled, so that a nested run does not meet it again. With three
        // messages and a nested run during the first, that run handles the second and third, and
        // the outer loop then finds batch_ empty. batch_ has no lock, so all runs must be on one
        // thread.
        TQueuedMessage queued = std::move(batch_.front());
        batch_.pop_front();
        handleQueuedMessage(queued);
        std::lock_guard lock(queueMutex_);
        // A Release called from the handler has already set the count to 0, and counting down
        // further would go past it.
        if (inHandling_ > 0) {
            --inHandling_;
        }
        keepSpareLocked(std::move(queued));
    }
    std::lock_guard lock(queueMutex_);
    // During a nested run the outer handler's message is still counted, so the waiting receive
    // thread is normally woken by the outer run, once everything is done.
    if (queue_.empty() && inHandling_ == 0) {
        queueDrained_.notify_all();
    }
}

// The caller holds queueMutex_. The returned spare still has its old contents along with the
// capacity worth reusing, so fetchMessage sets Message, Data and Sequence anew.
TCapiCore::TQueuedMessage TCapiCore::takeSpareLocked() {
    if (spare_.empty()) {
        return {};
    }
    TQueuedMessage spare = std::move(spare_.back());
    spare_.pop_back();
    return spare;
}

void TCapiCore::keepSpareLocked(TQueuedMessage&& handled) {
    // A rare large message's buffers are not worth keeping.
    if (spare_.size() < kSpareMessages &&
        handled.Message.capacity() + handled.Data.capacity() <= kSpareBytes) {
        spare_.push_back(std::move(handled));
    }
}

void TCapiCore::handleQueuedMessage(TQueuedMessage& queued) {
    TCapiMessageRecord record;
    const CapiCodingStatus status = DecodeMessage(record, queued.Message);
    // Reset after decoding. If it is still 0 once the handlers are through, an indication gets the
    // default response.
    record.Answered = 0;
    const bool data = record.Command == kCommandDataB3 && record.Subcommand == kCapiInd;
    if (data && status == CapiCodingStatus::Ok) {
        // Read the copy, never the library's buffer.
        record.Data = queued.Data.empty() ? nullptr : queued.Data.data();
        record.DataLength = static_cast<std::uint16_t>(queued.Data.size());
        // Noted for PutRecord, which compares a DATA_B3_RESP sent during the handling with it.
        // Whether the buffer is gone is settled here, before the handler runs.
        handledData_ = {receiveBufferRecycled(queued, record.Address), record.Address,
                        record.DataHandle};
    }
    if (status != CapiCodingStatus::Ok) {
        Trace("Malformed CAPI message dropped: " + std::string(CapiCodingStatusText(status)));
    } else {
        // An exception ends the handling of this one message, not the loop in
        // HandleQueuedMessages, so the rest of the batch still gets its turn.
        try {
            HandleMessage(record);
        } catch (const std::exception& error) {
            Trace("Error while handling " + GetCommandName(record.Command) + "_" +
                  GetSubcommandName(record.Subcommand) + ": " + error.what());
        }
    }
    // Reached after a malformed message or a handler's exception as well, provided that the
    // subcommand was decoded. CAPI expects a response to an indication, and an unanswered one can
    // hold up what follows.
    if (record.Answered == 0 && record.Subcommand == kCapiInd) {
        SendDefaultResponse(record);
    }
    // Cleared after the default response, because PutRecord still needs the entry to hold back the
    // answer for a reclaimed buffer.
    handledData_ = {};
    if (record.Command == kCommandDisconnect && record.Subcommand == kCapiInd) {
        std::lock_guard lock(queueMutex_);
        const auto it = recycledPlcis_.find(record.Address & 0xFFFF);
        // The entry goes only if it stems from this very disconnect. If number 7 is handled while
        // number 12, a later disconnect of the same PLCI, has already been fetched, the entry says
        // 12 and stays for the data blocks before it.
        if (it != recycledPlcis_.end() && it->second == queued.Sequence) {
            recycledPlcis_.erase(it);
        }
    }
}

bool TCapiCore::receiveBufferRecycled(const TQueuedMessage& queued, std::uint32_t ncci) const {
    std::lock_guard lock(queueMutex_);
    // The low word of an NCCI is its PLCI: 0x00010101 is looked up as 0x0101, the key that
    // fetchMessage stored.
    const auto it = recycledPlcis_.find(ncci & 0xFFFF);
    // A block numbered 10 with a disconnect numbered 12 has lost its buffer. A block numbered 13
    // belongs to a new call on the same PLCI and has not.
    return it != recycledPlcis_.end() && it->second > queued.Sequence;
}

bool TCapiCore::IsRecycledReceiveBuffer(std::uint32_t ncci, std::uint16_t dataHandle) const {
    // All three must hold, so a response for another connection or another block still goes out.
    return handledData_.Recycled && handledData_.NCCI == ncci &&
           handledData_.DataHandle == dataHandle;
}

std::shared_ptr<TAsyncWaitData> TCapiCore::AddWaiter(std::uint16_t messageNumber) {
    auto waiter = std::make_shared<TAsyncWaitData>(messageNumber);
    std::lock_guard lock(waiterMutex_);
    // To be called before the request is sent. Confirmations are not remembered for later, so one
    // that is fetched before its waiter is listed wakes nobody.
    waiters_.push_back(waiter);
    return waiter;
}

bool TCapiCore::WaitForWaiter(TAsyncWaitData& waiter) {
    // Only the window thread reads the descriptor; another thread waits for the window
    // thread to fetch the confirmation.
    if (platform::MessageLoop* loop = WindowLoop();
        loop != nullptr && loop->isLoopThread() && receiveWatch_ != nullptr) {
        return waitOnWindowThread(waiter);
    }
    // Blocks the calling thread for at most kWaiterTimeoutMs, measured by the core's clock. The
    // window thread must not end up here while it does the receiving itself, as nobody would then
    // fetch the confirmation.
    return waiter.Wait(clock(), kWaiterTimeoutMs);
}

void TCapiCore::RemoveWaiter(const std::shared_ptr<TAsyncWaitData>& waiter) {
    std::lock_guard lock(waiterMutex_);
    // Setting a waiter does not take it off the list, so whoever added it must remove it, after a
    // time-out too. One left behind would catch a later confirmation with the same number.
    std::erase(waiters_, waiter);
}

void TCapiCore::CheckWaitingMessageNumber(std::uint16_t messageNumber) {
    std::lock_guard lock(waiterMutex_);
    // The list of waiting numbers is put together only when debug tracing is on, since this runs
    // for every confirmation fetched into the queue.
    if (DebugTraceWanted()) {
        std::string text =
            "CheckWaitingMessageNumber (current: #" + std::to_string(messageNumber) + ", waiting: ";
        for (const auto& waiter : waiters_) {
            text += " #" + std::to_string(waiter->MessageNumber());
        }
        DebugTrace(text + ")");
    }
    // Only the first waiter with the number is set, so two requests waited for at the same time
    // must not share one. Finding none is normal: it is the confirmation of a request that nobody
    // waits for.
    for (const auto& waiter : waiters_) {
        if (waiter->MessageNumber() == messageNumber) {
            waiter->Set();
            break;
        }
    }
}

void TCapiCore::TimerTick() {}

void TCapiCore::SyncTimerTick() {}

}  // namespace korvane
