/*
 * Exercises the component base class on small trees of owners and parts: error codes and their
 * event, tracing, ownership, text modules and locking. The tests attach lambdas to a component's
 * events and check what was collected in local vectors. The module tests compare shared pointers,
 * so they check which table a component holds and not just its texts. Text lookup goes from a
 * component's own module to the program's and ends in an empty string.
 */
#include "foundation/component.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>

namespace korvane {
namespace {

ResModule makeModule(const std::string& name, std::map<std::uint32_t, std::string> texts) {
    return std::make_shared<const StringTable>(name, std::move(texts));
}

// Traces from its destructor body, when the base part and its OnTrace handler still exist, so
// silence there must come from the component's own state.
class TTracingPart : public TComponentEx {
  public:
    using TComponentEx::TComponentEx;
    ~TTracingPart() override { Trace("bye"); }
};

TEST(Component, ErrorCodeAndItsEvent) {
    TComponentEx c;
    std::vector<std::int32_t> fired;
    TComponent* sender = nullptr;
    c.OnError = [&](TComponent* s, std::int32_t code) {
        sender = s;
        fired.push_back(code);
    };
    c.SetErrorCode(0);
    EXPECT_EQ(c.ErrorCode(), 0);
    EXPECT_TRUE(fired.empty());
    c.SetErrorCode(11);
    EXPECT_EQ(fired, std::vector<std::int32_t>{11});
    EXPECT_EQ(sender, &c);
    // Disabling holds back only the event: code 5 is still stored, while `fired` stays at the
    // single 11.
    c.DisableErrorEvents();
    c.SetErrorCode(5);
    EXPECT_EQ(c.ErrorCode(), 5);
    EXPECT_EQ(fired.size(), 1u);
    c.EnableErrorEvents();
    // Events are on again here, so the unchanged count shows that setting 0 is silent by itself.
    c.SetErrorCode(0);
    EXPECT_EQ(c.ErrorCode(), 0);
    EXPECT_EQ(fired.size(), 1u);
}

TEST(Component, TraceIsSilentWhileBeingDestroyed) {
    TComponentEx owner;
    std::vector<std::string> lines;
    auto& part = owner.CreateOwned<TTracingPart>();
    part.OnTrace = [&](TComponent*, const std::string& text) { lines.push_back(text); };
    part.Trace("hallo");
    part.TraceEmptyLine();
    EXPECT_EQ(lines, (std::vector<std::string>{"hallo", ""}));
    // Destroys the part while `lines` is still alive to be checked; `part` dangles from here on.
    owner.DestroyComponents();
    EXPECT_EQ(lines.size(), 2u);  // "bye" from the destructor fired nothing
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(Component, OwnershipAndLifetimes) {
    auto owner = std::make_unique<TComponentEx>();
    auto& a = owner->CreateOwned<TComponentEx>();
    a.SetName("a");
    // Registered with the owner but held by the unique_ptr, so the owner must not delete it.
    auto loose = std::make_unique<TComponentEx>(owner.get());
    loose->SetName("loose");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("loose"), loose.get());
    EXPECT_EQ(a.Owner(), owner.get());
    {
        // Construction registers it (2 to 3) and the end of the scope must remove it again, or the
        // owner would keep a dangling entry.
        TComponentEx shortLived(owner.get());
        EXPECT_EQ(owner->ComponentCount(), 3);
    }
    EXPECT_EQ(owner->ComponentCount(), 2);
    owner.reset();  // destroys `a`, detaches `loose`
    EXPECT_EQ(loose->Owner(), nullptr);
}

TEST(Component, ResModulePropagatesDepthFirstAndStopsAtEqualValues) {
    const ResModule english = makeModule("isdn_uk.dll", {{1, "one"}});
    TComponentEx top;
    auto& child = top.CreateOwned<TComponentEx>();
    auto& grandChild = child.CreateOwned<TComponentEx>();
    top.SetResModule(english);
    EXPECT_EQ(child.GetResModule(), english);
    EXPECT_EQ(grandChild.GetResModule(), english);

    // The current value does nothing, also for owned components holding another module.
    child.SetResModule(nullptr);
    // A null module reads back as the program's module, not as null.
    EXPECT_EQ(child.GetResModule(), programModule());
    top.SetResModule(english);
    EXPECT_EQ(child.GetResModule(), programModule());

    // Created after a language switch: takes its owner's module.
    auto& late = top.CreateOwned<TComponentEx>();
    EXPECT_EQ(late.GetResModule(), english);
    TComponentEx orphan;
    EXPECT_EQ(orphan.GetResModule(), programModule());
}

TEST(Component, ResTextLooksUpAndFormats) {
    TComponentEx c;
    c.SetResModule(
        makeModule("x", {{10, "Datei %1 fehlt (%2)"}, {11, "%1/%2/%3/%4"}, {12, "%1!d"}}));
    // An insert without an argument becomes empty: only %1 is given, so the parentheses stay bare.
    EXPECT_EQ(c.ResText1(10, "a.wav"), "Datei a.wav fehlt ()");
    EXPECT_EQ(c.ResText3(11, "1", "2", "3"), "1/2/3/");
    EXPECT_EQ(c.ResText2(11, "1", "2"), "1/2//");
    EXPECT_EQ(c.ResText(12), "");     // malformed: empty
    EXPECT_EQ(c.ResText(65000), "");  // missing everywhere: empty
}

TEST(Component, TextFallsBackToTheProgramModule) {
    const ResModule program = makeModule("", {{7, "nur deutsch"}, {8, "deutsch"}});
    const ResModule english = makeModule("isdn_uk.dll", {{8, "english"}, {9, ""}});
    EXPECT_EQ(lookupResText(english, program, 7), "nur deutsch");
    EXPECT_EQ(lookupResText(english, program, 8), "english");
    EXPECT_EQ(lookupResText(english, program, 9), "");  // an empty text counts as missing
    EXPECT_EQ(lookupResText(nullptr, nullptr, 7), "");
}

TEST(Component, InfoLockAndSystemTexts) {
    TTracingPart part;
    std::vector<std::string> lines = {"old"};
    // The old content is replaced, and the name is that of the derived class without its
    // namespace.
    part.GetInfo(lines);
    EXPECT_EQ(lines, std::vector<std::string>{"Class: TTracingPart"});

    {
        ComponentLock outer(part);
        ComponentLock inner(part);  // re-entrant for the owning thread
    }

    EXPECT_EQ(TComponentEx::SysErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(TComponentEx::SysErrorText(99999), "");

    TCriticalSection cs;
    // The second guard on the same thread would deadlock if the section were not recursive.
    std::lock_guard outer(cs);
    std::lock_guard inner(cs);
}

}  // namespace
}  // namespace korvane
