// Hand events made from events.json entries through the registry: argument names and defaults.
#include "common/errors.hpp"
#include "common/json.hpp"
#include "core/run_context.hpp"
#include "gesture_events/click_press_event.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_events/gestures_active_event.hpp"
#include "gesture_events/idle_state_change_event.hpp"
#include "gesture_events/joystick_event.hpp"
#include "gesture_events/palm_height_change_event.hpp"
#include "hand_event_fixture.hpp"

namespace vexmoro {
namespace {

using namespace testing;
using HandEventRegistryTest = HandEventTest;

// The run context of the events made here, which keep none of its state.
RunContext context;

// Takes the route of an events.json entry: the registry yields a maker for the type name, and the
// maker receives the parsed arguments. Whatever the maker throws passes straight through, which
// the EXPECT_THROW checks at the end rely on.
std::shared_ptr<GestureEvent> make(const std::string& type, const std::string& args) {
    return GestureEvents::get_event(type)(parse_json(args), context);
}

TEST_F(HandEventRegistryTest, EntriesBuildTheirEventsWithTheirArguments) {
    auto click = std::dynamic_pointer_cast<ClickPressEvent>(
        make("ClickPressEvent", R"({"gesture_type": "index_pinch", "additional_bodypart_types": ["off_hand"]})"));
    // The cast gives null when the registry built a different class, so the test stops here before
    // the pointer is used.
    ASSERT_TRUE(click);
    // additional_bodypart_types adds to the event's own "hand" instead of replacing it, so one
    // extra name gives a set of two.
    EXPECT_EQ(click->get_bodypart_types(), (NameSet{"hand", "off_hand"}));
    EXPECT_EQ(click->get_all_used_gestures(), NameSet{"index_pinch"});

    auto idle = std::dynamic_pointer_cast<IdleStateChangeEvent>(make("IdleStateChangeEvent", "{}"));
    EXPECT_FALSE(idle->_currently_idle);
    EXPECT_TRUE(std::dynamic_pointer_cast<IdleStateChangeEvent>(make("IdleStateChangeEvent", R"({"currently_idle": true})"))
                    ->_currently_idle);

    auto held = std::dynamic_pointer_cast<GesturesActiveEvent>(
        make("GesturesActiveEvent", R"({"desired_gesture_states": {"hand": {"fist": true}}, "frames_nr": 10})"));
    // The JSON name frames_nr and the member _n_frames_for_switch differ; this check ties the two
    // together.
    EXPECT_EQ(held->_n_frames_for_switch, 10);
    EXPECT_EQ(std::dynamic_pointer_cast<PalmHeightChangeEvent>(make("PalmHeightChangeEvent", R"({"active_level": 2})"))
                  ->_active_level,
              2);
    auto wrist = std::dynamic_pointer_cast<JoystickWristEvent>(make(
        "JoystickWristEvent", R"({"analog_name": "sticks", "gesture_type": "stretched", "switch": "on", "mode": "default"})"));
    EXPECT_EQ(wrist->_switch, "on");
    // An empty object is enough for these types, so their arguments, if they take any, must keep
    // defaults.
    for (const char* type : {"HandActiveEvent", "GunMoveEvent", "ScrollEvent", "ZoomEvent", "KeyboardActiveEvent",
                             "KeyboardClickEvent", "HandDepthClickEvent"})
        EXPECT_TRUE(make(type, "{}")) << type;
    // These build once gesture_type is given, with nothing else in the entry.
    for (const char* type : {"TouchPressEvent", "PenDragEvent", "SingleHandExclusiveClickPressEvent"})
        EXPECT_TRUE(make(type, R"({"gesture_type": "index_pinch"})")) << type;
    EXPECT_TRUE(make("JoystickButtonPressEvent", R"({"button_name": "a", "gesture_type": "fist"})"));

    // TypeError covers both kinds of mismatch: an argument the event does not take, as speed here,
    // and required ones left out, as in the two entries below.
    EXPECT_THROW(make("ScrollEvent", R"({"speed": 1})"), TypeError);
    EXPECT_THROW(make("GesturesActiveEvent", "{}"), TypeError);
    EXPECT_THROW(make("JoystickWristEvent", R"({"analog_name": "sticks"})"), TypeError);
}

}  // namespace
}  // namespace vexmoro
