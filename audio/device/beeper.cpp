/*
 * Plays tones in the background: callers put tone commands in a queue and one worker thread takes
 * them out and sounds them in order. Tone, Pause and PlayPreset all end in TQueueList::Push, which
 * stores the command and then wakes the worker. The worker drains the queue, sleeping through each
 * tone's length, and then waits for the next wake. The queue has its own lock, and the worker's
 * flags have another; the two are not held together. The worker reads the queue through the
 * beeper, so it must be joined before the queue is destroyed.
 */
#include "audio/device/beeper.h"

#include <array>
#include <string>

#include "platform/base/thread_start.h"

namespace korvane {

namespace {

// The tones of the speaker's range; others are played as silence of the same length.
constexpr std::uint16_t kLowestTone = 40;
// Both limits are playable: 40 and 5000 sound, 39 and 5001 are silent.
constexpr std::uint16_t kHighestTone = 5000;
constexpr std::uint16_t kRest = 1;

using Tones = std::vector<TCmd>;

// The entries stand in the order of TPresetSound, because the enumeration value is the index. A
// new preset needs its place in both and a higher kPresetSoundCount. Each pair is frequency and
// milliseconds: psError is 150 ms at 92 Hz, a rest of 200 ms, then 500 ms at 65 Hz, 850 ms in all.
const std::array<Tones, kPresetSoundCount>& presets() {
    static const std::array<Tones, kPresetSoundCount> table = {{
        // psOK
        {{932, 100}, {988, 100}, {1046, 100}},
        // psError
        {{92, 150}, {1, 200}, {65, 500}},
        // psWelcome
        {{932, 100}, {988, 100}, {1046, 100}, {1, 100}, {1046, 100}, {988, 100}, {932, 100}},
        // psEmergency
        {{698, 200},
         {494, 200},
         {698, 200},
         {494, 200},
         {698, 200},
         {494, 200},
         {698, 200},
         {494, 200}},
        // psWrong
        {{261, 150},
         {247, 50},
         {233, 50},
         {220, 50},
         {207, 50},
         {196, 50},
         {189, 50},
         {174, 50},
         {165, 50},
         {155, 50},
         {149, 50},
         {138, 50},
         {131, 100},
         {65, 200}},
        // psCall
        {{196, 650}, {1, 100}, {165, 500}},
        // psOfficial
        {{196, 200},
         {1, 50},
         {196, 200},
         {1, 50},
         {196, 200},
         {1, 50},
         {165, 700},
         {1, 100},
         {261, 200},
         {1, 50},
         {261, 200},
         {1, 50},
         {261, 200},
         {1, 50},
         {131, 700}},
        // psDaze
        {{329, 100},
         {311, 100},
         {293, 100},
         {311, 100},
         {329, 100},
         {311, 100},
         {293, 100},
         {311, 100},
         {329, 100},
         {311, 100},
         {293, 100},
         {311, 100}},
        // psFall
        {{329, 100},
         {311, 100},
         {293, 100},
         {311, 100},
         {349, 100},
         {329, 100},
         {311, 100},
         {329, 100},
         {370, 100},
         {349, 100},
         {329, 100},
         {349, 100}},
        // psChord
        {{494, 80},
         {466, 80},
         {440, 80},
         {415, 80},
         {392, 80},
         {370, 80},
         {349, 80},
         {329, 80},
         {311, 80},
         {293, 80},
         {277, 80},
         {261, 80}},
        // psWhisle
        {{523, 80}, {698, 80}, {784, 80}, {1046, 80}},
        // psHanging
        {{784, 80},
         {1046, 80},
         {830, 80},
         {1109, 80},
         {880, 80},
         {1174, 80},
         {932, 80},
         {1244, 80},
         {988, 80},
         {1318, 80},
         {1046, 80},
         {1397, 80}},
        // psClimb
        {{261, 80},
         {277, 80},
         {293, 80},
         {311, 80},
         {329, 80},
         {349, 80},
         {370, 80},
         {392, 80},
         {415, 80},
         {440, 80},
         {466, 80},
         {494, 80}},
    }};
    return table;
}

}  // namespace

// The result refers to a static table or a static empty list, so it stays valid after the call.
const std::vector<TCmd>& PresetTones(TPresetSound sound) {
    static const Tones none;
    const auto index = static_cast<int>(sound);
    if (index < 0 || index >= kPresetSoundCount) {
        return none;
    }
    return presets()[static_cast<std::size_t>(index)];
}

void TQueueList::Push(const TCmd& item) {
    if (!thread_.Started()) {
        return;  // nobody would ever play it
    }
    {
        // The lock ends with this block, before Wake takes the worker's mutex. The item is stored
        // before the wake, so the woken worker finds it.
        std::lock_guard lock(section_);
        items_.push_back(item);
    }
    thread_.Wake();
}

// The empty check and the removal share one lock, so a Clear from another thread can't come
// between them.
std::optional<TCmd> TQueueList::Pop() {
    std::lock_guard lock(section_);
    if (items_.empty()) {
        return std::nullopt;
    }
    TCmd item = items_.front();
    items_.pop_front();
    return item;
}

int TQueueList::Count() {
    std::lock_guard lock(section_);
    return static_cast<int>(items_.size());
}

void TQueueList::Clear() {
    std::lock_guard lock(section_);
    items_.clear();
}

TSoundThread::TSoundThread(TbtBeeper& beeper, platform::tone::ToneOutput& output, Clock& clock)
    : beeper_(beeper), output_(output), clock_(clock) {
    // The thread may run before this constructor returns. That works because thread_ is the last
    // member declared, so the mutex, the condition variable and the flags already exist.
    try {
        thread_ = platform::startThread([this] { Execute(); });
    } catch (const std::system_error& e) {
        // The beeper stays silent: its tones are queued and dropped, and nothing waits for
        // a thread that never ran.
        beeper_.Trace(std::string("Beeper: ") + e.what());
    }
}

TSoundThread::~TSoundThread() {
    Terminate();
}

void TSoundThread::Wake() {
    // The flag remembers a wake that arrives while the worker is playing and not waiting. Several
    // wakes merge into one, which is enough because one pass empties the queue.
    std::lock_guard lock(mutex_);
    wakePending_ = true;
    changed_.notify_all();
}

void TSoundThread::Terminate() {
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
        changed_.notify_all();
    }
    // A thread can't join itself, so a call from the worker only sets the flag. After a join the
    // thread is no longer joinable, which makes a second call, such as the destructor's, harmless.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void TSoundThread::Execute() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return terminated_ || wakePending_; });
            // Termination is tested before the pending wake, so tones still queued at that point
            // are not played.
            if (terminated_) {
                return;
            }
            // Cleared before the queue is drained: a tone pushed after the last Pop sets the flag
            // again and causes another pass. Clearing it afterwards could lose that wake.
            wakePending_ = false;
        }
        while (std::optional<TCmd> cmd = beeper_.queue_->Pop()) {
            Play(*cmd);
            std::lock_guard lock(mutex_);
            if (terminated_) {
                return;
            }
        }
    }
}

