// Cost of one cursor move from a handler action (as an event fires it, with dynamic arguments)
// to the injected event: through the area of interest and the smoothers, into the recording back
// end (the frame loop's own cost) and into the X server (XTest, when a display is there).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "core/run_context.hpp"
#include "platform/x11_backend.hpp"
#include "support/null_window.hpp"
#include "tools/view.hpp"

namespace {

using namespace vexmoro;

struct Handlers {
    Handlers() {
        ::setenv("VEXMORO_ROOT", VEXMORO_SOURCE_DIR, 0);  // the shipped settings, read only
        view = std::make_unique<View>(true, true, std::make_unique<testing::NullWindow>());
        tracker = std::make_unique<MonitorTracker>();
        aoi = std::make_unique<AreaOfInterest>(view.get(), tracker.get(), context, 0);
        aoi_mouse = std::make_shared<AOIMouse>(aoi.get(), context);
        desktop_mouse = std::make_shared<DesktopMouse>(tracker.get());
    }
    RunContext context;
    std::unique_ptr<View> view;
    std::unique_ptr<MonitorTracker> tracker;
    std::unique_ptr<AreaOfInterest> aoi;
    std::shared_ptr<AOIMouse> aoi_mouse;
    std::shared_ptr<DesktopMouse> desktop_mouse;
};

template <class Mouse>
void run_moves(benchmark::State& state, const std::shared_ptr<Mouse>& mouse) {
    HandlerAction move = bind_action(mouse, "move_cursor", &Mouse::move_cursor);
    std::vector<Value> args{Value(0.4), Value(0.6)};
    std::size_t n = 0;
    for (auto _ : state) {
        args[0] = Value(0.3 + 0.0001 * static_cast<double>(n & 1023));
        move(args);
        ++n;
    }
}

// Moves of one handler into the recording back end, which keeps nothing.
template <class Mouse>
void run_recorded_moves(benchmark::State& state, std::shared_ptr<Mouse> Handlers::*mouse) {
    auto rec = std::make_shared<platform::RecordingBackend>();
    rec->keep_journal = false;
    rec->keep_records = false;
    platform::ScopedServices services(platform::make_recording_services(rec));
    Handlers h;
    run_moves(state, h.*mouse);
}

void BM_AOIMouseMoveRecording(benchmark::State& state) { run_recorded_moves(state, &Handlers::aoi_mouse); }
BENCHMARK(BM_AOIMouseMoveRecording);

void BM_DesktopMouseMoveRecording(benchmark::State& state) { run_recorded_moves(state, &Handlers::desktop_mouse); }
BENCHMARK(BM_DesktopMouseMoveRecording);

void BM_AOIMouseMoveX11(benchmark::State& state) {
    auto connection = platform::X11Connection::open();
    if (!connection) {
        state.SkipWithError("no X display");
        return;
    }
    auto rec = std::make_shared<platform::RecordingBackend>();
    auto services = platform::make_recording_services(rec);
    services.input = std::make_shared<platform::X11Input>(connection);
    services.screens = std::make_shared<platform::X11Screens>(connection);
    platform::ScopedServices scope(services);
    Handlers h;
    run_moves(state, h.aoi_mouse);
}
BENCHMARK(BM_AOIMouseMoveX11);

}  // namespace
