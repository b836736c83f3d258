// Keyboard actions through the X11 back end on a private X server (Xvfb): a key action from the
// handler call until its X events are sent (flushed) and until the server has taken them (synced),
// and typing a 100-character phrase (ASCII, and with characters bound to spare keycodes). The
// layers' pauses (0.1 s after a virtual-key call) are by design, not work, and are skipped here.
// Also the in-air keyboard's step for one frame with two fingertips.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "gesture_event_handlers/handler_action_tables.hpp"
#include "gesture_event_handlers/in_air_keyboard.hpp"
#include "gesture_event_handlers/key_layers.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "gesture_event_handlers/transcription.hpp"
#include "speech_module/listener_fakes.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/view.hpp"
// X11's macros come after the project's headers.
#include "platform/private_x_server.hpp"
#include "support/key_window.hpp"
#include "support/x11_services.hpp"

using namespace vexmoro;

namespace {

// One X server, one focused window and the X11 services for the whole run.
struct Desk {
    Desk() {
        services.emplace(testing::x11_services(server.name(), false));
        platform::input().set_cursor_pos(500, 500);
        window.emplace(server.name());
        keyboard = std::make_shared<Keyboard>();
        actions = keyboard_actions(keyboard);
    }
    HandlerAction action(const std::string& name) {
        for (const auto& [n, a] : actions)
            if (n == name) return a;
        return {};
    }
    // A round trip on the input's own connection: the server has taken every event sent before.
    void sync() { platform::input().get_cursor_pos(); }

    testing::PrivateXServer server;
    testing::ScopedDataRoot root;
    std::optional<platform::ScopedServices> services;
    std::optional<testing::KeyWindow> window;
    std::shared_ptr<Keyboard> keyboard;
    ActionTable actions;
};

Desk& desk() {
    static Desk d;
    return d;
}

void key_action_sent(benchmark::State& state) {
    HandlerAction enter = desk().action("enter");
    for (auto _ : state) enter({});
}
BENCHMARK(key_action_sent)->Unit(benchmark::kMicrosecond);

void key_action_taken_by_the_server(benchmark::State& state) {
    HandlerAction copy = desk().action("copy");
    for (auto _ : state) {
        copy({});
        desk().sync();
    }
}
BENCHMARK(key_action_taken_by_the_server)->Unit(benchmark::kMicrosecond);

void direct_key_press(benchmark::State& state) {
    const auto key = desk().keyboard->special_keys.at("page_down");
    for (auto _ : state) desk().keyboard->press(key);
}
BENCHMARK(direct_key_press)->Unit(benchmark::kMicrosecond);

// 100 characters each: plain ASCII; dictation with a few accented letters and symbols (fewer
// distinct ones than the X server has free keycodes, 19 on Xvfb); and more distinct such
// characters than free keycodes, where a binding is reused only once it is 0.25 s old.
const char* const kPhrases[] = {
    "The quick brown fox jumps over the lazy dog, 1234567890! Pack my box with five dozen liquor jugs!!!?",
    "Grüße aus Köln: the café charges 21 € for crème brûlée, naïve but nice; see you at the Müller résumé",
    "Grüße aus Köln: 21 € für Café, naïve Ωμέγα ≠ ∞, 中文 😀; Zoë's résumé; ß ø å æ ç ñ ü ö ä é è ê ë ï î ô",
};
const char* const kLabels[] = {"ASCII", "accented dictation", "more distinct characters than free keycodes"};

void type_100_characters(benchmark::State& state) {
    const std::string text = kPhrases[state.range(0)];
    desk().sync();
    for (auto _ : state) {
        key_layers::type_text(text);
        desk().sync();
    }
    state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(type_100_characters)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void in_air_keyboard_frame(benchmark::State& state) {
    desk();
    testing::ListenerFixture listener;
    View view(true, true, std::make_unique<testing::NullWindow>());
    InAirKeyboard keyboard(&view, desk().keyboard, std::make_shared<Transcriber>(&view));
    const Fingertips tips{{"dom_hand", {{0.31, 0.52, "index_tip"}}}, {"off_hand", {{0.72, 0.81, "index_tip"}}}};
    for (auto _ : state) keyboard.key_selection(tips);
}
BENCHMARK(in_air_keyboard_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
