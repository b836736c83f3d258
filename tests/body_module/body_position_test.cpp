// Body positions (extremity-trigger squares and exercise-state primitives), body gestures and the
// body module's once-per-process set-up.
#include "body_module/body_position.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "body_module/body_gesture.hpp"
#include "body_module/body_landmark_detector.hpp"
#include "body_module/body_module.hpp"
#include "common/errors.hpp"
#include "core/run_context.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

using testing::ScopedDataRoot;

// One generated pose of the held-out tables, as the detector would write it: 33 pose landmarks,
// then the five extremities.
LandmarkMapPtr full_pose(const std::string& cls, int row) {
    // Reads row + 1 lines and keeps the last, so row counts from 0 and the first line of the table
    // is already a pose, not a header.
    std::ifstream in(std::string(VEXMORO_FIXTURES) + "/body/heldout/no_equipment/" + cls + ".csv");
    std::string line;
    for (int i = 0; i <= row; ++i) std::getline(in, line);
    std::stringstream fields(line);
    std::string v;
    // The first field is the sample's name. It is read only to move past it; the 33 * 3 = 99
    // numbers follow.
    std::getline(fields, v, ',');
    std::vector<Landmark> points;
    for (int i = 0; i < 33; ++i) {
        double xyz[3];
        for (double& c : xyz) {
            std::getline(fields, v, ',');
            c = std::stod(v);
        }
        points.push_back(Landmark{xyz[0], xyz[1], xyz[2]});
    }
    auto map = std::make_shared<LandmarkMap>();
    int i = 0;
    // Points are handed out by position, not by the table's own index, so this relies on the
    // landmark table being in pose order. The extremities below do use their index, because
    // several of them repeat points from anywhere in the pose.
    for (const auto& [name, index] : BodyLandmarkDetector::landmark_table()) map->set(name, points[i++]);
    for (const auto& [name, index] : BodyLandmarkDetector::extremity_table())
        map->set(name, points[static_cast<std::size_t>(index)]);
    return map;
}

// Every extremity sits on the same point, so a trigger sees it whichever extremity it names. With
// no other landmarks in the map, the result is too small to count as a full pose and no exercise
// class comes into play.
LandmarkMapPtr extremities_at(double x, double y) {
    auto map = std::make_shared<LandmarkMap>();
    for (const auto& [name, index] : BodyLandmarkDetector::extremity_table()) map->set(name, Landmark{x, y, 0.0});
    return map;
}

class BodyPositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.set_config("body_gestures/extremity_triggers",
                        Value::map({{"t", Value::map({{"landmark", "left_wrist_extremity"},
                                                      {"coordinates", Value::list({100, 100})},
                                                      {"activated", true},
                                                      {"action", "key_press"},
                                                      {"key", "a"}})}}));
        // The settings belong to the class and outlive one test, so they are loaded again once
        // this test's trigger is in the configuration.
        BodyPosition::load_class_settings(true);
    }
    // TearDown runs before the members are destroyed, so this reload still happens while the
    // test's data folder is in place.
    void TearDown() override { BodyPosition::load_class_settings(true); }

    ScopedDataRoot root;
};

// The body module's set-up, done again for this data folder.
void set_up_body_module() {
    // With the flag still set, the set-up would count as done. Clearing it forces another run,
    // which also gives the tests an empty smoothing window. The output is captured because
    // building the classifier prints its class lists.
    BodyModule::module_class()._pre_initialized = false;
    ::testing::internal::CaptureStdout();
    BodyModule::module_class().pre_initialize();
    ::testing::internal::GetCapturedStdout();
}

}  // namespace

