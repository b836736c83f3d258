// The game handlers: keys pressed and released per action, what clearing releases, and the
// virtual game controller's reports.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/run_context.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"
#include "gesture_event_handlers/extremity_walking.hpp"
#include "gesture_event_handlers/fps_actions.hpp"
#include "gesture_event_handlers/gaming_joystick.hpp"
#include "gesture_event_handlers/handler_dispatcher.hpp"
#include "platform/recording_backend.hpp"
#include "platform/unavailable_backend.hpp"
#include "support/data_root.hpp"

namespace vexmoro {
namespace {

using namespace platform;
namespace pd = pydirect_directx_actions;

// Runs the game handlers against a recording backend installed as the platform services, with a
// display and circles that have no view.
class GameActionsTest : public ::testing::Test {
protected:
    void SetUp() override { backend->cursor = {50, 50}; }
    // "down 17" / "up 17" per key record sent since the last call.
    std::vector<std::string> keys() {
        // Key presses run on threads of their own, so the records are complete only once those
        // have finished. Reading the inputs earlier could miss some.
        pd::wait_for_actions();
        std::vector<std::string> out;
        for (const auto& r : backend->inputs)
            out.push_back(std::string(r.ki.dwFlags & KEYEVENTF_KEYUP ? "up " : "down ") + std::to_string(r.ki.wScan));
        // Clearing makes each call return only what is new. A test can therefore check one step at
        // a time, and an empty result proves that a step sent nothing.
        backend->clear();
        // The order is that of the text, so "down 28" comes before "up 17"; expected lists have to
        // be written in this order.
        std::sort(out.begin(), out.end());  // each key goes out on a thread of its own: no order
        return out;
    }
    testing::ScopedDataRoot root;
    // Declaration order matters: the services are made from this backend, and the display and
    // circles are built after the services are in place.
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    ScopedServices services{make_recording_services(backend)};
    std::shared_ptr<ExerciseDisplay> display = std::make_shared<ExerciseDisplay>(nullptr);
    std::shared_ptr<ExtremityCircles> circles = std::make_shared<ExtremityCircles>(nullptr);
};

using S = std::vector<std::string>;

TEST_F(GameActionsTest, ShooterActionsPressKeyListsAndClearingReleasesWhatIsHeld) {
    FpsActions fps(display, circles);
    fps.set_displays({"up_walking", "start_key"});
    fps.walking_trigger_action(3, {"w", "shift"});
    // The numbers are keyboard scan codes: 17 is w, 42 is left shift and, further down, 28 is
    // enter.
    EXPECT_EQ(keys(), (S{"down 17", "down 42"}));
    EXPECT_EQ(display->counters()["walking"].as_int(), 3);
    fps.extremity_trigger_action("start_key", 0, "enter");
    // No key is given here, so this call adds nothing to the records; only enter shows up.
    fps.extremity_trigger_action("up_walking", 1);
    EXPECT_EQ(keys(), (S{"down 28"}));
    // Only w is named, so shift stays held until the display is cleared.
    fps.walking_release_action({"w"});
    EXPECT_EQ(keys(), (S{"up 17"}));
    // Removing the mode clears its display: shift and enter, still down, go up.
    fps.clear_display();
    EXPECT_EQ(keys(), (S{"up 28", "up 42"}));
    EXPECT_TRUE(fps.held_keys().keys().empty());
    // Clearing twice is harmless: the first call emptied the held keys, so the second has nothing
    // to release.
    fps.clear_display();
    EXPECT_EQ(keys(), S{});
}

TEST_F(GameActionsTest, WalkingActionsHoldOneKeyAndClearingReleasesIt) {
    ExtremityWalkingActions walking(display, circles);
    walking.set_displays();
    EXPECT_EQ(circles->circles().as_map().keys(), (S{"left_walking", "right_walking", "up_walking", "down_walking"}));
    walking.walking_trigger_action(1, "w");
    // Sends a second down for a key that is already down. It still counts as one held key, so
    // clearing sends a single up.
    walking.held_action("w");
    EXPECT_EQ(keys(), (S{"down 17", "down 17"}));
    walking.clear_display();
    EXPECT_EQ(keys(), (S{"up 17"}));
}

TEST_F(GameActionsTest, JoystickReportsFollowTheButtonsSticksAndTriggers) {
    ASSERT_TRUE(game_controller_available());
    GamingJoystick pad;
    // The constructor itself sends one neutral report, which puts the pad in a known state before
    // the first press.
    ASSERT_EQ(backend->gamepad_reports.size(), 1u);
    EXPECT_EQ(backend->gamepad_reports.back(), XusbReport{});
    pad.press_action("a");
    EXPECT_EQ(backend->gamepad_reports.back().wButtons, 0x1000);
    pad.press_action("s_left");
    // Each report carries the whole pad state, not just the change: 0x1000 for a and 0x0100 for
    // s_left give 0x1100. Releasing a must leave 0x0100 standing.
    EXPECT_EQ(backend->gamepad_reports.back().wButtons, 0x1100);
    pad.release_action("a");
    EXPECT_EQ(backend->gamepad_reports.back().wButtons, 0x0100);
    pad.joystick_right_move(32767, -32767);
    pad.joystick_left_trigger(255);
    pad.joystick_right_trigger(0);
    XusbReport expected;
    expected.wButtons = 0x0100;
    expected.sThumbRX = 32767;
    expected.sThumbRY = -32767;
    expected.bLeftTrigger = 255;
    EXPECT_EQ(backend->gamepad_reports.back(), expected);
    // One from the constructor, two presses, one release, one stick move and two triggers make
    // seven. Setting the right trigger to 0 changes nothing but is still reported.
    EXPECT_EQ(backend->gamepad_reports.size(), 7u);  // one report per operation
}

TEST_F(GameActionsTest, BadJoystickInputIsNamedAndLeavesNothingPressed) {
    GamingJoystick pad;
    // A call with bad input and the text that its message on stderr must contain.
    struct Case {
        std::function<void()> act;
        const char* named;
    };
    // Button names are case-sensitive: "a" is known, "A" is not. Values out of range are named
    // together with the control they were meant for.
    const Case cases[] = {
        {[&] { pad.press_action("jump"); }, "'jump'"},
        {[&] { pad.press_action("A"); }, "'A'"},
        {[&] { pad.joystick_left_move(40000, 0); }, "left stick x value 40000"},
        {[&] { pad.joystick_right_trigger(-5); }, "right trigger value -5"},
    };
    // The cases share one pad, so the checks after the loop see the combined effect of the four
    // calls.
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        c.act();
        const std::string out = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find(c.named), std::string::npos) << out;
    }
    EXPECT_EQ(backend->gamepad_reports.back().wButtons, 0);
    // A value out of range is reported and then limited, not dropped: 40000 becomes 32767 here,
    // and -5 becomes 0 for the trigger.
    EXPECT_EQ(backend->gamepad_reports.back().sThumbLX, 32767);
    EXPECT_EQ(backend->gamepad_reports.back().bRightTrigger, 0);
}

