// The hidden main form ends the program when asked, but never from inside a modal loop
// that runs, such as the own-number popup's: the request is recorded and carried out once
// the loop has ended; a message box that waits for a user who may be away is closed by it.
// Its tray icon tells when new recordings wait. A switch with blanks on the command line is
// taken whole. A start that cannot reach the CAPI says once in a box what to do, and the
// windows work; so does a start whose remote-control port another user holds. It tells the
// two-way provider link every line state it broadcasts, takes a provider that comes after its
// start, whose call then follows the telephone's, and saves which windows were shown when it
// goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "daemon/command_options.h"
#include "daemon/links/tsp_client.h"
#include "daemon/settings_values.h"
#include "foundation/records/call_log_records.h"
#include "platform/localipc/copy_data.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/udp_port_of_another_user.h"

namespace korvane::test {
namespace {

TEST_F(MainWindowTest, ANumberWithBlanksOnTheCommandLineIsDialledWhole) {
    start({}, {"-Q", "-N+49 (30) 123456"});
    EXPECT_TRUE(pump([&] { return simSays("call ", "30123456 cip="); }, 30000))
        << "the number was cut at its first blank";
}

TEST_F(MainWindowTest, AnEndRequestDuringTheWindowsModalLoopIsCarriedOutAfterIt) {
    start();
    int ends = 0;
    hidden->OnEnd = [&] { ++ends; };
    QMenu& popup = *window->MsnMenu();
    int endsWhileOpen = -1;
    bool pendingWhileOpen = false;
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, [&] {
        ask.stop();
        TDaemonCommandOptions quit;
        quit.SwitchX = 1;  // "-X": the running telephone is asked to end
        daemon->ExecuteCommand(quit);
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Once the request has reached the hidden form, the popup is still open.
        if (window->QuitWithoutConfirm) {
            watch.stop();
            endsWhileOpen = ends;
            pendingWhileOpen = hidden->EndPending();
            popup.close();
        }
    });
    ask.start(0);
    watch.start(5);
    window->RunModal([&] { return popup.exec(QPoint(0, 0)); });
    EXPECT_EQ(endsWhileOpen, 0);
    EXPECT_TRUE(pendingWhileOpen);
    EXPECT_EQ(ends, 0);  // not from inside the loop that just returned either
    ASSERT_TRUE(pump([&] { return ends == 1; }));
    EXPECT_FALSE(hidden->EndPending());
    pump([] { return false; }, 200);
    EXPECT_EQ(ends, 1);
}

// Notes what holds when a window hides: still inside its modal loop.
class HideWatch : public QObject {
  public:
    HideWatch(QWidget& window, std::function<void()> onHide) : onHide_(std::move(onHide)) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && onHide_) {
            onHide_();
            onHide_ = nullptr;
        }
        return false;
    }

  private:
    std::function<void()> onHide_;
};

// One of the daemon's messages waits in its box for a user who is away, and "-X" comes: the
// box closes (nobody may be there to answer it) and the end follows once its loop returned.
TEST_F(MainWindowTest, AnEndRequestWhileADaemonsMessageBoxIsOpenClosesItAndEnds) {
    start();
    int ends = 0;
    hidden->OnEnd = [&] { ++ends; };
    // As the program shows the daemon's messages: a warning box over the telephone window.
    hidden->ShowError = [&](const QString& caption, const QString& text) {
        QMessageBox::warning(window, caption, text);
    };
    std::unique_ptr<HideWatch> watch;
    int endsAtClose = -1;
    QTimer ask;  // once the box is up, "-X"
    QObject::connect(&ask, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ask.stop();
            watch = std::make_unique<HideWatch>(*box, [&] { endsAtClose = ends; });
            TDaemonCommandOptions quit;
            quit.SwitchX = 1;
            daemon->ExecuteCommand(quit);
        }
    });
    bool closedByGuard = false;
    QTimer guard;  // where the request did not close the box
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        closedByGuard = true;
        if (QWidget* open = QApplication::activeModalWidget()) {
            open->close();
        }
    });
    bool reported = false;
    QTimer report;  // the box runs its loop inside the daemon's report
    report.setSingleShot(true);
    QObject::connect(&report, &QTimer::timeout, [&] {
        daemon->ReportError("Kernel", "Eine Meldung, die niemand liest.");
        reported = true;
    });
    report.start(0);
    ask.start(20);
    guard.start(30000);
    ASSERT_TRUE(pump([&] { return reported; }, 40000));
    ASSERT_NE(watch, nullptr) << "no message box was shown";
    EXPECT_FALSE(closedByGuard) << "the end request left the message box open";
    EXPECT_EQ(endsAtClose, 0);  // not from inside the box's loop
    ASSERT_TRUE(pump([&] { return ends == 1; }));
    pump([] { return false; }, 200);
    EXPECT_EQ(ends, 1);
}

