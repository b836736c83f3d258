// The shipped head modes driven end to end: the mode controller builds the current mode's events
// from the data folder, the head module reads camera frames, and the pointer handlers reach the
// (recording) operating-system layer.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/model.hpp"
#include "gesture_event_handlers/pointer_fixture.hpp"
#include "mode_controller.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

class HeadModesEndToEnd : public testing::PointerTest {
protected:
    HeadModesEndToEnd() {
        set_monitors({{0, 0, 1920, 1080}});
        cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
        cv::resize(face, frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    }
    std::size_t right_clicks() const {
        std::size_t n = 0;
        for (const auto& r : rec->inputs)
            if (r.type != platform::INPUT_KEYBOARD && (r.mi.dwFlags & platform::MOUSEEVENTF_RIGHTDOWN)) ++n;
        return n;
    }
    cv::Mat frame;
};

TEST_F(HeadModesEndToEnd, DefaultModeSteersTheCursorWithTheNoseAndTheSmileRightClicks) {
    RunContext context;
    Model model;
    ModeController controller(context, model, &view());
    ASSERT_EQ(controller.current_mode(), "nose_pointer");
    const int trigger_count = static_cast<int>(
        Config::getinstance().get_data("events/mouth_events/trigger_count").as_int());
    for (int i = 0; i < trigger_count; ++i) model.process_frame(frame);
    // One cursor placement per frame, inside the monitor; the smiling face right-clicks once.
    ASSERT_EQ(rec->cursor_sets.size(), static_cast<std::size_t>(trigger_count));
    for (const auto& p : rec->cursor_sets) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 1920);
        EXPECT_GE(p.y, 0);
        EXPECT_LT(p.y, 1080);
    }
    EXPECT_EQ(right_clicks(), 1u);

    // The joystick mode with the box centred on the nose: the cursor stays where it is.
    controller.set_next_mode(Value("nose_joystick"));
    controller.change_mode_if_needed();
    const RawData raw = model.process_frame(frame);
    ASSERT_TRUE(raw.get_landmark("head", "nose_point"));
    const Landmark nose = *raw.get_landmark("head", "nose_point");
    auto& editor = Config::getinstance().get_editor();
    editor.update("events/nose_tracking/nose_box_centre_X", Value(nose.x));
    editor.update("events/nose_tracking/nose_box_centre_Y", Value(nose.y));
    rec->clear();
    const platform::Point before = rec->cursor;
    model.process_frame(frame);
    ASSERT_EQ(rec->cursor_sets.size(), 1u);
    EXPECT_EQ(rec->cursor_sets[0].x, before.x);
    EXPECT_EQ(rec->cursor_sets[0].y, before.y);
    // With the box moved left of the nose, the cursor moves right.
    editor.update("events/nose_tracking/nose_box_centre_X", Value(nose.x - 0.1));
    model.process_frame(frame);  // the position of this frame sees the new box
    model.process_frame(frame);
    EXPECT_GT(rec->cursor.x, before.x);
    controller.close();
}

}  // namespace
}  // namespace vexmoro
