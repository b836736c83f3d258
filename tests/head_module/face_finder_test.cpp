#include "head_module/face_finder.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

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

}  // namespace
}  // namespace vexmoro
