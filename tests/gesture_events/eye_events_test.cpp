// The gaze events: tracking puts the cursor where the gaze lands; steering steps it in grid and
// magnet mode with the calibrated box, and calibrates first while the switch is off.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/position_tracker.hpp"
#include "eye_module/eye_position.hpp"
#include "eye_module/eye_gesture.hpp"
#include "gesture_event_handlers/handler_dispatcher.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_events/eye_mode_2.hpp"
#include "gesture_events/eye_tracking_event.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

// An eye gesture whose positions the test sets.
struct ScriptedEyeGesture : Gesture {
    ScriptedEyeGesture()
        : Gesture("gaze_nose3d_gesture", [](const PositionPtr&) { return true; },
                  std::make_shared<PositionTracker>("eye", position_class<EyePosition>())) {}
    void push(std::optional<Landmark> gaze, std::optional<Landmark> nose) {
        auto map = std::make_shared<LandmarkMap>();
        map->set("headBox_tl", {100, 100});
        map->set("headBox_br", {300, 300});
        if (gaze) map->set("eye_gaze", *gaze);
        if (nose) map->set("nose3D", *nose);
        _positions.push_back(std::make_shared<EyePosition>(map));
    }
};

class EyeEvents : public ::testing::Test {
protected:
    EyeEvents() : services(platform::make_recording_services(backend())) {
        // A plain mapping: fractions are where the gaze meets the screen, 40 x 25 cm, camera at its top.
        const std::pair<const char*, double> settings[] = {
            {"screen_w", 40},       {"screen_h", 25},         {"camera_h", 0},         {"distance_bias", 0},
            {"ys_calibrate", 0},    {"y_coefficient", 1},     {"y_x_coefficient", 0},  {"x_l_coefficient", 1},
            {"x_r_coefficient", 1}, {"x_bias", 0},            {"x_r_y_coefficient", 0}, {"num_to_denoise", 2},
            {"Eye_mouse_speed", 10}, {"max_y", 0.25},         {"min_y", 0.75},          {"max_x", 0.75},
            {"min_x", 0.25},
        };
        for (const auto& [key, value] : settings) root.set_config(std::string("modules/eye/") + key, Value(value));
        root.set_config("modules/eye/cons_direction", Value(""));
        root.set_config("handlers/eye_cal_switch/enable", Value(true));
        root.set_config("handlers/eye_mode_switch/enable", Value(true));
        root.set_config("handlers/eye_go/enable", Value(false));
    }

    static std::shared_ptr<platform::RecordingBackend> backend() {
        auto b = std::make_shared<platform::RecordingBackend>();
        b->metric_overrides = {{platform::SM_CXSCREEN, 1600}, {platform::SM_CYSCREEN, 1000}};
        return b;
    }

    // Binds "move" to a recorder and makes the gesture active.
    template <class E>
    void wire(E& event) {
        event.set_trigger_functions({{"move", [this](const std::vector<Value>& args) {
                                          moves.push_back({args[0].as_float(), args[1].as_float()});
                                      }}});
        event.set_bodypart_names({{"eye", "eye"}});
        event.notify_gesture_activated(gesture);
    }

    // A gaze from the nose 50 cm in front of the screen's top centre that lands at screen fractions (fx, fy).
    void look_at(double fx, double fy) {
        const double x_cm = -(fx * 40 - 20), y_cm = -(fy * 25);
        gesture->push(Landmark{x_cm / 50, y_cm / 50, -1}, Landmark{-50, 0, 0});
    }

    testing::ScopedDataRoot root;
    RunContext context;
    platform::ScopedServices services;
    std::shared_ptr<ScriptedEyeGesture> gesture = std::make_shared<ScriptedEyeGesture>();
    std::vector<std::pair<double, double>> moves;
};

