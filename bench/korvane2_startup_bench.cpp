// Start-up time of korvane2 against the simulator: from launching the program until it
// reports its telephone window shown (a fresh process each time, on Qt's offscreen
// platform, without the splash screen); and under a virtual X server (Xvfb, started by the
// benchmark on a display number it picks itself) until the server maps the program's first
// window, beside an empty Qt window started the same way. Ten repetitions; the median is
// the figure.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace {

// The same simulated network serves all the start-up benchmarks here, so their figures differ by
// program and display, not by line.
const char* const kNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
)";

void BM_Korvane2StartUntilWindowShown(benchmark::State& state) {
    isdnsim::test::SimProcess sim(kNetwork, true);
    // The program's data, configuration and runtime folders lie under the simulator's folder,
    // which keeps the user's own settings out of the measurement.
    const std::string home = sim.folder();
    const std::vector<std::string> env{
        "QT_QPA_PLATFORM=offscreen", "KORVANE_SOUND=virtual", "XDG_DATA_HOME=" + home + "/data",
        "XDG_CONFIG_HOME=" + home + "/config", "XDG_RUNTIME_DIR=" + home + "/run"};
    std::filesystem::create_directories(home + "/run");
    // Replaces the mode, leaving access to the owner alone, as the XDG rules demand of a runtime
    // folder.
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    for (auto _ : state) {
        // Taken before the process is created, so launching and loading the program count as well.
        const auto begin = std::chrono::steady_clock::now();
        korvane::testing::ChildProcess program({std::string(KORVANE_BIN_DIR) + "/korvane2", "-Q"},
                                               env);
        bool shown = false;
        // The 30 s limit applies to each line, not to the whole start. The loop also ends when no
        // further line can be read, and shown then stays false.
        while (auto line = program.readLine(30000)) {
            if (line->find("telephone window is shown") != std::string::npos) {
                shown = true;
                break;
            }
        }
        // Taken before the child is destroyed, so ending the program is not in the figure.
        const auto end = std::chrono::steady_clock::now();
        if (!shown) {
            state.SkipWithError("korvane2 did not show its window within 30 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
}
// One iteration per repetition calls the whole function anew ten times, each with its own
// simulator, and gives ten separate samples for the median.
BENCHMARK(BM_Korvane2StartUntilWindowShown)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10);

// A virtual X server for the benchmark's programs, and a connection that watches the
// windows mapped on its screen.
class VirtualScreen {
  public:
    // With -displayfd 1, Xvfb picks a free display itself and writes its number to standard output
    // once it can be used. Reading that line is therefore also the wait for the server: "99"
    // becomes display ":99". Each early return leaves ready_ false.
    VirtualScreen()
        : server_({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                   "1280x1024x24"},
                  {}) {
        const std::optional<std::string> number = server_.readLine(30000);
        if (!number || number->empty()) {
            return;
        }
        display_ = ":" + *number;
        connection_ = xcb_connect(display_.c_str(), nullptr);
        // xcb_connect returns an object even when it fails, and that too must be disconnected,
        // which the destructor does.
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // On the root window this mask reports the mapping of its direct children, the top-level
        // windows.
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &events);
        // Sends the request now, before a program is launched; left in xcb's buffer, it could miss
        // the first window.
        xcb_flush(connection_);
        ready_ = true;
    }
    // The connection is closed here, before the member server_ is destroyed and the X server with
    // it.
    ~VirtualScreen() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // Must be checked before waiting for a window: without it the connection may be null or
    // broken.
    bool ready() const { return ready_; }
    const std::string& display() const { return display_; }

    // Waits until a window other than a menu or tooltip (override-redirect) is mapped; its
    // id, or 0 when none was within the limit.
    xcb_window_t waitForMappedWindow(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Empties xcb's own queue before sleeping. An event already read from the socket would
            // not wake poll.
            while (const auto event = nextEvent()) {
                const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
                // The top bit only marks events sent by another client: 147 & 0x7F = 19, which is
                // XCB_MAP_NOTIFY. The fields of the mapped event are read only after this test
                // passes.
                if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                    mapped->override_redirect == 0) {
                    return mapped->window;
                }
            }
            // On a broken connection no event can come, and poll could return at once over and
            // over until the deadline.
            if (xcb_connection_has_error(connection_) != 0) {
                return 0;
            }
            // Wakes as soon as data arrives, so the wait adds no fixed delay to the figure; the
            // 100 ms only bound how late the deadline is noticed.
            pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&readable, 1, 100);
        }
        return 0;
    }

    // The window's title (WM_NAME), for the report.
    std::string titleOf(xcb_window_t window) {
        // The length is in units of four bytes, so at most 1024 bytes of title are fetched. The
        // property is left in place.
        const xcb_get_property_cookie_t cookie = xcb_get_property(
            connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
            xcb_get_property_reply(connection_, cookie, nullptr));
        // No reply comes when the request fails, for instance because the window is already gone.
        if (!reply) {
            return {};
        }
        // The value has no terminating zero, so its length must be passed; a window without a
        // title gives an empty string.
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

  private:
    // xcb allocates events and replies with malloc, so they need free and not delete.
    struct FreeEvent {
        void operator()(xcb_generic_event_t* event) const { std::free(event); }
    };
    struct FreeReply {
        void operator()(xcb_get_property_reply_t* reply) const { std::free(reply); }
    };
    // Does not block: an empty pointer means that no event is waiting or that the connection is
    // broken.
    std::unique_ptr<xcb_generic_event_t, FreeEvent> nextEvent() {
        return std::unique_ptr<xcb_generic_event_t, FreeEvent>(xcb_poll_for_event(connection_));
    }

    korvane::testing::ChildProcess server_;
    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    bool ready_ = false;
};