// Landmark and centre are cut towards zero before they are compared, and the edge itself counts as
// inside. With centre 100 and radius 20, x = 120.9 becomes 120 and is in, while 79.5 becomes 79
// and is out. Cutting -0.9 gives 0, where rounding down would give -1. A centre of 100.7 becomes
// 100, so 80 is still in. The radius is not cut: 20.5 reaches down to 79.5, which admits 80 but
// not 79.
TEST_F(BodyPositionTest, TriggerSquaresTruncateTheLandmarkAndTheCentre) {
    struct Case {
        Value centre;
        double radius;
        double x, y;
        bool inside;
    } cases[] = {
        {Value::list({100, 100}), 20, 120, 100, true},    {Value::list({100, 100}), 20, 121, 100, false},
        {Value::list({100, 100}), 20, 120.9, 100, true},  {Value::list({100, 100}), 20, 79.5, 100, false},
        {Value::list({100, 100}), 20, 100, 120.99, true}, {Value::list({100, 100}), 20, 100, 79, false},
        {Value::list({0, 0}), 0, -0.9, 0.9, true},         {Value::list({0, 0}), 0, 1, 0, false},
        {Value::list({100, 100}), 20.5, 80, 100, true},   {Value::list({100, 100}), 20.5, 79, 100, false},
        {Value::list({100.7, 100}), 20, 80, 100, true},   {Value::list({-3.7, 0}), 0, -3.2, 0, true},
    };
    auto& editor = Config::getinstance().get_editor();
    for (const auto& c : cases) {
        editor.update("body_gestures/extremity_triggers/t/coordinates", c.centre);
        editor.update("modules/body/extremity_circle_radius", Value(c.radius));
        // The triggers are evaluated while the position is constructed, so both settings must be
        // in the editor by now. A later change would not alter this object.
        BodyPosition position(extremities_at(c.x, c.y), NameSet{"t"});
        EXPECT_EQ(position.get_primitive("t"), c.inside) << c.centre.repr() << " r " << c.radius << " at " << c.x << ", " << c.y;
        // A name that was not asked for gives no value at all, which differs from false, the
        // answer for a known trigger whose landmark is outside the square.
        EXPECT_EQ(position.get_primitive("u"), std::nullopt);
        EXPECT_EQ(position.get_primitives_names(), NameSet{"t"}) << "no full pose: no classification, no idle";
    }
}

TEST_F(BodyPositionTest, TheTriggerMapIsReadLiveEvenAfterTheFileIsReadAgain) {
    auto& editor = Config::getinstance().get_editor();
    // The point is 200 to the right of the centre at (100, 100). That this is outside shows the
    // radius to be below 200, which the last check of this test depends on: (500, 400) is again
    // 200 away from the old centre (300, 200), so true can only come from the new one.
    EXPECT_EQ(BodyPosition(extremities_at(300, 200), NameSet{"t"}).get_primitive("t"), false);
    editor.update("body_gestures/extremity_triggers/t/coordinates", Value::list({300, 200}));
    EXPECT_EQ(BodyPosition(extremities_at(300, 200), NameSet{"t"}).get_primitive("t"), true);

    // The editor replaces its whole document when it reads its file again: the next position
    // follows the new document, not the map it held before.
    root.set_config("body_gestures/extremity_triggers/t/coordinates", Value::list({500, 400}));
    Config::getinstance().get_editor()._read_data();
    EXPECT_EQ(BodyPosition(extremities_at(500, 400), NameSet{"t"}).get_primitive("t"), true);
}

TEST_F(BodyPositionTest, NoBodyDataMeansNoPrimitiveAndNoSettingRead) {
    // With this setting gone, any position that reads it throws. The loop passing for a null
    // pointer and for an empty map therefore shows that neither gets that far; the KeyError after
    // the loop shows that real data does.
    root.erase("config.json", "modules/body/min_confidence_threshold");
    for (const LandmarkMapPtr& data : {LandmarkMapPtr(), std::make_shared<LandmarkMap>()}) {
        BodyPosition position(data, NameSet{"t", "squat_down"});
        EXPECT_EQ(position.get_primitive("t"), std::nullopt);
        // The names come back just as they were passed in, though none of them has a value.
        EXPECT_EQ(position.get_primitives_names(), (NameSet{"t", "squat_down"}));
    }
    EXPECT_THROW(BodyPosition(extremities_at(1, 1), NameSet{"t"}), KeyError);
    EXPECT_THROW(BodyPosition(nullptr).get_landmark("nose"), NotImplementedError);
}

