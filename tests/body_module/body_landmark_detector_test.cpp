// The body landmark detector on real photographs: an astronaut from the waist up (package
// python3-skimage) and a footballer in full (package opencv-doc).
#include "body_module/body_landmark_detector.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "common/errors.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

using testing::ScopedDataRoot;

// An absent file gives an empty Mat, which is also what imread returns for a file it can't decode,
// so SetUp needs just one empty() test per picture.
cv::Mat read_bgr(const char* path) {
    if (!std::filesystem::exists(path)) return {};
    return cv::imread(path, cv::IMREAD_COLOR);
}

std::vector<std::string> names_of(const LandmarkMap& map) {
    std::vector<std::string> out;
    for (const auto& entry : map) out.push_back(entry.first);
    return out;
}

// Order counts as much as content: names_of keeps the map's iteration order and the two vectors
// are compared element by element. A full pose lists the landmark table first and the extremities
// after it; otherwise the extremities stand alone.
std::vector<std::string> expected_names(bool full) {
    std::vector<std::string> out;
    if (full)
        for (const auto& entry : BodyLandmarkDetector::landmark_table()) out.push_back(entry.first);
    for (const auto& entry : BodyLandmarkDetector::extremity_table()) out.push_back(entry.first);
    return out;
}

class BodyLandmarkDetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        astronaut = read_bgr("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");
        footballer = read_bgr("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
        // A skip inside SetUp keeps the test body from running, so no test has to cope with an
        // empty picture.
        if (astronaut.empty() || footballer.empty()) GTEST_SKIP() << "run tools/setup.sh (python3-skimage, opencv-doc)";
    }
    ScopedDataRoot root;
    cv::Mat astronaut, footballer;
};

}  // namespace

TEST_F(BodyLandmarkDetectorTest, TheAnkleGateAdmitsTheWholePoseOnlyWhenAnAnkleIsSeen) {
    struct Case {
        const cv::Mat* image;
        double threshold;
        bool full;
    } cases[] = {
        {&astronaut, 0.5, false},   // ankles far below the frame
        {&astronaut, -1.0, true},   // any visibility passes
        {&footballer, 0.5, true},   // a whole body
        {&footballer, 1.0, false},  // no visibility exceeds 1
    };
    for (const auto& c : cases) {
        // This has to come before the detector is built, because the constructor already reads the
        // setting: NeedsItsThresholdSetting gets its KeyError from construction alone.
        root.set_config("modules/body/ankle_visibility_threshold", c.threshold);
        BodyLandmarkDetector detector;
        // Copying a cv::Mat shares its pixels, so without clone() the comparison below would hold
        // the buffer against itself and could not fail.
        const cv::Mat before = c.image->clone();
        RawData raw;
        detector.get_raw_data(raw, *c.image);
        EXPECT_EQ(cv::norm(before, *c.image, cv::NORM_INF), 0) << "the frame is not changed";
        LandmarkMapPtr body = raw.get_data("body");
        ASSERT_TRUE(body);
        EXPECT_EQ(names_of(*body), expected_names(c.full)) << c.threshold;
    }
}

TEST_F(BodyLandmarkDetectorTest, LandmarksAreFramePixelsWithExtremitiesCrossed) {
    // The astronaut's ankles are out of the picture, so at 0.5 the map would hold extremities
    // only. The lambdas below dereference find() without testing for end(), and so rely on this
    // threshold to admit every name they ask for.
    root.set_config("modules/body/ankle_visibility_threshold", -1.0);
    BodyLandmarkDetector detector;
    RawData raw;
    detector.get_raw_data(raw, astronaut);
    LandmarkMapPtr body = raw.get_data("body");
    ASSERT_TRUE(body);
    auto at = [&](const char* name) { return *body->find(name); };
    // The nose as read by eye from the photograph, in pixels; z stays the tracker's small value.
    EXPECT_NEAR(at("nose").x, 222, 15);
    EXPECT_NEAR(at("nose").y, 127, 15);
    EXPECT_LT(std::abs(at("nose").z), 2.0);
    EXPECT_EQ(at("nose_extremity"), at("nose"));
    EXPECT_EQ(at("left_wrist_extremity"), at("right_wrist"));
    EXPECT_EQ(at("right_wrist_extremity"), at("left_wrist"));
    EXPECT_EQ(at("left_ankle_extremity"), at("right_ankle"));
    EXPECT_EQ(at("right_ankle_extremity"), at("left_ankle"));
    EXPECT_GT(at("left_ankle").y, astronaut.rows) << "kept outside the frame, not clamped";

    // The footballer: head above the hips, ankles below the knees.
    RawData whole;
    BodyLandmarkDetector(/*fresh tracker*/).get_raw_data(whole, footballer);
    LandmarkMapPtr player = whole.get_data("body");
    ASSERT_TRUE(player);
    auto y = [&](const char* name) { return player->find(name)->y; };
    // Image y grows downwards, so the smaller value is the higher point on the body.
    EXPECT_LT(y("nose"), y("left_hip"));
    EXPECT_LT(y("left_hip"), y("left_knee"));
    EXPECT_LT(y("right_knee"), y("right_ankle"));
}

TEST_F(BodyLandmarkDetectorTest, NoPersonLeavesTheRecordAlone) {
    BodyLandmarkDetector detector;
    RawData raw;
    // The record starts with a head entry so that the last check covers two things: what was there
    // stays, and a picture without a person adds no "body" part, not even an empty one.
    raw.add_landmark("head", "nose_point", Landmark{0.5, 0.5});
    detector.get_raw_data(raw, cv::Mat(480, 640, CV_8UC3, cv::Scalar(90, 120, 140)));
    EXPECT_EQ(raw.get_bodyparts(), std::vector<std::string>{"head"});
}

TEST(BodyLandmarkDetector, NeedsItsThresholdSetting) {
    ScopedDataRoot root;
    root.erase("config.json", "modules/body/ankle_visibility_threshold");
    try {
        BodyLandmarkDetector detector;
        ADD_FAILURE();
    } catch (const KeyError& e) {
        EXPECT_EQ(e.what(), root.file("config.json") + ": modules/body/ankle_visibility_threshold: JSON path does not exist");
    }
}

}  // namespace vexmoro
