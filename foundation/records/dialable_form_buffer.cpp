/*
 * Builds up to three forms back to back in one buffer, recording where each begins and ends and
 * the hash of its key. Start sets the bound and Put appends without checking it. EndForm then
 * closes the form and opens the next.
 */
#include "foundation/records/dialable_form_buffer.h"

#include <cstring>

namespace korvane {
namespace {

// Keys are a few characters: compared in place rather than by a call.
bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void TDialableFormBuffer::Start(std::size_t bound) {
    // Earlier text is discarded here, so nothing is copied over.
    if (bound > capacity_) {
        heap_ = std::make_unique_for_overwrite<char[]>(bound);
        text_ = heap_.get();
        capacity_ = bound;
    }
    size_ = 0;
    count_ = 0;
    formStart_ = 0;
}

void TDialableFormBuffer::Put(std::string_view text) {
    // An empty view may hold a null pointer, which memcpy must not get.
    if (!text.empty()) {
        std::memcpy(text_ + size_, text.data(), text.size());
        size_ += text.size();
    }
}

void TDialableFormBuffer::EndForm() {
    if (count_ < kForms) {
        begins_[count_] = formStart_;
        ends_[count_] = size_;
        // A number's forms mostly end alike: an equal key has the hash already taken.
        const std::string_view key = TDialableIndex::KeyOf(Form(count_));
        // Forms 030123456 and +4930123456 share the key 123456, so one hash serves both.
        hashes_[count_] = count_ > 0 && sameKey(key, TDialableIndex::KeyOf(Form(count_ - 1)))
                              ? hashes_[count_ - 1]
                              : TDialableIndex::KeyHash(key);
        ++count_;
        formStart_ = size_;
    } else {
        // Rewinding drops the surplus form's characters.
        size_ = formStart_;
    }
}

void TDialableFormBuffer::RepeatForm() {
    if (count_ > 0 && count_ < kForms) {
        // The repeat points at the same characters, taking no room from the bound.
        begins_[count_] = begins_[count_ - 1];
        ends_[count_] = ends_[count_ - 1];
        hashes_[count_] = hashes_[count_ - 1];
        ++count_;
    }
}

void TDialableFormBuffer::SetAllForms(std::string_view form) {
    Start(form.size());
    Put(form);
    EndForm();
    RepeatForm();
    RepeatForm();
}

}  // namespace korvane
