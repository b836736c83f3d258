#include "head_module/face_finder.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

namespace vexmoro {
namespace {

cv::Mat fixture_grey() {
    cv::Mat colour = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    EXPECT_FALSE(colour.empty());
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// Test images: the face at several sizes and places, two faces, and none.
std::vector<std::pair<std::string, cv::Mat>> scenes() {
    const cv::Mat face = fixture_grey();
    std::vector<std::pair<std::string, cv::Mat>> out;
    cv::Mat big;
    cv::resize(face, big, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    out.emplace_back("face filling 640x480", big);
    cv::Mat canvas(480, 640, CV_8UC1, cv::Scalar(90));
    face.copyTo(canvas(cv::Rect(333, 257, face.cols, face.rows)));
    out.emplace_back("small face off centre", canvas);
    cv::Mat two(240, 560, CV_8UC1, cv::Scalar(30));
    face.copyTo(two(cv::Rect(10, 30, face.cols, face.rows)));
    cv::Mat flipped;
    cv::flip(face, flipped, 1);
    flipped.copyTo(two(cv::Rect(300, 40, face.cols, face.rows)));
    out.emplace_back("two faces", two);
    cv::Mat noise(480, 640, CV_8UC1);
    cv::randu(noise, 0, 255);
    out.emplace_back("no face", noise);
    out.emplace_back("no face, smaller than the search window", cv::Mat(30, 40, CV_8UC1, cv::Scalar(128)));
    return out;
}

TEST(FaceFinder, ParallelDetectionEqualsDlibsDetector) {
    FaceFinder finder(4);
    std::size_t faces_seen = 0;
    for (const auto& [name, image] : scenes()) {
        SCOPED_TRACE(name);
        const auto plain = finder.detect_plain(image);
        EXPECT_EQ(finder.detect(image), plain);
        faces_seen += plain.size();
        const std::size_t expected = name == "two faces" ? 2 : name.rfind("no face", 0) == 0 ? 0 : 1;
        EXPECT_EQ(plain.size(), expected);
    }
    EXPECT_EQ(faces_seen, 4u);
    // A single thread gives the same as several.
    FaceFinder single(1);
    const auto image = scenes()[0].second;
    EXPECT_EQ(single.detect(image), finder.detect(image));
}

// The finder's threads are made with it and kept: detections start none.
TEST(FaceFinder, ThreadsLiveAsLongAsTheFinder) {
    auto threads = [] {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "face finder") ++n;
        }
        return n;
    };
    const cv::Mat image = scenes()[0].second;
    {
        FaceFinder finder(4);
        EXPECT_EQ(threads(), 3u);
        for (int i = 0; i < 3; ++i) finder.detect(image);
        EXPECT_EQ(threads(), 3u);
    }
    // A joined thread leaves /proc/self/task a moment after the join returns (the kernel reaps it
    // after waking the joiner), so a loaded machine can still list it briefly.
    for (int i = 0; i < 200 && threads() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(threads(), 0u);
}

// Searching near a face the full detection lists gives that face's box first, with no other box
// before it; so does a search whose size is a level off or whose centre is a few cells off.
TEST(FaceFinder, SearchNearAFaceGivesTheFullDetectionsBox) {
    FaceFinder finder(2);
    std::size_t searched = 0;
    for (const auto& [name, image] : scenes()) {
        const auto full = finder.detect(image);
        for (const FaceRect& face : full) {
            SCOPED_TRACE(name + ", face at " + std::to_string(face.left) + "," + std::to_string(face.top));
            const double size = static_cast<double>(face.right - face.left);
            const cv::Point2d centre((face.left + face.right) / 2.0, (face.top + face.bottom) / 2.0);
            for (const auto& [dx, dy, scale] : {std::tuple{0.0, 0.0, 1.0}, {0.1, -0.1, 1.0}, {0.0, 0.0, 1.25},
                                                {0.0, 0.0, 0.8}, {-0.15, 0.05, 1.1}}) {
                const FaceSearch search{centre + cv::Point2d(dx * size, dy * size), size * scale};
                const auto near = finder.detect_near(image, search);
                ASSERT_FALSE(near.empty()) << dx << " " << dy << " " << scale;
                EXPECT_EQ(near.front(), face) << dx << " " << dy << " " << scale;
                ++searched;
            }
        }
    }
    EXPECT_EQ(searched, 4u * 5u);
}

// Where the face is not, the search finds nothing; one whose best box would lie at the rim of the
// searched part (the face may lie beyond it) gives nothing rather than a box the full detection
// would not give.
TEST(FaceFinder, SearchAwayFromTheFaceFindsNothing) {
    FaceFinder finder(1);
    const cv::Mat image = scenes()[1].second;  // small face off centre
    const FaceRect face = finder.detect(image).at(0);
    const double size = static_cast<double>(face.right - face.left);
    const cv::Point2d centre((face.left + face.right) / 2.0, (face.top + face.bottom) / 2.0);
    EXPECT_TRUE(finder.detect_near(image, {cv::Point2d(100, 100), size}).empty());
    EXPECT_TRUE(finder.detect_near(image, {centre + cv::Point2d(0.32 * size, 0), size}).empty());
    EXPECT_TRUE(finder.detect_near(image, {centre, size * 4}).empty());
    EXPECT_TRUE(finder.detect_near(cv::Mat(30, 40, CV_8UC1, cv::Scalar(128)), {cv::Point2d(20, 15), 80}).empty());
}

// The predictor's flat trees give dlib's own points, to the pixel, for the found boxes and for
// boxes beside them, at the image's edge and partly outside it.
TEST(ShapePredictor68, PointsAreDlibsPoints) {
    const ShapePredictor68 predictor(std::string(VEXMORO_SOURCE_DIR) + "/data/ml_models/head/shape_predictor_68_face_landmarks.dat");
    FaceFinder finder(1);
    std::size_t compared = 0;
    for (const auto& [name, image] : scenes()) {
        for (const FaceRect& face : finder.detect(image)) {
            const long size = face.right - face.left;
            for (const auto& [dx, dy, grow] : {std::tuple{0L, 0L, 0L}, {size / 7, -size / 9, size / 10}, {-face.left - size / 3, 0L, 0L},
                                               {0L, image.rows - face.bottom + size / 4, -size / 5}}) {
                SCOPED_TRACE(name + " " + std::to_string(dx) + " " + std::to_string(dy) + " " + std::to_string(grow));
                const FaceRect box{face.left + dx - grow, face.top + dy - grow, face.right + dx + grow, face.bottom + dy + grow};
                EXPECT_EQ(predictor.predict(image, box), predictor.predict_plain(image, box));
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 4u * 4u);
}

// The detector sees the face where a face is, at its own box and at boxes somewhat off it in place
// and size, and nothing where none is, where the face lies a box away, or at a box far too large.
TEST(FaceFinder, SeesAFaceOnlyWhereOneIs) {
    FaceFinder finder(1);
    const auto all = scenes();
    for (const auto& [name, image] : all) {
        for (const FaceRect& face : finder.detect(image)) {
            SCOPED_TRACE(name);
            const long size = face.right - face.left;
            auto moved = [&](double dx, double dy, double scale) {
                const double cx = (face.left + face.right) / 2.0 + dx * size, cy = (face.top + face.bottom) / 2.0 + dy * size;
                const double half = scale * size / 2.0;
                return FaceRect{std::lround(cx - half), std::lround(cy - half), std::lround(cx + half), std::lround(cy + half)};
            };
            EXPECT_TRUE(finder.sees_face_at(image, face));
            EXPECT_TRUE(finder.sees_face_at(image, moved(0.1, -0.08, 1.0)));
            EXPECT_TRUE(finder.sees_face_at(image, moved(0, 0, 1.15)));
            EXPECT_TRUE(finder.sees_face_at(image, moved(-0.05, 0.05, 0.88)));
            EXPECT_FALSE(finder.sees_face_at(image, moved(1.2, 0, 1.0)));
            EXPECT_FALSE(finder.sees_face_at(image, moved(0, 0, 2.5)));
        }
    }
    const cv::Mat noise = all[3].second;
    EXPECT_FALSE(finder.sees_face_at(noise, {200, 150, 400, 350}));
    EXPECT_FALSE(finder.sees_face_at(noise, {700, 500, 800, 600}));  // off the image
    EXPECT_FALSE(finder.sees_face_at(noise, {10, 10, 10, 10}));      // no size
}

}  // namespace
}  // namespace vexmoro