// A TCP port of this machine where nothing listens: bound, never listening, so that every
// connection to it is refused while the object lives.
class RefusingPort {
  public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("no port to refuse connections on");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    unsigned port() const { return port_; }

  private:
    int fd_;
    unsigned port_ = 0;
};

// Without a reachable CAPI the telephone starts all the same: one box says what is wrong and
// what to do, in the window's language, with no second box and no internals, and the
// telephone window with its lists and its options works, so that the setting can be mended.
TEST_F(MainWindowTest, AStartThatCannotReachTheCapiSaysWhatToDoAndGoesOn) {
    RefusingPort nobody;
    std::ofstream(sim.folder() + "/.capi20rc")
        << "REMOTE rcapi 127.0.0.1 " << nobody.port() << "\n";
    const std::string server = "127.0.0.1:" + std::to_string(nobody.port());
    for (const char* language : {"Default", "English"}) {
        SCOPED_TRACE(language);
        const bool english = std::string(language) == "English";
        ASSERT_EQ(startKeepingBoxes([&](TEZRegistry& store) {
                      store.WriteValue("Windows\\Language", Variant(std::string(language)));
                  }),
                  kDaemonStarted);
        const auto& shown = boxes;
        window = hidden->MainForm();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(shown.size(), 1u)
            << shown.back().first.toStdString() << ": " << shown.back().second.toStdString();
        EXPECT_EQ(shown[0].first, "CAPI");
        const std::string text = shown[0].second.toStdString();
        EXPECT_NE(text.find(english ? "CAPI cannot be reached: no CAPI server answers at " + server
                                    : "Die CAPI ist nicht erreichbar: unter " + server),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("scripts/sim-demo start"), std::string::npos) << text;
        EXPECT_NE(text.find(sim.folder() + "/.capi20rc"), std::string::npos) << text;
        EXPECT_NE(text.find(english ? "Korvane goes on without CAPI" : "ohne CAPI weiter"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("RegisterCapi"), std::string::npos) << text;

        // The lists open from the telephone window's button, and so do the options.
        window->show();
        ASSERT_TRUE(pump([&] { return button("BtnPhoneBook")->isEnabled(); }));
        click("BtnPhoneBook");
        EXPECT_TRUE(pump(
            [&] { return hidden->ListsForm() != nullptr && hidden->ListsForm()->isVisible(); }));
        QString modal;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                modal = dialog->objectName();
                if (auto* options = qobject_cast<QDialog*>(dialog)) {
                    options->reject();
                }
            }
        });
        closer.start(20);
        click("BtnPreferences");
        closer.stop();
        EXPECT_EQ(modal, "TfrmOptionen");
        hidden.reset();
        daemon.reset();
        window = nullptr;
    }
    localize.SetLanguage("Default");
}

