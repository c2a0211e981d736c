/*
 * Turns the A-law bytes of two call sides into PCM and writes them to one file. In the mono modes
 * WriteSide passes the chosen side straight to writeMono. In stereo each side goes into its own
 * queue, and writeStereoPairs writes as many frames as both queues can supply. Silence fills in
 * for a side that lags too far or has not spoken, and Close evens out the rest.
 */
#include "audio/recorder/alaw_mix_stream.h"

#include <algorithm>

#include "audio/codec/alaw.h"

namespace korvane {

TAlawMixStream::TAlawMixStream(const std::string& fileName, bool useMp3, std::uint8_t mode)
    : useMp3_(useMp3), fileName_(fileName), requestedMode_(mode) {
    Open();
}

TAlawMixStream::~TAlawMixStream() {
    Close();
}

void TAlawMixStream::Open() {
    if (isOpen_ || requestedMode_ < kModeSide1 || requestedMode_ > kModeStereo) {
        return;
    }
    // Held locally until Open succeeds, so an exception leaves target_ and isOpen_ as they were.
    auto target = std::make_unique<TWavMP3SelectStream>();
    target->Open(fileName_, requestedMode_ == kModeStereo ? WaveFormats[6] : WaveFormats[2],
                 useMp3_);
    target_ = std::move(target);
    writtenFileName_ = target_->FileName();
    queue1_ = std::make_unique<TDataQueue>();
    queue2_ = std::make_unique<TDataQueue>();
    // Needs the queues to exist, since SetMode passes over missing ones and their capacity would
    // stay unset.
    SetMode(requestedMode_);
    isOpen_ = true;
}

void TAlawMixStream::SetMode(std::uint8_t mode) {
    for (TDataQueue* q : {queue1_.get(), queue2_.get()}) {
        if (q == nullptr) {
            continue;
        }
        if (mode == kModeStereo) {
            q->SetCapacity(kStereoQueueCapacity);
            // Taken from the queue after its capacity is set, so the limit follows the new size.
            q->SetMaxUnreadData(q->Capacity());
        } else {
            q->SetCapacity(0);
        }
    }
    mode_ = mode;
}

void TAlawMixStream::padWithSilence(TDataQueue& queue, int count) {
    if (count <= 0) {
        return;
    }
    // Silence is not the side's own voice: the flag keeps telling whether it ever spoke.
    const bool spoke = queue.DataWritten();
    silence_.resize(static_cast<std::size_t>(count));
    FillAlawSilence(silence_.data(), count);
    int written = 0;
    queue.Write(silence_.data(), count, written);
    queue.SetDataWritten(spoke);
}

void TAlawMixStream::WriteSide(int side, const std::uint8_t* data, int count) {
    if (!isOpen_ || (side != 1 && side != 2) || count <= 0) {
        return;
    }
    if (mode_ == kModeSide1 || mode_ == kModeSide2) {
        if (side == mode_) {
            writeMono(data, count);
        }
        return;
    }
    if (mode_ != kModeStereo) {
        return;
    }
    TDataQueue& own = queue(side);
    // 3 - side turns 1 into 2 and 2 into 1.
    TDataQueue& other = queue(3 - side);
    while (count > 0) {
        // Longer input is cut up so that each piece fits an empty queue.
        const int piece = std::min(count, own.MaxUnreadData());
        if (piece <= 0) {
            return;
        }
        // With a limit of 20000, 19900 bytes waiting and a piece of 160, the other side gets 19900
        // bytes of silence if it has none queued, and the pairs are written to make room.
        if (own.UnreadCount() + piece > own.MaxUnreadData()) {
            // The other side has delivered nothing for longer than the queue bridges: its
            // gap is silence, so that this side's audio is written instead of dropped.
            padWithSilence(other, own.UnreadCount() - other.UnreadCount());
            writeStereoPairs();
        }
        int written = 0;
        own.Write(data, piece, written);
        // Until the other side first delivers, each piece is paired with silence at once and does
        // not wait. padWithSilence restores the flag, so this goes on until real data arrives.
        if (!other.DataWritten()) {
            padWithSilence(other, piece);
        }
        writeStereoPairs();
        data += piece;
        count -= piece;
    }
}

void TAlawMixStream::writeMono(const std::uint8_t* data, int count) {
    if (!target_ || count <= 0) {
        return;
    }
    pcm_.resize(static_cast<std::size_t>(count));
    AlawToPcm(data, count, pcm_.data());
    int done = 0;
    target_->Write(pcm_.data(), 2 * count, done);
    framesWritten_ += static_cast<std::uint64_t>(done / 2);
}

void TAlawMixStream::writeStereoPairs() {
    if (mode_ != kModeStereo || !target_) {
        return;
    }
    const int n = std::min(queue1_->UnreadCount(), queue2_->UnreadCount());
    if (n <= 0) {
        return;
    }
    pcm_.resize(2 * static_cast<std::size_t>(n));
    AlawPairsToPcm(queue1_->ReadPointer(), queue2_->ReadPointer(), n, pcm_.data());
    int done = 0;
    target_->Write(pcm_.data(), 4 * n, done);
    framesWritten_ += static_cast<std::uint64_t>(done / 4);
    // Only frames the file took leave the queues, by the same number on both sides to keep them in
    // step: if 600 of 640 bytes went in, 150 frames are skipped and 10 stay.
    queue1_->Skip(done / 4);
    queue2_->Skip(done / 4);
}

void TAlawMixStream::flushSide(int side) {
    TDataQueue& q = queue(side);
    const int n = q.UnreadCount();
    if (n > 0) {
        writeMono(q.ReadPointer(), n);
        q.Skip(n);
    }
}

bool TAlawMixStream::Close() {
    if (!isOpen_) {
        return true;
    }
    writeStereoPairs();
    if (mode_ == kModeStereo) {
        // The pairs are already written, so normally one queue at most holds bytes. If side 1 has
        // 300 left and side 2 none, side 2 gets 300 bytes of silence.
        const bool firstLonger = queue1_->UnreadCount() > 0;
        TDataQueue& longer = firstLonger ? *queue1_ : *queue2_;
        TDataQueue& shorter = firstLonger ? *queue2_ : *queue1_;
        padWithSilence(shorter, longer.UnreadCount() - shorter.UnreadCount());
        writeStereoPairs();
    } else if (mode_ == kModeSide1 || mode_ == kModeSide2) {
        flushSide(mode_);
    }
    const bool ok = target_->Close();
    // Read after Close, whose last flush can still fail, and before the reset, after which
    // WriteError falls back on this copy.
    writeError_ = target_->WriteError();
    target_.reset();
    queue1_.reset();
    queue2_.reset();
    isOpen_ = false;
    return ok;
}

}  // namespace korvane