TEST_F(EyeEvents, TrackingMovesToTheMeanOfTheNewestPositions) {
    auto event = GestureEvents::get_event("EyeTrackingEvent")(Value::map({}), context);
    auto& tracking = dynamic_cast<EyeTrackingEvent&>(*event);
    wire(tracking);
    look_at(0.9, 0.9);  // beyond num_to_denoise: left out
    look_at(0.2, 0.4);
    look_at(0.4, 0.6);
    tracking.update();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NEAR(moves[0].first, 0.3, 1e-9);
    EXPECT_NEAR(moves[0].second, 0.5, 1e-9);
    // No nose point in the newest positions: nothing moves.
    gesture->push(Landmark{0, 0, -1}, std::nullopt);
    gesture->push(Landmark{0, 0, -1}, std::nullopt);
    tracking.update();
    EXPECT_EQ(moves.size(), 1u);
}

TEST_F(EyeEvents, GridModeStepsOutsideTheBox) {
    EyeMode2Event steering(context);
    wire(steering);
    struct Case {
        double x, y;
        std::vector<std::pair<double, double>> steps;
    };
    const Case cases[] = {
        {0.5, 0.5, {}},                 // inside the box
        {0.875, 0.5, {{10, 0}}},        // right
        {0.5, 0.875, {{0, 10}}},        // down
        {0.125, 0.5, {}},               // vertical axis examined, y inside
        {0.5, 0.125, {}},               // horizontal axis examined, x inside
        {0.25, 0.25, {{-10, 0}}},       // on the corner: tie to the horizontal axis
        {0.125, 0.125, {{-10, 0}}},     // tie, horizontal
    };
    for (const auto& c : cases) {
        moves.clear();
        look_at(c.x, c.y);
        look_at(c.x, c.y);
        steering.update();
        EXPECT_EQ(moves.size(), c.steps.size()) << c.x << ", " << c.y;
        for (std::size_t i = 0; i < moves.size() && i < c.steps.size(); ++i) {
            EXPECT_NEAR(moves[i].first, c.steps[i].first, 1e-9);
            EXPECT_NEAR(moves[i].second, c.steps[i].second, 1e-9);
        }
        EXPECT_EQ(Config::getinstance().get_data("modules/eye/cons_direction").as_text(), "");
    }
}

TEST_F(EyeEvents, TheBoxTopIsTheLookUpwardsWhicheverKeyHoldsIt) {
    // The calibration stores the upward look (a small y, fractions grow downward) as "max_y". A gaze
    // just below the centre lies inside the calibrated box: no step (read literally, the box would
    // be empty and this gaze would step the cursor up). Far below the screen steps down, far above up.
    root.set_config("modules/eye/max_y", Value(0.3));
    root.set_config("modules/eye/min_y", Value(0.7));
    EyeMode2Event steering(context);
    wire(steering);
    for (const double y : {0.6, 0.95, -0.9}) {
        look_at(0.5, y);
        look_at(0.5, y);
        steering.update();
    }
    EXPECT_EQ(moves, (std::vector<std::pair<double, double>>{{0, 10}, {0, -10}}));
}

TEST_F(EyeEvents, MagnetModeChoosesOnceThenKeepsStepping) {
    root.set_config("handlers/eye_go/enable", Value(true));
    EyeMode2Event steering(context);
    wire(steering);
    look_at(0.9, 0.5);
    look_at(0.9, 0.5);
    steering.update();
    EXPECT_EQ(context.gaze_direction(), "right");
    look_at(0.1, 0.5);
    look_at(0.1, 0.5);
    steering.update();
    EXPECT_EQ(moves, (std::vector<std::pair<double, double>>{{10, 0}, {10, 0}}));

    // Armed again with a gaze inside the box: no direction, and no step until re-armed.
    context.set_gaze_direction("");
    look_at(0.5, 0.5);
    look_at(0.5, 0.5);
    moves.clear();
    steering.update();
    steering.update();
    EXPECT_TRUE(moves.empty());
    EXPECT_FALSE(context.gaze_direction().empty());
}