// Another user's program holds the remote control's port: the start says so once, in the
// program's language (the box's caption too), naming the port and whose it is, and what to
// do; the telephone starts all the same.
TEST_F(MainWindowTest, ARemoteControlPortAnotherUserHoldsIsSaidAtTheStart) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's socket needs root";
    }
    const uid_t uid = testing::detail::unusedUserId();
    const testing::UdpPortOfAnotherUser holder(uid);
    ASSERT_TRUE(holder.holds());
    const std::string port = std::to_string(holder.port());
    const std::string id = std::to_string(uid);
    struct Case {
        const char* language;
        const char* caption;
        std::string says;
    };
    const Case cases[] = {
        {"Default", "Fernsteuerung",
         "Die Fernsteuerung kann den UDP-Port " + port +
             " nicht öffnen: ein Programm der Benutzer-ID " + id + " belegt ihn."},
        {"English", "Remote control",
         "The remote control cannot open UDP port " + port + ": a program of user id " + id +
             " holds it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_EQ(startKeepingBoxes([&](TEZRegistry& store) {
                      store.WriteValue("Windows\\Language", Variant(std::string(c.language)));
                      store.WriteValue("Remote\\EnableServer", Variant(true));
                      store.WriteValue("Remote\\ListenPort",
                                       Variant(static_cast<std::int32_t>(holder.port())));
                  }),
                  kDaemonStarted);
        const auto& shown = boxes;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, c.caption);
        EXPECT_TRUE(shown[0].second.startsWith(QString::fromStdString(c.says)))
            << shown[0].second.toStdString();
        hidden.reset();
        daemon.reset();
    }
    localize.SetLanguage("Default");
}

// A home folder named outside ASCII ("J\u00fcrgen") shows its letters as they are in the
// message that names the CAPI's configuration file there: the file system's name is not
// taken for Windows-1252 a second time ("J\u00c3\u00bcrgen").
TEST_F(MainWindowTest, AHomeNamedOutsideAsciiShowsAsItIsInTheMessages) {
    RefusingPort nobody;
    const std::string home = sim.folder() + "/J\u00fcrgen";
    std::filesystem::create_directories(home);
    std::ofstream(home + "/.capi20rc") << "REMOTE rcapi 127.0.0.1 " << nobody.port() << "\n";
    testing::ScopedEnvironment environment;
    environment.set("HOME", home);
    daemon = std::make_unique<TISDNDmnKV20>(
        nullptr, TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
    hidden =
        std::make_unique<TfrmKorvane>(loop, *daemon, localize, TfrmKorvane::Options{{"-Q"}, false});
    std::vector<QString> shown;
    hidden->ShowError = [&](const QString&, const QString& text) { shown.push_back(text); };
    ASSERT_EQ(hidden->FormCreate(), kDaemonStarted);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown[0].contains(QString::fromStdString(home + "/.capi20rc")))
        << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains(QString::fromUtf8("J\u00c3\u00bcrgen")))
        << shown[0].toStdString();
}

// A start while the CAPI cannot be reached leaves the panels without lines; once the CAPI
// comes, the telephone window takes them: a typed number is dialled, and a call that comes in
// shows and can be answered.
TEST_F(MainWindowTest, AStartWithoutCapiTakesTheLinesOnceTheCapiComes) {
    sim.stop();  // the CAPI server is not there at the start
    start();
    EXPECT_FALSE(daemon->CapiStarted());
    EXPECT_EQ(window->GetActiveLineEntry(), 0u);
    sim.restart();
    ASSERT_TRUE(pump([&] { return daemon->CapiStarted(); }, 60000))
        << "the daemon did not register once the simulator was back";
    ASSERT_TRUE(pump([&] { return window->SlotLines[0] != 0 && window->SlotLines[1] != 0; }))
        << "the panels did not take the registered engine's lines";
    EXPECT_EQ(window->SlotLines[0], daemon->Engine().GetCallLine(1));
    EXPECT_EQ(window->SlotLines[1], daemon->Engine().GetCallLine(2));
    SaveScreenshot(*window, "main-capi-came-after-the-start");

    QLineEdit* box = window->NumberBox()->lineEdit();
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, "100");
    ASSERT_TRUE(pump([&] { return button("BtnDial")->isEnabled(); }))
        << "Waehlen stays disabled with a number typed";
    click("BtnDial");
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; }, 30000)) << int(state());
    EXPECT_TRUE(simSays("call ", "remote=100 "));
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));

    simOk("call anna");
    ASSERT_TRUE(pump([&] { return button("BtnAccept")->isVisible(); }))
        << "the incoming call does not show";
    click("BtnAccept");
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; }, 30000)) << int(state());
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
}