TEST_F(BodyPositionTest, BrokenTriggerEntriesFailWithTheMissingName) {
    auto& editor = Config::getinstance().get_editor();
    editor.update("body_gestures/extremity_triggers/t/coordinates", Value::list({1, 2, 3}));
    EXPECT_THROW(BodyPosition(extremities_at(1, 1), NameSet{"t"}), ValueError);
    // Puts a valid pair back, so that the next failure can only come from the landmark name.
    editor.update("body_gestures/extremity_triggers/t/coordinates", Value::list({1, 2}));
    // A knee is a pose landmark but no extremity, and extremities_at fills in extremities only, so
    // the lookup in the map fails and the error carries the quoted name.
    editor.update("body_gestures/extremity_triggers/t/landmark", Value("left_knee"));
    try {
        BodyPosition(extremities_at(1, 1), NameSet{"t"});
        ADD_FAILURE();
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "'left_knee'");
    }
}

TEST_F(BodyPositionTest, ExerciseStatesFollowTheSmoothedVotes) {
    set_up_body_module();
    auto& editor = Config::getinstance().get_editor();
    editor.update("modules/body/min_confidence_threshold", Value(6));
    // No band between entering and leaving a class: each class on its own score.
    editor.update("modules/body/exit_confidence_threshold", Value(10));
    const NameSet used = {"squat_down", "arms_up", "t"};
    // Three answers are possible: no value when the class has no score, false when it has a score
    // but is not held, true when it is held.
    std::optional<bool> squatting;
    // Ten of ten votes from the first frame on, but no state begins before the smoother's window
    // of ten frames is full: till then its score averages fewer frames than it is made for.
    for (int frame = 0; frame < 10; ++frame) {
        BodyPosition position(full_pose("squat_down", frame), used);
        // 33 pose landmarks plus 5 extremities.
        EXPECT_EQ(position._landmark_array.size(), 38u);
        // idle is reported although it is not among the used names: a classified full pose adds
        // it.
        EXPECT_TRUE(position.get_primitives_names().count("idle"));
        squatting = position.get_primitive("squat_down");
        if (frame < 9) {
            // Not equal to true lets both no value and false pass. Frame 9 is the tenth frame, the
            // first with a full window.
            EXPECT_NE(squatting, true) << "frame " << frame;
        }
    }
    EXPECT_EQ(squatting, true);
    // After this one frame the window still holds nine squat frames, so idle has a score beside
    // the squat's, and a class without a single vote has none.
    BodyPosition standing(full_pose("idle", 0), used);
    EXPECT_EQ(standing.get_primitive("arms_up"), std::nullopt) << "never voted for";
    EXPECT_TRUE(standing.get_primitive("idle").has_value());

    // The window forgets: after ten standing frames the squat class is gone.
    for (int frame = 0; frame < 10; ++frame) standing = BodyPosition(full_pose("idle", frame), used);
    // No value, not false: once its last vote has left the window, the class drops out of the
    // scores altogether.
    EXPECT_EQ(standing.get_primitive("squat_down"), std::nullopt);
    EXPECT_EQ(standing.get_primitive("idle"), true);

    // A score equal to the threshold is not above it: ten of ten votes, again and again.
    editor.update("modules/body/min_confidence_threshold", Value(10));
    EXPECT_EQ(BodyPosition(full_pose("idle", 1), used).get_primitive("idle"), false);
    editor.update("modules/body/min_confidence_threshold", Value(9.99));
    EXPECT_EQ(BodyPosition(full_pose("idle", 1), used).get_primitive("idle"), true);

    // 32 entries are no full pose: the window does not move.
    auto partial = std::make_shared<LandmarkMap>();
    int n = 0;
    const LandmarkMapPtr whole = full_pose("idle", 2);
    for (const auto& entry : *whole) {
        // Stops after 32 entries, one short of the 33 landmarks of a pose.
        if (n++ == 32) break;
        partial->set(entry.first, entry.second);
    }
    // A copy, not a reference, since auto drops the reference. Bound by reference, the window
    // would be compared with itself below.
    const auto window = BodyPosition::filtered_pose_classification()->window_data;
    BodyPosition short_pose(partial, NameSet{"squat_down", "arms_up"});
    EXPECT_EQ(BodyPosition::filtered_pose_classification()->window_data, window);
    EXPECT_EQ(short_pose.get_primitive("idle"), std::nullopt);
}