void TSoundThread::Play(const TCmd& cmd) {
    // A silent command still takes its full time, which keeps the rhythm of a sequence: {1, 200}
    // waits 200 ms without touching the output.
    if (cmd.Freq == kRest || cmd.Freq < kLowestTone || cmd.Freq > kHighestTone) {
        Sleep(cmd.Duration);
        return;
    }
    output_.toneOn(cmd.Freq);
    Sleep(cmd.Duration);
    // Reached after an interrupted sleep too, so termination doesn't leave the tone sounding.
    output_.toneOff();
}

// Wake notifies the same condition variable, but the predicate looks only at terminated_, so
// pushing a tone doesn't cut short the current one. The deadline is fixed once, so extra wakeups
// don't lengthen the wait.
bool TSoundThread::Sleep(std::uint32_t duration) {
    std::unique_lock lock(mutex_);
    const Millis deadline = clock_.deadlineAfter(duration);
    return !clock_.waitUntil(lock, changed_, deadline, [this] { return terminated_; });
}

TbtBeeper::TbtBeeper(TComponent* owner, std::shared_ptr<platform::tone::ToneOutput> output,
                     Clock& clock)
    : TComponentEx(owner), output_(std::move(output)) {
    if (!output_) {
        platform::tone::ToneOutputChoice choice = platform::tone::chooseToneOutput();
        output_ = std::move(choice.output);
        Trace(choice.note);
    }
    // The output must be settled by now, as the worker keeps a reference to it. The queue needs
    // the thread and so comes second; the worker doesn't touch queue_ until a Push has woken it.
    thread_ = std::make_unique<TSoundThread>(*this, *output_, clock);
    queue_ = std::make_unique<TQueueList>(*thread_);
}

TbtBeeper::~TbtBeeper() {
    Destroying();
    Stop();
    // Joins the worker while queue_ still exists, since the worker may be about to call Pop on it.
    thread_->Terminate();
    thread_.reset();
    queue_.reset();
}

void TbtBeeper::SetBeatDuration(TBeatDuration value) {
    if (value == beatDuration_) {
        return;
    }
    static constexpr std::uint32_t lengths[] = {500, 1000, 1500, 2000};
    const auto index = static_cast<std::size_t>(value);
    // A negative value becomes a huge index in the cast, so this one test refuses values on both
    // sides. A refused value leaves the duration and the length as they were; bd_1500 has index 2
    // and gives 1500.
    if (index >= std::size(lengths)) {
        return;
    }
    beatDuration_ = value;
    beatLength_ = lengths[index];
}

void TbtBeeper::Tone(std::uint16_t Freq, std::uint32_t Duration) {
    queue_->Push(TCmd{Freq, Duration});
}

void TbtBeeper::Pause(std::uint32_t Duration) {
    Tone(kRest, Duration);
}

void TbtBeeper::PlayPreset(TPresetSound Sound) {
    for (const TCmd& cmd : PresetTones(Sound)) {
        queue_->Push(cmd);
    }
}

void TbtBeeper::PlayPreset(int index) {
    if (index >= 0 && index < kPresetSoundCount) {
        PlayPreset(static_cast<TPresetSound>(index));
    }
}

void TbtBeeper::Stop() {
    queue_->Clear();
}

// The worker removes a tone before playing it, so this is already false while the last tone
// sounds.
bool TbtBeeper::Busy() {
    return queue_->Count() > 0;
}

}  // namespace korvane
