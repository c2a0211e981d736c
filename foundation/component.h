// The component base: owner/owned components, and TComponentEx, the base of nearly every
// non-visual component (settings store, tables, audio, the CAPI chain, the daemon).
//
// TComponent stands in for the platform's owned-component base: a Name, a Tag, an Owner
// and the list of owned components, and a "being destroyed" state.
//  - `TComponent(owner)` enters the new component in the owner's list (it does not give
//    the owner the object). A component that is destroyed leaves its owner's list; an owner
//    that is destroyed first detaches the components still in its list.
//  - `owner.CreateOwned<T>(args...)` makes a component that the owner also owns: it is
//    destroyed with the owner (last created first), as the platform's owner frees what it
//    owns.
//  - `Destroying()` marks the component as being destroyed. The owner calls it on each owned
//    component before destroying it, and the base destructor calls it; a derived destructor
//    that might still trace calls it first.
//
// TComponentEx adds a recursive lock, a status code with an event, a trace event and the
// resource module from which its message texts are loaded (ResText family).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/string_table.h"

namespace korvane {

class TComponent {
  public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // The owned components in the order they were entered.
    TComponent* Components(int index) const {
        return components_.at(static_cast<std::size_t>(index));
    }
    // The first owned component of that name (exact match), or nullptr.
    TComponent* FindComponent(const std::string& name) const;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::intptr_t Tag() const { return tag_; }
    void SetTag(std::intptr_t tag) { tag_ = tag; }

    void Destroying() { destroying_.store(true); }
    bool IsDestroying() const { return destroying_.load(); }

    // The class name without namespaces ("TCapiBasic"), from the dynamic type.
    std::string ClassName() const;

    // Creates a component owned by this one, destroyed with it.
    template <typename T, typename... Args>
    T& CreateOwned(Args&&... args) {
        auto object = std::make_unique<T>(this, std::forward<Args>(args)...);
        T& ref = *object;
        owned_.push_back(std::move(object));
        return ref;
    }

    // Destroys the components this one owns (last created first). Derived destructors
    // whose owned components use them call it first.
    void DestroyComponents();

  private:
    void InsertComponent(TComponent* child);
    void RemoveComponent(TComponent* child);

    TComponent* owner_;
    std::vector<TComponent*> components_;
    std::vector<std::unique_ptr<TComponent>> owned_;
    std::string name_;
    std::intptr_t tag_ = 0;
    std::atomic<bool> destroying_{false};
};

class TComponentEx : public TComponent {
  public:
    // (Sender, Code). Sender is the component that set the code unless a forwarder says
    // otherwise.
    using TErrorEvent = std::function<void(TComponent* sender, std::int32_t code)>;
    // (Sender, Text), Text in Windows-1252.
    using TTraceEvent = std::function<void(TComponent* sender, const std::string& text)>;

    // Takes the owner's resource module when the owner is a TComponentEx (so a component
    // created after a language switch speaks the current language), else the program's
    // own module. Derived classes that must see the module set SetResModule again in
    // their own constructor, as virtual calls do not reach them from here.
    explicit TComponentEx(TComponent* owner = nullptr);
    ~TComponentEx() override;

    // The lock, re-entrant for the owning thread.
    virtual void EnterLock();
    virtual void LeaveLock();
    void Lock() { EnterLock(); }
    void Unlock() { LeaveLock(); }

    // Status code and its event.
    std::int32_t ErrorCode() const { return errorCode_.load(); }
    // Stores the code; fires DoError(this, code) unless the code is 0 or error events are
    // disabled.
    virtual void SetErrorCode(std::int32_t code);
    // Calls OnError(sender, code) when assigned.
    virtual void DoError(TComponent* sender, std::int32_t code);
    void DisableErrorEvents() { errorEventsDisabled_.store(true); }
    void EnableErrorEvents() { errorEventsDisabled_.store(false); }
    bool ErrorEventsDisabled() const { return errorEventsDisabled_.load(); }

    // Trace hooks: DoTrace calls OnTrace(this, text) unless the component is being destroyed.
    virtual void DoTrace(const std::string& text);
    virtual void Trace(const std::string& text);
    virtual void TraceEmptyLine();

    // Describes the object: clears `lines` and adds "Class: <class name>". Descendants call
    // it first and add their own lines.
    virtual void GetInfo(std::vector<std::string>& lines);

    // Resource module: a different module is stored and passed on to every owned
    // TComponentEx, depth first in list order; the current one does nothing.
    // A null module stands for the program's own module.
    virtual void SetResModule(const ResModule& module);
    ResModule GetResModule() const;

    // English texts flag of the CAPI engine's info texts.
    bool EnglishTexts() const { return englishTexts_.load(); }
    void SetEnglishTexts(bool english) { englishTexts_.store(english); }

    // Text `id` from `module` (or the program's module when it has none) with the inserts
    // %1..%3; empty when the text is missing or malformed.
    static std::string ModuleResText(const ResModule& module, std::uint32_t id,
                                     const std::string& insert1 = {},
                                     const std::string& insert2 = {},
                                     const std::string& insert3 = {});
    std::string ResText(std::uint32_t id) const;
    std::string ResText1(std::uint32_t id, const std::string& s1) const;
    std::string ResText2(std::uint32_t id, const std::string& s1, const std::string& s2) const;
    std::string ResText3(std::uint32_t id, const std::string& s1, const std::string& s2,
                         const std::string& s3) const;

    // The system's text for an errno value, without a trailing line break; empty for a
    // value without a text.
    static std::string SysErrorText(int code);

    TErrorEvent OnError;
    TTraceEvent OnTrace;

  private:
    std::recursive_mutex lock_;
    std::atomic<std::int32_t> errorCode_{0};
    std::atomic<bool> errorEventsDisabled_{false};
    std::atomic<bool> englishTexts_{false};
    mutable std::mutex resMutex_;  // ResText may run on a worker while the module changes
    ResModule resModule_;
};

// Holds a component's lock for a scope.
class ComponentLock {
  public:
    explicit ComponentLock(TComponentEx& component) : component_(component) { component_.Lock(); }
    ~ComponentLock() { component_.Unlock(); }
    ComponentLock(const ComponentLock&) = delete;
    ComponentLock& operator=(const ComponentLock&) = delete;

  private:
    TComponentEx& component_;
};

// A re-entrant lock object for use outside a component. Also a BasicLockable, so
// std::lock_guard and std::unique_lock take it.
class TCriticalSection {
  public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

  private:
    std::recursive_mutex mutex_;
};

}  // namespace korvane
