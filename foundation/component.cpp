/*
 * Links components into an owner tree and gives TComponentEx its error, trace and message text
 * services. The raw pointers in components_ list what was entered under an owner, while owned_
 * holds the objects the owner frees. Status codes and traces end in the OnError and OnTrace
 * events. The ResText methods share ModuleResText, which looks a text up and fills in its inserts,
 * and a change of module runs down the tree through SetResModule.
 */
#include "foundation/component.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "foundation/class_name.h"
#include "foundation/message_text.h"

namespace korvane {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_ != nullptr) {
        owner_->InsertComponent(this);
    }
}

// Owned components go first, and each takes itself out of components_ through RemoveComponent.
// What is left belongs to someone else and only loses its owner pointer, so that its own
// destructor does not reach back into this object later.
TComponent::~TComponent() {
    Destroying();
    DestroyComponents();
    for (TComponent* child : components_) {
        child->owner_ = nullptr;
    }
    components_.clear();
    if (owner_ != nullptr) {
        owner_->RemoveComponent(this);
    }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (TComponent* child : components_) {
        if (child->Name() == name) {
            return child;
        }
    }
    return nullptr;
}

std::string TComponent::ClassName() const {
    // Called from a constructor or destructor, typeid gives the class whose constructor or
    // destructor is running, not the final one.
    return className(typeid(*this));
}

void TComponent::DestroyComponents() {
    while (!owned_.empty()) {
        // The object leaves owned_ before it dies, so code run by its destructor finds the list in
        // order. The loop tests the list anew each round and so also takes components added
        // meanwhile.
        std::unique_ptr<TComponent> last = std::move(owned_.back());
        owned_.pop_back();
        last->Destroying();
        last.reset();
    }
}

void TComponent::InsertComponent(TComponent* child) {
    components_.push_back(child);
}

void TComponent::RemoveComponent(TComponent* child) {
    const auto it = std::find(components_.begin(), components_.end(), child);
    if (it != components_.end()) {
        components_.erase(it);
    }
}

TComponentEx::TComponentEx(TComponent* owner) : TComponent(owner) {
    const auto* parent = dynamic_cast<const TComponentEx*>(owner);
    resModule_ = parent != nullptr ? parent->GetResModule() : programModule();
}

TComponentEx::~TComponentEx() {
    Destroying();
}

void TComponentEx::EnterLock() {
    lock_.lock();
}

void TComponentEx::LeaveLock() {
    lock_.unlock();
}

void TComponentEx::SetErrorCode(std::int32_t code) {
    // Stored before the event, so a handler that reads ErrorCode() sees the new code.
    errorCode_.store(code);
    if (code != 0 && !errorEventsDisabled_.load()) {
        DoError(this, code);
    }
}

void TComponentEx::DoError(TComponent* sender, std::int32_t code) {
    if (OnError) {
        OnError(sender, code);
    }
}

void TComponentEx::DoTrace(const std::string& text) {
    if (OnTrace && !IsDestroying()) {
        OnTrace(this, text);
    }
}

void TComponentEx::Trace(const std::string& text) {
    DoTrace(text);
}

void TComponentEx::TraceEmptyLine() {
    DoTrace(std::string());
}

void TComponentEx::GetInfo(std::vector<std::string>& lines) {
    lines.clear();
    lines.push_back("Class: " + ClassName());
}

ResModule TComponentEx::GetResModule() const {
    std::lock_guard guard(resMutex_);
    return resModule_;
}

void TComponentEx::SetResModule(const ResModule& module) {
    const ResModule& wanted = module ? module : programModule();
    {
        std::lock_guard guard(resMutex_);
        // An unchanged module ends the call without visiting the children, even if one of them was
        // given another module.
        if (wanted == resModule_) {
            return;
        }
        resModule_ = wanted;
    }
    // resMutex_ is not recursive, so it is released before this walk; a child that reads this
    // component's module would otherwise deadlock. The walk follows components_, which includes
    // children this component does not own, but a plain TComponent is skipped with all below it.
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* child = dynamic_cast<TComponentEx*>(Components(i))) {
            child->SetResModule(wanted);
        }
    }
}

std::string TComponentEx::ModuleResText(const ResModule& module, std::uint32_t id,
                                        const std::string& insert1, const std::string& insert2,
                                        const std::string& insert3) {
    const std::string text = lookupResText(module, programModule(), id);
    if (text.empty()) {
        return {};
    }
    // Three inserts are passed in each case; ResText1, for example, leaves the second and third
    // empty.
    const std::array<std::string, 3> inserts = {insert1, insert2, insert3};
    return formatMessageText(text, inserts).value_or(std::string());
}

std::string TComponentEx::ResText(std::uint32_t id) const {
    return ModuleResText(GetResModule(), id);
}

std::string TComponentEx::ResText1(std::uint32_t id, const std::string& s1) const {
    return ModuleResText(GetResModule(), id, s1);
}

std::string TComponentEx::ResText2(std::uint32_t id, const std::string& s1,
                                   const std::string& s2) const {
    return ModuleResText(GetResModule(), id, s1, s2);
}

std::string TComponentEx::ResText3(std::uint32_t id, const std::string& s1, const std::string& s2,
                                   const std::string& s3) const {
    return ModuleResText(GetResModule(), id, s1, s2, s3);
}

std::string TComponentEx::SysErrorText(int code) {
    // strerrordesc_np knows exactly which codes have a text (strerror would invent
    // "Unknown error N") and needs no buffer.
    const char* text = strerrordesc_np(code);
    if (text == nullptr) {
        return {};
    }
    std::string out(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

}  // namespace korvane
