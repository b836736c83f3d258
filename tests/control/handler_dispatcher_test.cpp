// The dispatcher with the real pointer handlers: shared objects, renamed functions, error suffixes.
#include <gtest/gtest.h>

#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/desktop_pen.hpp"
#include "gesture_event_handlers/desktop_touch.hpp"
#include "gesture_event_handlers/edit_config.hpp"
#include "gesture_event_handlers/handler_dispatcher.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "gesture_event_handlers/nose_box.hpp"
#include "platform/recording_backend.hpp"
#include "tools/config.hpp"
#include "wiring_fixture.hpp"

using namespace vexmoro;
using namespace vexmoro::testing;

namespace {

// Fixture whose dispatcher drives the real pointer handlers against a recording backend, so a test
// can look at the input a handler sent, the objects the dispatcher holds and the elements drawn in
// the view, without touching a real pointer.
class PointerDispatchTest : public WiringTest {
protected:
    // The order of these members matters: they are built top to bottom and destroyed in reverse.
    // The services need the backend, and the dispatcher keeps a raw pointer to the view, so the
    // view has to be built before it and outlive it.
    std::shared_ptr<platform::RecordingBackend> backend_ = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services_{platform::make_recording_services(backend_)};
    std::unique_ptr<View> view_ = make_view();
    GestureEventHandlers dispatcher_{[](const Value&) {}, view_.get(), context_};
};

// Names must match exactly: a trailing space, a capital letter or a function that belongs to
// another handler is refused. The handler object is made before its function name is looked up, so
// it exists even after the refusal.
TEST_F(PointerDispatchTest, UnknownFunctionNamesNameTheHandlerAndStillCreateIt) {
    struct Case {
        const char* handler;
        const char* function;
        const char* suffix;
    } cases[] = {
        {"DesktopMouse", "move_cursor ", " from DesktopMouse"}, {"AOIMouse", "jump", " from AOIMouse"},
        {"DesktopTouch", "left_click", " from DesktopTouch"}, {"DesktopPenInput", "scroll", " from DesktopPenInput"},
        {"NoseBox", "update_nose_box", " from NoseBox"},
        {"NoseBox", "update_nose_box_boundaries", " from NoseBox"},
        {"MonitorTracker", "next", " from MonitorTracker"},
        {"AreaOfInterest", "Update_spacing_level", " from AreaOfInterest"},
    };
    for (const auto& c : cases) {
        try {
            dispatcher_.get_handler_func(c.handler, c.function);
            // Reached only when the lookup did not throw; the loop then goes on to the remaining
            // cases.
            ADD_FAILURE() << c.handler << " " << c.function;
        } catch (const RuntimeError& e) {
            // The message has no space after its colon, and the suffix brings its own. For the
            // first case the name's trailing space and the suffix's leading one give
            // "function:move_cursor  from DesktopMouse", with two spaces.
            EXPECT_EQ(std::string(e.what()),
                      std::string("Attempt to get an undefined event handler function:") + c.function + c.suffix);
        }
    }
    EXPECT_TRUE(dispatcher_.find<AOIMouse>() && dispatcher_.find<DesktopMouse>() && dispatcher_.find<DesktopTouch>() &&
                dispatcher_.find<DesktopPenInput>() && dispatcher_.find<NoseBox>());
}

TEST_F(PointerDispatchTest, HandlersAndTheObjectsTheyNeedAreMadeOnceAndShared) {
    // This one request must also make the monitor tracker and the area of interest, which are
    // looked up next without having been asked for.
    dispatcher_.get_handler_func("AOIMouse", "left_click");
    auto tracker = dispatcher_.find<MonitorTracker>();
    auto aoi = dispatcher_.find<AreaOfInterest>();
    auto aoi_mouse = dispatcher_.find<AOIMouse>();
    ASSERT_TRUE(tracker && aoi && aoi_mouse);
    // Taken before any request for DesktopMouse: making AOIMouse must not register one as a side
    // effect.
    EXPECT_FALSE(dispatcher_.find<DesktopMouse>());

    dispatcher_.get_handler_func("MonitorTracker", "change_monitor");
    dispatcher_.get_handler_func("DesktopTouch", "tap");
    dispatcher_.get_handler_func("DesktopPenInput", "tap");
    dispatcher_.get_handler_func("DesktopMouse", "move_cursor");
    dispatcher_.get_handler_func("NoseBox", "show_nose_box");
    dispatcher_.get_handler_func("AOIMouse", "right_click");
    EXPECT_EQ(dispatcher_.find<MonitorTracker>(), tracker);
    EXPECT_EQ(dispatcher_.find<AreaOfInterest>(), aoi);
    EXPECT_EQ(dispatcher_.find<AOIMouse>(), aoi_mouse);
    // The two pointers have different types, so they are compared as plain addresses.
    EXPECT_NE(static_cast<void*>(dispatcher_.find<DesktopMouse>().get()), static_cast<void*>(aoi_mouse.get()));
    // The area of interest showed its rectangle when it was made.
    EXPECT_NE(view_->element("area_of_interest_element"), nullptr);
}

TEST_F(PointerDispatchTest, ActionsTakeTheOperationsArgumentsAndDefaults) {
    HandlerAction scroll = dispatcher_.get_handler_func("DesktopMouse", "scroll");
    HandlerAction click = dispatcher_.get_handler_func("AOIMouse", "left_click");
    HandlerAction level = dispatcher_.get_handler_func("AreaOfInterest", "update_spacing_level");
    HandlerAction show_box = dispatcher_.get_handler_func("NoseBox", "show_nose_box");

    // Drops whatever was recorded while the handlers were made, so the inputs checked below can
    // only come from the three calls that follow.
    backend_->clear();
    scroll({});
    scroll({Value(2)});
    click({});
    EXPECT_FALSE(backend_->inputs.empty());
    // Scroll takes at most one argument and left_click none; one more than that is a TypeError,
    // not silently ignored.
    EXPECT_THROW(scroll({Value(1), Value(2)}), TypeError);
    EXPECT_THROW(click({Value(1)}), TypeError);

    level({});           // none hides the rectangle
    level({Value(0)});   // level 0 shows it again
    show_box({});
    // A single argument that is a list of two numbers, not two arguments. These last calls pass by
    // not throwing.
    show_box({Value::list({Value(0.5), Value(0.5)})});
}

}  // namespace