// The provider's server window of the two-way link, on a thread of its own: it takes every
// request and keeps the line-state notices.
class ProviderWindow {
  public:
    ProviderWindow() {
        std::promise<void> started;
        thread_ = std::thread([&] {
            platform::MessageLoop loop;
            loop_ = &loop;
            platform::CopyDataWindow window(
                "KorvaneTSPServer", loop, [this](const platform::CopyDataRequest& request) {
                    if (request.dwData == kTspLineStateNotice) {
                        const auto notice = TSPLineStateNotice::decode(request.data);
                        std::lock_guard guard(mutex_);
                        notices_.emplace_back(notice.Line, notice.CallState);
                    }
                    return TSPERR_NOERROR;
                });
            started.set_value();
            loop.run();
        });
        started.get_future().get();
    }
    ~ProviderWindow() {
        loop_->quit();
        thread_.join();
    }
    std::vector<std::pair<std::uint32_t, std::int32_t>> notices() {
        std::lock_guard guard(mutex_);
        return notices_;
    }

  private:
    std::thread thread_;
    platform::MessageLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::vector<std::pair<std::uint32_t, std::int32_t>> notices_;
};

TEST_F(MainWindowTest, TheProvidersServerWindowHearsEachBroadcastLineState) {
    ProviderWindow provider;
    start();
    ASSERT_TRUE(daemon->TspClient().IsConnected());
    window->NumberBox()->setEditText("100");
    click("BtnDial");
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; }));
    // At the daemon's next tick the line's state goes out: line 1, connected.
    const std::int32_t connected = daemon->LineData(window->SlotLines[0])->CallStateCode;
    ASSERT_TRUE(pump([&] {
        const auto heard = provider.notices();
        return !heard.empty() &&
               heard.back() == std::pair<std::uint32_t, std::int32_t>{1, connected};
    }));
}

// A TAPI application opens the two-way provider's line after the telephone started (which
// found no provider then): the provider connects to the telephone, and the call it places
// follows the telephone's: connected while the network has it up, DISCONNECTED and IDLE only
// once it has ended there.
TEST_F(MainWindowTest, AProviderThatComesLaterFollowsTheCallItPlaced) {
    start();
    ASSERT_FALSE(daemon->TspClient().IsConnected()) << "no provider at the start";
    testing::ChildProcess host({std::string(KORVANE_BIN_DIR) + "/tapihost", "--variant", "two-way",
                                "call", "100", "--hold", "60000"},
                               {});
    ASSERT_TRUE(host.started());
    // What the host printed, read without waiting: the window's loop must go on meanwhile.
    std::vector<std::string> lines;
    std::string unfinished;
    const auto seen = [&](const std::string& prefix) {
        unfinished += host.readText(0);
        for (auto end = unfinished.find('\n'); end != std::string::npos;
             end = unfinished.find('\n')) {
            lines.push_back(unfinished.substr(0, end));
            unfinished.erase(0, end + 1);
        }
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(prefix); });
    };
    const auto printed = [&] {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    };
    ASSERT_TRUE(pump([&] { return seen("event LINE_CALLSTATE state=CONNECTED"); }, 30000))
        << "the call is reported connected; the host said:\n"
        << printed();
    EXPECT_TRUE(daemon->TspClient().IsConnected());
    EXPECT_FALSE(seen("event LINE_CALLSTATE state=DISCONNECTED"));
    std::string call;
    for (const std::string& line : sim.command("status")) {
        if (line.starts_with("call ") && line.find(" remote=100 ") != std::string::npos) {
            call = line.substr(5, line.find(' ', 5) - 5);
        }
    }
    ASSERT_FALSE(call.empty()) << "the network has the call";
    EXPECT_TRUE(simSays("call " + call + " ", "state=active"));
    sim.ok("hangup " + call);
    ASSERT_TRUE(pump([&] { return seen("closed"); }, 30000)) << "the host ends its call; it said:\n"
                                                             << printed();
    std::vector<std::string> states;
    for (const std::string& line : lines) {
        const std::string prefix = "event LINE_CALLSTATE state=";
        if (line.starts_with(prefix)) {
            const std::string state =
                line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
            if (states.empty() || states.back() != state) {
                states.push_back(state);
            }
        }
    }
    EXPECT_EQ(states, (std::vector<std::string>{"DIALING", "PROCEEDING", "RINGBACK", "CONNECTED",
                                                "DISCONNECTED", "IDLE"}));
    EXPECT_TRUE(host.waitAtMost(30000).has_value());
}

