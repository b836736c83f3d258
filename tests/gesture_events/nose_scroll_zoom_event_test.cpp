/*
 * Checks when the nose scroll and zoom events begin to call their trigger and which speed they
 * pass. A gesture has to be held for a configured number of frames; after that a frame calls with
 * the nose's offset, unless the offset falls in a dead zone. Scrolling measures on y from the
 * configured box centre, zooming on x from the frame middle. The fixture's helpers write the frame
 * count to the config before they construct the event, and the scene takes nose position and
 * gestures separately, so tests can pair them freely.
 */
#include <gtest/gtest.h>

#include "gesture_events/nose_scroll_event.hpp"
#include "gesture_events/nose_zoom_event.hpp"
#include "head_event_scene.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

using testing::HeadEventScene;

HeadEventScene::Nose at(double x, double y) { return std::make_pair(x, y); }

std::vector<double> speeds(const HeadEventScene& scene) {
    std::vector<double> out;
    // at() throws when a call has no argument, so a wrong call fails the test instead of reading
    // past the end.
    for (const auto& call : scene.calls) out.push_back(call.args.at(0).as_float());
    return out;
}

class NoseScrollZoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.set_config("events/nose_tracking/nose_box_centre_Y", 0.5);
        root.set_config("events/nose_scroll/change_direction", 1);
    }
    std::shared_ptr<NoseScrollEvent> scroll(int frames) {
        root.set_config("events/nose_scroll/frames_for_switch", frames);
        return std::make_shared<NoseScrollEvent>();
    }
    std::shared_ptr<NoseZoomEvent> zoom(int frames) {
        root.set_config("events/zoom/frames_for_switch", frames);
        return std::make_shared<NoseZoomEvent>();
    }
    testing::ScopedDataRoot root;
};

TEST_F(NoseScrollZoomTest, ScrollWaitsForTheGestureAndFollowsTheNoseOffset) {
    HeadEventScene scene(scroll(3), {"scroll"});
    scene.frames(2, at(0.5, 0.25), {"nose_scroll_up_gesture"});
    EXPECT_TRUE(scene.calls.empty());
    // These are the third and fourth frames of the gesture: the third meets the count, and both
    // call with 0.25 - 0.5 = -0.25.
    scene.frames(2, at(0.5, 0.25), {"nose_scroll_up_gesture"});
    EXPECT_EQ(speeds(scene), (std::vector<double>{-0.25, -0.25}));
    // Down after up: the down gesture's own count gates again; the sign comes from the nose.
    scene.calls.clear();
    scene.frames(2, at(0.5, 0.75), {"nose_scroll_down_gesture"});
    EXPECT_TRUE(scene.calls.empty());
    scene.frame(at(0.5, 0.75), {"nose_scroll_down_gesture"});
    EXPECT_EQ(speeds(scene), std::vector<double>{0.25});
    // Both held: the up gesture's count and position are used (it is new, so it gates).
    scene.calls.clear();
    // The down gesture has passed its count and would call with 0.25, so the silence shows that
    // the up gesture, in its first frame, is the one used.
    scene.frame(at(0.5, 0.75), {"nose_scroll_down_gesture", "nose_scroll_up_gesture"});
    EXPECT_TRUE(scene.calls.empty());
}

TEST_F(NoseScrollZoomTest, ScrollDeadZoneDirectionFactorAndMovingCentre) {
    // With the centre at 0 the offset equals y, so the table can give offsets directly.
    root.set_config("events/nose_tracking/nose_box_centre_Y", 0.0);
    struct Case {
        double factor, y;
        std::vector<double> expected;
    };
    // The limit of 0.05 is inclusive and applies after the factor: 0.03 * 2 = 0.06 passes although
    // 0.03 alone would not. A factor of 0 turns each offset into 0 and so silences the event.
    const Case cases[] = {{1, 0.05, {0.05}}, {1, 0.0499, {}}, {-1, 0.25, {-0.25}}, {0, 0.9, {}}, {2, 0.03, {0.06}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.factor << " " << c.y);
        root.set_config("events/nose_scroll/change_direction", c.factor);
        HeadEventScene scene(scroll(1), {"scroll"});
        scene.frame(at(0.5, c.y), {"nose_scroll_down_gesture"});
        EXPECT_EQ(speeds(scene), c.expected);
    }
    root.set_config("events/nose_scroll/change_direction", 1);
    // A count of 0 does not hold scrolling back, so the first frame already calls. The centre then
    // moves to 0.25 under the running event, and the same nose gives 0.25 instead of 0.5.
    HeadEventScene scene(scroll(0), {"scroll"});
    scene.frame(at(0.5, 0.5), {"nose_scroll_down_gesture"});
    Config::getinstance().get_editor().update("events/nose_tracking/nose_box_centre_Y", Value(0.25));
    scene.frame(at(0.5, 0.5), {"nose_scroll_down_gesture"});
    EXPECT_EQ(speeds(scene), (std::vector<double>{0.5, 0.25}));
    root.erase("config.json", "events/nose_scroll/frames_for_switch");
    EXPECT_THROW(NoseScrollEvent(), KeyError);
}

TEST_F(NoseScrollZoomTest, ZoomGateIsAtLeastTwoFrames) {
    for (int configured : {0, 1, 2, 4}) {
        SCOPED_TRACE(configured);
        HeadEventScene scene(zoom(configured), {"zoom"});
        // Configured counts of 0 and 1 both act as 2. With 4, frames 1 to 3 are silent and frames
        // 4 and 5 make the two calls.
        const int first_call = std::max(2, configured);
        scene.frames(first_call - 1, at(0.75, 0.5), {"nose_zoom_in_gesture"});
        EXPECT_TRUE(scene.calls.empty());
        scene.frames(2, at(0.75, 0.5), {"nose_zoom_in_gesture"});
        EXPECT_EQ(speeds(scene), (std::vector<double>{0.25, 0.25}));
    }
}

TEST_F(NoseScrollZoomTest, ZoomSpeedIsTheOffsetFromTheFrameMiddle) {
    HeadEventScene scene(zoom(2), {"zoom"});
    // The second frame calls with 0.3 - 0.5 = -0.2. Of the later frames 0.55 is just outside the
    // dead zone and 0.5499 just inside, so three calls remain, two of them positive although the
    // out gesture is held.
    scene.frames(2, at(0.3, 0.5), {"nose_zoom_out_gesture"});
    scene.frame(at(0.55, 0.5), {"nose_zoom_out_gesture"});
    scene.frame(at(0.5499, 0.5), {"nose_zoom_out_gesture"});
    // The box centre plays no part.
    Config::getinstance().get_editor().update("events/nose_tracking/nose_box_centre_X", Value(0.9));
    scene.frame(at(0.6, 0.5), {"nose_zoom_out_gesture"});
    ASSERT_EQ(scene.calls.size(), 3u);
    EXPECT_NEAR(speeds(scene)[0], -0.2, 1e-12);
    EXPECT_NEAR(speeds(scene)[1], 0.05, 1e-12);
    EXPECT_NEAR(speeds(scene)[2], 0.1, 1e-12);
    // With both held the in gesture (new, so gated) is the one used.
    scene.calls.clear();
    scene.frame(at(0.9, 0.5), {"nose_zoom_out_gesture", "nose_zoom_in_gesture"});
    EXPECT_TRUE(scene.calls.empty());
}

}  // namespace
}  // namespace vexmoro
