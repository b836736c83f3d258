// The gaze-to-screen mapping on worked values, and the gaze averaging the gaze events share.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/errors.hpp"
#include "core/raw_data.hpp"
#include "eye_module/eye_calculation.hpp"
#include "eye_module/eye_position.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

// Supplies fixed settings and a fixed screen for the mapping. Building a gaze2screen fails when a
// setting is missing, so a test changes settings before it builds one.
class GazeMapping : public ::testing::Test {
protected:
    GazeMapping() : services(platform::make_recording_services(backend())) {
        const std::pair<const char*, double> settings[] = {
            {"screen_w", 40},         {"screen_h", 25},        {"camera_h", 2},        {"distance_bias", 10},
            {"ys_calibrate", 0.5},    {"y_coefficient", 1.0},  {"y_x_coefficient", 0.01}, {"x_l_coefficient", 0.5},
            {"x_r_coefficient", 0.8}, {"x_bias", 1},           {"x_r_y_coefficient", 0.02},
        };
        for (const auto& [key, value] : settings) root.set_config(std::string("modules/eye/") + key, Value(value));
    }

    static std::shared_ptr<platform::RecordingBackend> backend() {
        auto b = std::make_shared<platform::RecordingBackend>();
        // With the 40 x 25 cm screen set in the constructor, 1600 x 1000 pixels make 40 pixels per
        // centimetre in both directions.
        b->metric_overrides = {{platform::SM_CXSCREEN, 1600}, {platform::SM_CYSCREEN, 1000}};
        return b;
    }

    // Members are built in this order and destroyed in reverse, so the data root exists before the
    // services are made and outlives them.
    testing::ScopedDataRoot root;
    platform::ScopedServices services;
};

TEST_F(GazeMapping, WorkedValues) {
    struct Case {
        const char* name;
        std::array<double, 3> gaze, nose;
        double x, y;
    };
    // The second row by hand: the distance is 50 + 10 = 60, so x is -3 - 0.1 * 60 = -9 and y is
    // -10 - 0.1 * 60 = -16. The cross term lowers the right coefficient to 0.8 - 0.02 * 16 = 0.48,
    // x becomes -9 * 0.48 + 1 = -3.32, and (20 + 3.32) / 40 = 0.583. For y, 16 * (1 + 0.01 * 3.32)
    // - 2 + 0.5 = 15.0312, and dividing by 25 gives 0.601248.
    const Case cases[] = {
        {"left side", {0.25, -0.2, -1}, {-50, 4, -10}, 0.2375, 0.9124},
        {"right side with the cross term", {-0.1, -0.1, -1}, {-50, -3, -10}, 0.583, 0.601248},
        {"x exactly 0 is the left side", {0, -0.5, -1}, {-50, 0, -10}, 0.475, 1.556},
    };
    const gaze2screen mapping(Config::getinstance());
    for (const auto& c : cases) {
        const auto [x, y] = mapping.get_coor(c.gaze, c.nose);
        EXPECT_NEAR(x, c.x, 1e-9) << c.name;
        EXPECT_NEAR(y, c.y, 1e-9) << c.name;
    }
    // Stage by stage for the first case.
    const auto nose = mapping.nose_process({-50, 4, -10});
    // The components are reordered so that the distance comes last, and the bias moves it further
    // out: -50 - 10 = -60.
    EXPECT_EQ(nose, (std::array<double, 3>{4, -10, -60}));
    const auto [x1, y1] = mapping.point2screen(nose, mapping.gaze_process({0.25, -0.2, -1}));
    // x is (4 + 0.25 * 60) * 0.5 + 1 = 10.5, and y is (-10 - 0.2 * 60) * (1 + 0.01 * 10.5) =
    // -24.31.
    EXPECT_NEAR(x1, 10.5, 1e-9);
    EXPECT_NEAR(y1, -24.31, 1e-9);
    // These are centimetres from the top left corner: 9.5 is 20 - 10.5, and 22.81 is 24.31 - 2 +
    // 0.5. At 40 pixels each, x is 380, and 380 / 1600 is the 0.2375 of the first case.
    const auto [xp, yp] = mapping.convert2pixel(9.5, 22.81);
    EXPECT_NEAR(xp, 380, 1e-9);
    EXPECT_NEAR(yp, 912.4, 1e-9);
}

