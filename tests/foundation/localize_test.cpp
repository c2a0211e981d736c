/*
 * Checks how the program changes its text language while it runs. SetLanguageList gives the names
 * and modules to choose from, SetLanguage loads one or falls back to Default, and the chosen
 * string table then goes to owned components and, as a message, to registered windows. The tests
 * also cover how long a table lives and what happens to windows that have been destroyed or belong
 * to another thread.
 */
#include "foundation/localize.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/msg/message_loop.h"

namespace korvane {
namespace {

using platform::LResult;
using platform::Message;
using platform::MessageLoop;
using platform::TargetHandle;

const std::vector<std::string> kLanguages = {"English=isdn_uk.dll", "Klingon=tlh_missing.dll",
                                             "Default=isdn_uk.dll"};

// A window that counts its language messages and keeps the module of the last one.
struct Window {
    // The handler captures this, so a Window must stay at its address as long as its target can
    // get messages.
    explicit Window(MessageLoop& loop)
        : handle(loop.createTarget([this](const Message& m) -> LResult {
              if (m.Msg == WM_LANGUAGECHANGED) {
                  ++notified;
                  // wParam carries the table as a plain pointer, which does not keep it alive; the
                  // tests only compare it.
                  module = reinterpret_cast<const StringTable*>(m.wParam);
              }
              return 0;
          })) {}
    TargetHandle handle;
    int notified = 0;
    const StringTable* module = nullptr;
};

const std::string kEnglishModule = "isdn_uk.dll";

TEST(Localize, StartsWithTheProgramsOwnTexts) {
    TLocalize localize;
    EXPECT_EQ(localize.GetLanguage(), "Default");
    EXPECT_EQ(localize.GetResModule(), programModule());
    EXPECT_EQ(localize.ModuleFile(), "");
    EXPECT_TRUE(localize.LanguageList().empty());
    EXPECT_EQ(WM_LANGUAGECHANGED, 0x2B0Eu);
}

TEST(Localize, LanguageListNeverNamesAModuleForDefault) {
    TLocalize localize;
    localize.SetLanguageList(&kLanguages);
    EXPECT_EQ(localize.LanguageList(),
              (std::vector<std::string>{"English=isdn_uk.dll", "Klingon=tlh_missing.dll"}));
    EXPECT_TRUE(localize.LanguageAvailable("English"));
    EXPECT_TRUE(localize.LanguageAvailable("German"));  // needs no module
    EXPECT_FALSE(localize.LanguageAvailable("Klingon"));
    // The list passed in names a module for Default, yet Default must still use the program's own
    // table.
    localize.SetLanguage("Default");
    EXPECT_EQ(localize.GetResModule(), programModule());
}

TEST(Localize, SwitchesAndFallsBackToDefault) {
    TLocalize localize;
    localize.SetLanguageList(&kLanguages);
    struct Case {
        const char* name;
        const char* language;
        bool english;
    };
    // The order matters: the names that fail come after English, so they must bring back Default
    // and not leave the English table in place. The last two rows switch to English and back once
    // more.
    const Case cases[] = {
        {"English", "English", true},
        {"english", "english", true},     // names compare without case
        {"Klingon", "Default", false},    // listed, but its module fails to load
        {"Esperanto", "Default", false},  // not listed
        {"English", "English", true},
        {"Default", "Default", false},
    };
    for (const Case& c : cases) {
        localize.SetLanguage(c.name);
        EXPECT_EQ(localize.GetLanguage(), c.language) << c.name;
        ASSERT_NE(localize.GetResModule(), nullptr);
        EXPECT_EQ(localize.GetResModule()->name(), c.english ? kEnglishModule : "") << c.name;
        EXPECT_EQ(localize.ModuleFile(), c.english ? kEnglishModule : "") << c.name;
        EXPECT_EQ(localize.ResText(50000),
                  c.english ? "Ready" : localize.ModuleResText(programModule(), 50000))
            << c.name;
    }
}

TEST(Localize, OwnedComponentsGetTheModule) {
    TLocalize localize;
    TComponentEx& owned = localize.CreateOwned<TComponentEx>();
    TComponentEx& nested = owned.CreateOwned<TComponentEx>();
    localize.SetLanguageList(&kLanguages);
    localize.SetLanguage("English");
    EXPECT_EQ(owned.GetResModule(), localize.GetResModule());
    EXPECT_EQ(nested.ResText1(50112, "x"), "Request error: x");
    localize.SetLanguage("Default");
    EXPECT_EQ(nested.GetResModule(), programModule());
}

TEST(Localize, AModuleLivesWhileAComponentHoldsIt) {
    TLocalize localize;
    localize.SetLanguageList(&kLanguages);
    localize.SetLanguage("English");
    auto holder = std::make_unique<TComponentEx>();  // not owned: keeps what it was given
    holder->SetResModule(localize.GetResModule());
    // The weak pointer watches the table without holding it. After the switch, holder has the last
    // strong reference; expired() at the end shows that localize keeps no copy of an earlier
    // table.
    const std::weak_ptr<const StringTable> english = localize.GetResModule();

    localize.SetLanguage("Default");
    ASSERT_FALSE(english.expired());
    EXPECT_EQ(holder->ResText(50000), "Ready");
    holder.reset();
    EXPECT_TRUE(english.expired());
}

TEST(Localize, WindowsAreNotifiedOnRegistrationAndEverySwitch) {
    MessageLoop loop;
    TLocalize localize;
    localize.SetLanguageList(&kLanguages);
    Window first(loop);
    localize.RegisterWindow(first.handle);
    localize.RegisterWindow(first.handle);  // once only
    // Registering sends the current table at once. The second call for the same handle neither
    // sends again nor adds an entry.
    EXPECT_EQ(first.notified, 1);
    EXPECT_EQ(first.module, programModule().get());
    EXPECT_EQ(localize.Windows().size(), 1u);

    localize.SetLanguage("English");
    EXPECT_EQ(first.notified, 2);
    EXPECT_EQ(first.module, localize.GetResModule().get());

    Window later(loop);
    localize.RegisterWindow(later.handle);
    EXPECT_EQ(later.notified, 1);
    EXPECT_EQ(later.module, localize.GetResModule().get());
    EXPECT_EQ(first.notified, 2);

    localize.UnregisterWindow(first.handle);
    localize.SetLanguage("Default");
    EXPECT_EQ(first.notified, 2);
    EXPECT_EQ(later.notified, 2);
}

TEST(Localize, AWindowThatHasGoneIsDroppedAndGetsNothing) {
    MessageLoop loop;
    TLocalize localize;
    Window gone(loop);
    Window stays(loop);
    localize.RegisterWindow(gone.handle);
    localize.RegisterWindow(stays.handle);
    platform::destroyTarget(gone.handle);
    EXPECT_FALSE(localize.NotifyWindow(gone.handle));
    EXPECT_EQ(localize.Windows(), std::vector<TargetHandle>{stays.handle});
    localize.SetLanguage("Default");
    // gone got only the message from its registration. stays has that one and one from
    // SetLanguage, which notifies even though Default was already the language.
    EXPECT_EQ(gone.notified, 1);
    EXPECT_EQ(stays.notified, 2);

    Window closing(loop);
    localize.RegisterWindow(closing.handle);
    platform::destroyTarget(closing.handle);
    localize.NotifyWindows();
    EXPECT_EQ(localize.Windows(), std::vector<TargetHandle>{stays.handle});
}

TEST(Localize, AWindowOfAnotherThreadHasItsTextsWhenTheSwitchReturns) {
    MessageLoop loop;
    // Atomic because the handler runs on the other thread while this one reads the count.
    std::atomic<int> notified{0};
    std::promise<std::pair<MessageLoop*, TargetHandle>> created;
    std::thread other([&] {
        MessageLoop own;
        const TargetHandle window = own.createTarget([&](const Message& m) -> LResult {
            if (m.Msg == WM_LANGUAGECHANGED) {
                ++notified;
            }
            return 0;
        });
        // Hands over the loop only after the window exists. own lives on this thread's stack, so
        // the pointer holds until run() has returned.
        created.set_value({&own, window});
        own.run();
    });
    const auto [otherLoop, window] = created.get_future().get();
    TLocalize localize;
    localize.SetLanguageList(&kLanguages);
    localize.RegisterWindow(window);
    // Read without any waiting: RegisterWindow, and SetLanguage below, must return only after the
    // other thread has handled the message.
    EXPECT_EQ(notified.load(), 1);
    localize.SetLanguage("English");
    EXPECT_EQ(notified.load(), 2);
    // Ends run() on the other thread, without which join() would wait forever.
    otherLoop->quit();
    other.join();
}

}  // namespace
}  // namespace korvane