namespace {

class ConfigSwitchTest : public WiringTest {
protected:
    void SetUp() override {
        WiringTest::SetUp();
        // The starting values are the opposite of what the first switch of each setting must
        // produce, so a switch that does nothing fails the test.
        root_->set_config("handlers/eye_mode_switch/enable", true);
        root_->set_config("handlers/eye_go/enable", true);
        root_->set_config("handlers/eye_cal_switch/enable", false);
        root_->set_config("modules/eye/cons_direction", Value("left"));
    }
    // Reads the live Config singleton, not the file, which is what lets the test tell a change in
    // memory from a saved one.
    Value setting(const std::string& path) { return Config::getinstance().get_data(path); }
    GestureEventHandlers dispatcher_{[](const Value&) {}, nullptr, context_};
};

TEST_F(ConfigSwitchTest, EyeGazeSwitchesChangeTheConfigurationInMemoryOnly) {
    const std::string file_before = root_->read_file("config.json");
    // The unknown name is refused but leaves the handler made, and the next line fetches it to
    // compare at the end.
    EXPECT_THROW(dispatcher_.get_handler_func("EditConfigFile", "switch_boolean"), RuntimeError);
    auto edit_config = dispatcher_.find<EditConfigFile>();
    ASSERT_TRUE(edit_config);

    // The gaze steering keeps its direction in the run context; the switches re-arm it there.
    context_.set_gaze_direction("left");
    dispatcher_.get_handler_func("EditConfigFile", "off_eye_gaze")({});
    EXPECT_EQ(setting("handlers/eye_mode_switch/enable"), Value(false));
    EXPECT_EQ(setting("handlers/eye_go/enable"), Value(false));
    EXPECT_EQ(setting("modules/eye/cons_direction"), Value(""));
    EXPECT_EQ(context_.gaze_direction(), "");

    HandlerAction cal = dispatcher_.get_handler_func("EditConfigFile", "on_off_cal");
    // The same action is called twice: the setting goes from false to true and back to false, so
    // it toggles on the current value.
    cal({});
    EXPECT_EQ(setting("handlers/eye_cal_switch/enable"), Value(true));
    cal({});
    EXPECT_EQ(setting("handlers/eye_cal_switch/enable"), Value(false));

    dispatcher_.get_handler_func("EditConfigFile", "on_eye_gaze")({});
    EXPECT_EQ(setting("handlers/eye_mode_switch/enable"), Value(true));
    dispatcher_.get_handler_func("EditConfigFile", "on_off_eye_gaze")({});
    EXPECT_EQ(setting("handlers/eye_mode_switch/enable"), Value(false));
    // "on_off_eye_go" always switches eye go on.
    HandlerAction go = dispatcher_.get_handler_func("EditConfigFile", "on_off_eye_go");
    // Set again because the earlier switch left the direction empty; otherwise the check after the
    // call would prove nothing.
    context_.set_gaze_direction("up");
    go({});
    EXPECT_EQ(context_.gaze_direction(), "");
    // A second call in a row, since a toggle that began at false would be back at false here.
    go({});
    EXPECT_EQ(setting("handlers/eye_go/enable"), Value(true));

    EXPECT_EQ(dispatcher_.find<EditConfigFile>(), edit_config);
    // Compared after all the switches have run, so a save by any of them that altered the file
    // would show.
    EXPECT_EQ(root_->read_file("config.json"), file_before);
}

}  // namespace