TEST_F(BodyPositionTest, TheModuleSetsUpOnceAndItsGesturesAnnounceThemselves) {
    set_up_body_module();
    auto classifier = BodyPosition::pose_classification();
    ASSERT_TRUE(classifier);
    RunContext context;
    auto first = BodyModule::module_class().create(context);
    auto second = BodyModule::module_class().create(context);
    // The same pointer after two modules were created: neither of them built a classifier of its
    // own.
    EXPECT_EQ(BodyPosition::pose_classification(), classifier) << "one classifier per process";

    root.set_config("modules/body/gestures_max_pos_queue", 2);
    auto tracker = std::make_shared<PositionTracker>("body", position_class<BodyPosition>());
    ::testing::internal::CaptureStdout();
    BodyGesture gesture("t_extremity", [](const PositionPtr&) { return true; }, tracker);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "gesture type:  t_extremity\n");
    for (int i = 0; i < 4; ++i) gesture.update();
    // Four updates, but the queue limit of 2 set above keeps only the latest positions.
    EXPECT_EQ(gesture.get_frames_stored(), 2);
    EXPECT_EQ(gesture.get_bodypart_name(), "body");

    // A failed set-up leaves the class to try again.
    root.remove_file("ml_models/body/equipment/idle.csv");
    // Two fields instead of a name and 99 numbers: the row can't be read as a sample, which makes
    // the set-up throw ValueError.
    root.write_file("ml_models/body/equipment/idle.csv", "header,row\n");
    BodyModule::module_class()._pre_initialized = false;
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(BodyModule::module_class().create(context), ValueError);
    ::testing::internal::GetCapturedStdout();
    // The flag must stay false after a throw. Were it set before the work is done, the next
    // create() would go on without a classifier.
    EXPECT_FALSE(BodyModule::module_class()._pre_initialized);
}

// The body module's positions classify against the exercise set the run context holds at the frame
// they are made in: an event that chooses another set changes the next frame's classes.
TEST_F(BodyPositionTest, TheModulesPositionsUseTheExerciseSetOfTheirFrame) {
    // A subclass, because the module's trackers are not public. It feeds a pose through the
    // module's own tracker, so the positions are made the way the module makes them, with the
    // module's run context.
    class OpenBodyModule : public BodyModule {
    public:
        using BodyModule::BodyModule;
        PositionPtr position_of(const LandmarkMapPtr& pose) {
            RawData record;
            for (const auto& [name, point] : *pose) record.add_landmark("body", name, point);
            const PositionTrackerPtr& tracker = _position_trackers.at("body");
            tracker->update(record, NameSet{"squat_down", "arms_out"});
            return tracker->get_current_position();
        }
    };
    RunContext context;
    set_up_body_module();
    OpenBodyModule module(context);
    PositionPtr no_equipment = module.position_of(full_pose("squat_down", 0));
    EXPECT_TRUE(no_equipment->get_primitive("squat_down").has_value());
    EXPECT_FALSE(no_equipment->get_primitive("arms_out").has_value());

    set_up_body_module();  // a fresh smoothing window
    // The module already exists when the set changes, so this works only if the set is looked up
    // for each new position and not kept from construction.
    context.set_exercise_set("equipment");
    PositionPtr equipment = module.position_of(full_pose("squat_down", 0));
    EXPECT_FALSE(equipment->get_primitive("squat_down").has_value()) << "no squat among the equipment samples";
}

TEST_F(BodyPositionTest, CalibrationWithoutItsTriggerListFailsBeforeAnyWindow) {
    root.erase("config.json", "modules/body/calibrate_triggers/selected_triggers_to_calibrate");
    try {
        // The call must throw before it returns; reaching the next line is the failure. The
        // message names both the file and the JSON path, so a user can find the absent setting.
        BodyModule::module_class().calibrate(Value("anything"));
        ADD_FAILURE();
    } catch (const KeyError& e) {
        EXPECT_EQ(e.what(), root.file("config.json") +
                                ": modules/body/calibrate_triggers/selected_triggers_to_calibrate: JSON path does not exist");
    }
}

}  // namespace vexmoro
