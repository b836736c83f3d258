// Pixels equalised one at a time are exactly cv::CLAHE's, over whole images of several kinds (a face,
// noise, flat areas that clip every histogram, a dark frame) and grids.
#include "head_module/contrast_equaliser.hpp"

#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vexmoro {
namespace {

cv::Mat face_frame() {
    cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_GRAYSCALE), frame;
    cv::resize(face, frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    return frame;
}

TEST(ContrastEqualiser, EveryPixelIsClahesPixel) {
    cv::Mat noise(480, 640, CV_8UC1);
    cv::randu(noise, 0, 256);
    cv::Mat blocks(240, 320, CV_8UC1, cv::Scalar(100));
    cv::rectangle(blocks, cv::Rect(40, 30, 100, 90), cv::Scalar(30), cv::FILLED);
    cv::rectangle(blocks, cv::Rect(200, 100, 60, 120), cv::Scalar(220), cv::FILLED);
    cv::Mat dark;
    face_frame().convertTo(dark, -1, 0.2, 3);
    struct Case {
        const char* name;
        cv::Mat image;
        double clip;
        cv::Size tiles;
    } cases[] = {{"face", face_frame(), 2.0, {8, 8}},  {"noise", noise, 2.0, {8, 8}},
                 {"flat blocks", blocks, 2.0, {8, 8}}, {"dark face", dark, 2.0, {8, 8}},
                 {"face, other grid", face_frame(), 3.0, {4, 6}}, {"noise, no clipping", noise, 0.0, {8, 8}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContrastEqualiser equaliser(c.clip, c.tiles);
        ASSERT_TRUE(equaliser.reset(c.image));
        cv::Mat whole;
        equaliser.apply(c.image, whole);
        cv::Mat reference;
        cv::createCLAHE(c.clip, c.tiles)->apply(c.image, reference);
        ASSERT_EQ(cv::norm(whole, reference, cv::NORM_INF), 0);
        int differing = 0;
        for (int y = 0; y < c.image.rows; ++y)
            for (int x = 0; x < c.image.cols; ++x) differing += equaliser.at(x, y) != reference.at<uint8_t>(y, x);
        EXPECT_EQ(differing, 0);
    }
}

// cv::CLAHE pads an image whose sides its grid does not divide; single pixels are not offered then.
TEST(ContrastEqualiser, RefusesImagesTheGridDoesNotDivide) {
    ContrastEqualiser equaliser(2.0, {8, 8});
    EXPECT_FALSE(equaliser.reset(cv::Mat(481, 640, CV_8UC1, cv::Scalar(5))));
    EXPECT_FALSE(equaliser.reset(cv::Mat()));
    EXPECT_TRUE(equaliser.reset(cv::Mat(480, 640, CV_8UC1, cv::Scalar(5))));
}

}  // namespace
}  // namespace vexmoro