// What the gaze and 3D pose networks may answer: a gaze parallel to the screen, a nose billions of
// centimetres away, NaN. Steering takes no step and chooses no direction; tracking hands the point on
// to the cursor handler, which drops it; nothing fails.
TEST_F(EyeEvents, WildEstimatesNeitherStepNorChooseADirection) {
    const double nan = std::nan("");
    const std::pair<Landmark, Landmark> wild[] = {
        {Landmark{0.2, 0.1, 0}, Landmark{-50, 0, 0}},
        {Landmark{0.2, 0.1, -1}, Landmark{-50, -136475348303.28333, 0}},
        {Landmark{nan, 0.1, -1}, Landmark{-50, 0, 0}},
    };
    for (const bool magnet : {false, true}) {
        root.set_config("handlers/eye_go/enable", Value(magnet));
        EyeMode2Event steering(context);
        wire(steering);
        for (const auto& [gaze, nose] : wild) {
            gesture->push(gaze, nose);
            gesture->push(gaze, nose);
            EXPECT_NO_THROW(steering.update());
            EXPECT_TRUE(moves.empty()) << (magnet ? "magnet" : "grid");
            EXPECT_EQ(context.gaze_direction(), "");
        }
    }
    auto event = GestureEvents::get_event("EyeTrackingEvent")(Value::map({}), context);
    auto& tracking = dynamic_cast<EyeTrackingEvent&>(*event);
    wire(tracking);
    for (const auto& [gaze, nose] : wild) {
        gesture->push(gaze, nose);
        gesture->push(gaze, nose);
        EXPECT_NO_THROW(tracking.update());
    }
}

TEST_F(EyeEvents, CalibratesFirstWhileTheSwitchIsOff) {
    root.set_config("handlers/eye_cal_switch/enable", Value(false));
    int calibrations = 0;
    ScopedEyeCalibration fake([&](const GesturePtr& g) {
        ++calibrations;
        EXPECT_EQ(g, gesture);
        Config::getinstance().get_editor().update("handlers/eye_cal_switch/enable", Value("true"));
    });
    EyeMode2Event steering(context);
    wire(steering);
    look_at(0.9, 0.5);
    look_at(0.9, 0.5);
    steering.update();
    EXPECT_EQ(calibrations, 1);
    EXPECT_TRUE(moves.empty());
    steering.update();
    EXPECT_EQ(calibrations, 1);
    EXPECT_EQ(moves.size(), 1u);
}

// The shipped eye modes name events that build and wire to handlers of this build, on the eye
// gesture, and every eye setting the events, the mapping and the gesture read is there.
TEST(ShippedEyeModes, WireAndFindTheirSettings) {
    testing::ScopedDataRoot root;
    RunContext context;
    const Value modes = root.read_json("mode_controller.json")["modes"];
    const Value events = root.read_json("events.json");
    const Value gestures = root.read_json("gestures.json");
    for (const char* mode : {"eye_gaze", "eye_steering"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(modes.contains(mode));
        EXPECT_TRUE(root.read_json("mode_controller.json")["mode_labels"].contains(mode));
        for (const auto& name : modes[mode].as_list()) {
            const Value entry = events[name.as_text()];
            auto event = GestureEvents::get_event(entry["type"].as_text())(entry["args"], context);
            TriggerFunctions funcs;
            for (const auto& [trigger, target] : entry["triggers"].as_map()) {
                EXPECT_TRUE(GestureEventHandlers::handler_available(target[0].as_text()));
                funcs.emplace_back(trigger, [](const std::vector<Value>&) {});
            }
            EXPECT_NO_THROW(event->set_trigger_functions(funcs));
            for (const auto& gesture : event->get_all_used_gestures()) {
                if (entry["type"].as_text().rfind("Eye", 0) == 0) {
                    EXPECT_TRUE(gestures["eye"].contains(gesture));
                }
            }
        }
    }
    Config& config = Config::getinstance();
    for (const char* key : {"gestures_max_pos_queue", "num_to_denoise", "Eye_mouse_speed", "max_y", "min_y", "max_x",
                            "min_x", "cons_direction"}) {
        EXPECT_NO_THROW(config.get_data(std::string("modules/eye/") + key)) << key;
    }
    for (const char* key : {"eye_mode_switch", "eye_cal_switch", "eye_go"}) {
        EXPECT_TRUE(config.get_data(std::string("handlers/") + key + "/enable").is_bool()) << key;
    }
    platform::ScopedServices services(platform::make_recording_services(std::make_shared<platform::RecordingBackend>()));
    EXPECT_NO_THROW(gaze2screen mapping(config));
}

}  // namespace
}  // namespace vexmoro