TEST_F(MainWindowTest, TheHiddenFormSavesWhichWindowsWereShown) {
    start();
    TEZRegistry& store = daemon->SettingsStore();
    QWidget lists, planner;
    struct Case {
        const char* name;
        QWidget* lists;
        QWidget* planner;
        bool listsShown, plannerShown;
        bool wantList, wantPlanner;  // what the settings hold afterwards
    };
    const Case cases[] = {
        {"both shown", &lists, &planner, true, true, true, true},
        {"the lists hidden", &lists, &planner, false, true, false, true},
        {"no planner: its value stays", &lists, nullptr, true, false, true, true},
        {"neither exists: both stay", nullptr, nullptr, false, false, true, true},
        {"the planner hidden", nullptr, &planner, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lists.setVisible(c.listsShown);
        planner.setVisible(c.plannerShown);
        SaveShownWindows(store, c.lists, c.planner);
        EXPECT_EQ(ReadSettingBool(store, "Windows\\ListShow", !c.wantList), c.wantList);
        EXPECT_EQ(ReadSettingBool(store, "Windows\\CallPlanShow", !c.wantPlanner), c.wantPlanner);
    }
    if (store.ValueExists("", "ShowStartupScreen")) {
        store.DeleteValue("", "ShowStartupScreen");
    }
    // The hidden form writes it when it goes, at the settings' root.
    hidden.reset();
    EXPECT_TRUE(store.ValueExists("", "ShowStartupScreen"));
    EXPECT_FALSE(ReadSettingBool(store, "ShowStartupScreen", true));
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// The tray shows its new-message icon while a new message of the answering machine waits in
// the call journal, whatever other change of the journal comes after it.
TEST_F(MainWindowTest, TheTrayShowsNewMessagesWhileANewRecordingWaits) {
    start();
    EXPECT_FALSE(hidden->NewMessagesShown());
    TJISDNCallLogTable& log = daemon->CallLog();
    // `fromTheMachine`: a message the answering machine took, not the user's own recording.
    auto logCall = [&](const std::string& message, bool fileExists, bool fromTheMachine = true) {
        if (fileExists) {
            std::filesystem::create_directories(daemon->MessageDir);
            writeWave(std::filesystem::path(daemon->MessageDir) / message);
        }
        auto* call = static_cast<TJISDNCallLogData*>(log.Append());
        call->Message = message;
        call->MessageNew = !message.empty();
        call->VoiceBoxMessage = fromTheMachine;
        log.PostCurrent();
        return call;
    };
    logCall("gone.wav", false);  // its file was deleted: nothing waits
    EXPECT_FALSE(hidden->NewMessagesShown());
    logCall("REC - own call.wav", true, false);  // a call the user recorded is no message
    EXPECT_FALSE(hidden->NewMessagesShown());
    TJISDNCallLogData* recording = logCall("anna.wav", true);
    EXPECT_TRUE(hidden->NewMessagesShown());
    logCall("", false);  // a call without a recording is logged afterwards
    EXPECT_TRUE(hidden->NewMessagesShown());
    recording->MessageNew = false;  // the user has listened to it
    log.PostRecord(recording);
    EXPECT_FALSE(hidden->NewMessagesShown());
}

}  // namespace
}  // namespace korvane::test