// From launch until the program's first window is mapped on the virtual screen.
void firstVisibleWindow(benchmark::State& state, const std::vector<std::string>& program) {
    // The simulator runs for the empty window as well, so both programs are measured under the
    // same load.
    isdnsim::test::SimProcess sim(kNetwork, true);
    VirtualScreen screen;
    if (!screen.ready()) {
        state.SkipWithError("Xvfb did not start (scripts/install-deps installs it)");
        return;
    }
    const std::string home = sim.folder();
    const std::vector<std::string> env{"QT_QPA_PLATFORM=xcb",
                                       "DISPLAY=" + screen.display(),
                                       "KORVANE_SOUND=virtual",
                                       "XDG_DATA_HOME=" + home + "/data",
                                       "XDG_CONFIG_HOME=" + home + "/config",
                                       "XDG_RUNTIME_DIR=" + home + "/run"};
    std::filesystem::create_directories(home + "/run");
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // Lives to the end of the iteration, so the window still belongs to a running program when
        // its title is read below.
        korvane::testing::ChildProcess started(program, env);
        const xcb_window_t shown = screen.waitForMappedWindow(std::chrono::seconds(30));
        // Taken before the title is asked for, which keeps that round trip out of the figure.
        const auto end = std::chrono::steady_clock::now();
        if (shown == 0) {
            state.SkipWithError("no window became visible within 30 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        // Shows which window was caught, since whichever is mapped first ends the measurement.
        state.SetLabel("first visible window: \"" + screen.titleOf(shown) + "\"");
    }
}

void BM_Korvane2FirstVisibleWindowXvfb(benchmark::State& state) {
    firstVisibleWindow(state, {std::string(KORVANE_BIN_DIR) + "/korvane2", "-Q"});
}
// The floor for the benchmark above: the gap between the two is what korvane2 adds to a bare Qt
// start.
void BM_EmptyQtWindowFirstVisibleXvfb(benchmark::State& state) {
    firstVisibleWindow(state, {std::string(KORVANE_BIN_DIR) + "/empty_qt_window"});
}
BENCHMARK(BM_Korvane2FirstVisibleWindowXvfb)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10);
BENCHMARK(BM_EmptyQtWindowFirstVisibleXvfb)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10);

}  // namespace
