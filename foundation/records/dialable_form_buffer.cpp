#include "foundation/records/dialable_form_buffer.h"

#include <cstring>

namespace korvane {

void TDialableFormBuffer::Start(std::size_t bound) {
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
    if (!text.empty()) {
        std::memcpy(text_ + size_, text.data(), text.size());
        size_ += text.size();
    }
}

void TDialableFormBuffer::EndForm() {
    if (count_ < kForms) {
        begins_[count_] = formStart_;
        ends_[count_] = size_;
        hashes_[count_] = TDialableIndex::KeyHash(Form(count_));
        ++count_;
        formStart_ = size_;
    } else {
        size_ = formStart_;
    }
}

void TDialableFormBuffer::RepeatForm() {
    if (count_ > 0 && count_ < kForms) {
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