TEST_F(GazeMapping, CornersAndCentreOfTheScreen) {
    // Without corrections the mapping is plain geometry: the camera at the top centre of a
    // 40 x 25 cm screen, 1 cm above its top edge; the nose half a metre in front of it unless a row
    // says otherwise. Screen fractions leave 0 to 1 beyond the edges.
    const std::pair<const char*, double> plain[] = {
        {"camera_h", 1},        {"distance_bias", 0},   {"ys_calibrate", 0}, {"y_x_coefficient", 0},
        {"x_l_coefficient", 1}, {"x_r_coefficient", 1}, {"x_bias", 0},       {"x_r_y_coefficient", 0},
    };
    // Overrides the fixture's corrections; the screen size and the y_coefficient of 1 stay.
    for (const auto& [key, value] : plain) root.set_config(std::string("modules/eye/") + key, Value(value));
    struct Case {
        const char* name;
        std::array<double, 3> gaze, nose;
        double x, y;
    };
    // Top left: 0.4 * 50 = 20 cm is half the width, and 0.02 * 50 = 1 cm is the drop from the
    // camera to the top edge. For the head aside, 10 - 0.2 * 50 = 0 is the middle, and 5 + 0.17 *
    // 50 = 13.5 cm is that 1 cm plus half the height.
    const Case cases[] = {
        {"top left", {0.4, -0.02, -1}, {-50, 0, 0}, 0, 0},
        {"top right", {-0.4, -0.02, -1}, {-50, 0, 0}, 1, 0},
        {"bottom left", {0.4, -0.52, -1}, {-50, 0, 0}, 0, 1},
        {"bottom right", {-0.4, -0.52, -1}, {-50, 0, 0}, 1, 1},
        {"centre", {0, -0.27, -1}, {-50, 0, 0}, 0.5, 0.5},
        {"centre from a head 10 cm aside and 5 cm lower", {-0.2, -0.17, -1}, {-50, 10, -5}, 0.5, 0.5},
        {"top left from a metre away", {0.2, -0.01, -1}, {-100, 0, 0}, 0, 0},
        {"beyond the left edge and above the top", {0.6, 0.08, -1}, {-50, 0, 0}, -0.25, -0.2},
        {"below the bottom right corner", {-0.5, -0.77, -1}, {-50, 0, 0}, 1.125, 1.5},
    };
    const gaze2screen mapping(Config::getinstance());
    for (const auto& c : cases) {
        const auto [x, y] = mapping.get_coor(c.gaze, c.nose);
        EXPECT_NEAR(x, c.x, 1e-9) << c.name;
        EXPECT_NEAR(y, c.y, 1e-9) << c.name;
    }
}

TEST_F(GazeMapping, MissingSettingsAreRefusedAndAParallelGazeGivesNoPoint) {
    // No point rather than a failure: the cursor paths drop it and the program runs on.
    const auto [x, y] = gaze2screen(Config::getinstance()).get_coor({0.2, 0.1, 0}, {-50, 0, -10});
    EXPECT_TRUE(std::isnan(x) && std::isnan(y)) << x << ", " << y;
    // The setting is removed only now because the mapping above needed it to be built.
    root.erase("config.json", "modules/eye/x_bias");
    try {
        gaze2screen mapping(Config::getinstance());
        FAIL() << "built without x_bias";
    } catch (const KeyError& e) {
        EXPECT_NE(std::string(e.what()).find("JSON path does not exist"), std::string::npos);
    }
}

// Leaves out whatever is not given, so each test decides which landmarks exist. The nose is stored
// under the landmark key "nose3D", while the primitive is called "nose3d".
PositionPtr eye_position(bool face_box, std::optional<Landmark> gaze, std::optional<Landmark> nose) {
    auto map = std::make_shared<LandmarkMap>();
    if (face_box) {
        map->set("headBox_tl", {10, 10});
        map->set("headBox_br", {90, 90});
    }
    if (gaze) map->set("eye_gaze", *gaze);
    if (nose) map->set("nose3D", *nose);
    return std::make_shared<EyePosition>(map, NameSet{"gaze", "nose3d"});
}

TEST(GazeDenoise, MeansOverPositionsWithAFaceBoxAndNosesOnlyWhereFound) {
    const std::vector<PositionPtr> positions = {
        eye_position(true, Landmark{1, 2, 3}, Landmark{-50, 0, 0}),
        eye_position(false, Landmark{100, 100, 100}, Landmark{100, 100, 100}),  // no face box: ignored
        eye_position(true, Landmark{3, 4, 5}, std::nullopt),                     // gaze only
        nullptr,
    };
    // Gaze and nose are counted separately: gaze is the mean of two positions, (1 + 3) / 2 = 2 for
    // the first component, while the nose is divided by one. A shared count would give -25.
    const auto [gaze, nose] = denoise_gaze(positions);
    EXPECT_EQ(gaze, (GazeMean{2, 3, 4}));
    EXPECT_EQ(nose, (GazeMean{-50, 0, 0}));
    // With nothing to average the means are empty, not zero, so a caller must check before reading
    // components.
    const auto [no_gaze, no_nose] = denoise_gaze({eye_position(false, Landmark{1, 1, 1}, std::nullopt)});
    EXPECT_TRUE(no_gaze.empty());
    EXPECT_TRUE(no_nose.empty());
}

TEST(EyePosition, PrimitivesFollowTheLandmarksPresent) {
    const auto both = eye_position(true, Landmark{0, 0, 0}, Landmark{1, 1, 1});
    EXPECT_EQ(both->get_primitive("gaze"), true);  // a zero gaze vector is still a gaze
    EXPECT_EQ(both->get_primitive("nose3d"), true);
    const auto no_nose = eye_position(true, Landmark{0, 0, 1}, std::nullopt);
    // With the face found, a missing nose is false; a name that is no primitive, such as the
    // landmark's own key, gives none.
    EXPECT_EQ(no_nose->get_primitive("nose3d"), false);
    EXPECT_EQ(no_nose->get_primitive("nose3D"), std::nullopt);
    // Without a landmark map the answer is none, not false, yet the names still come from the used
    // set.
    const EyePosition no_face(nullptr, NameSet{"gaze", "blink"});
    EXPECT_EQ(no_face.get_primitive("gaze"), std::nullopt);
    EXPECT_EQ(no_face.get_primitives_names(), (NameSet{"gaze", "blink"}));
}

}  // namespace
}  // namespace vexmoro