// A bus whose sends fail, or that is not there at all.
class FailingBus : public RecordingGameControllerBus {
public:
    using RecordingGameControllerBus::RecordingGameControllerBus;
    // Just the report call fails; the rest of the bus behaves like the recording one, so the
    // controller can still be created.
    VigemError target_x360_update(GamepadTarget, const XusbReport&) override {
        return VigemError::VIGEM_ERROR_TARGET_NOT_PLUGGED_IN;
    }
};

TEST_F(GameActionsTest, AControllerErrorIsReportedAndTheGameGoesOn) {
    Services s = make_recording_services(backend);
    // Only the controller bus is swapped. Keyboard and mouse still go to the same recorder.
    s.game_controller = std::make_shared<FailingBus>(backend);
    ScopedServices failing(s);
    ::testing::internal::CaptureStderr();
    // Construction sends a report too, so it meets the same error and must survive it; the capture
    // is therefore started before this line.
    GamingJoystick pad;
    EXPECT_NO_THROW(pad.press_action("b"));
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("VIGEM_ERROR_TARGET_NOT_PLUGGED_IN"), std::string::npos) << out;
}

TEST_F(GameActionsTest, WithoutAControllerBackEndTheDispatcherRefusesTheJoystickAndServesTheRest) {
    Services s = make_recording_services(backend);
    s.game_controller = std::make_shared<UnavailableGameControllerBus>();
    ScopedServices no_bus(s);
    RunContext context;
    GestureEventHandlers dispatcher([](const Value&) {}, nullptr, context);
    // Asking twice shows that the first failure leaves no entry behind; with one, the second
    // request could be served by a broken handler instead of being refused.
    for (int request = 0; request < 2; ++request) {  // no half-made handler is kept between requests
        try {
            dispatcher.get_handler_func("GamingJoystick", "press_action");
            ADD_FAILURE() << "request " << request << " was served";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(std::string(e.what()), "GamingJoystick is not available: ViGEmBus is not installed on machine");
        }
    }
    EXPECT_FALSE(dispatcher.find<GamingJoystick>());
    // Handlers that need no controller still work from the same dispatcher after the refusal.
    dispatcher.get_handler_func("GamepadActions", "walking_trigger_action")({Value(1), Value::list({Value("w")})});
    EXPECT_EQ(keys(), (S{"down 17"}));
    EXPECT_TRUE(backend->gamepad_reports.empty());
}

}  // namespace
}  // namespace vexmoro
