/*
 * Checks how a NoseBox carries the nose-tracking settings into its on-screen overlays and back.
 * The fixture writes a known configuration, then make() builds the box on the shared hidden view.
 * The tests drive it through its update and remove calls, and read the result from two places: the
 * Config singleton and the overlay elements in the view. Those two can differ, because moving the
 * centre stores new settings while the drawing waits for the next update_nose_box().
 */
#include "gesture_event_handlers/nose_box.hpp"

#include <fstream>
#include <sstream>

#include "gesture_event_handlers/monitor_tracker.hpp"
#include "pointer_fixture.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

const std::string kBase = "events/nose_tracking/";

class NoseBoxTest : public testing::PointerTest {
protected:
    // These values must be stored before make() runs, because the box is drawn from them on
    // creation. Both bounds start as (0, 0), which counts as no corner set, so a test that wants a
    // corner has to store one itself.
    NoseBoxTest() {
        root.set_config(kBase + "nose_box_centre_X", 0.5);
        root.set_config(kBase + "nose_box_centre_Y", 0.4);
        root.set_config(kBase + "nose_box_percentage_size", 0.0002);
        root.set_config(kBase + "scaling_factor", 400);
        root.set_config(kBase + "nose_box_up_left_bound", Value::list({Value(0), Value(0)}));
        root.set_config(kBase + "nose_box_bot_right_bound", Value::list({Value(0), Value(0)}));
    }
    // The box gets a raw pointer to the tracker, so the fixture owns the tracker and outlives the
    // box held by the test body. A second call would replace the tracker while an earlier box may
    // still point to it.
    std::unique_ptr<NoseBox> make() {
        tracker = std::make_unique<MonitorTracker>();
        return std::make_unique<NoseBox>(&view(), tracker.get());
    }
    Value setting(const std::string& key) { return Config::getinstance().get_data(kBase + key); }
    NoseBoxElement* box() { return element<NoseBoxElement>("nose_box_display_element"); }
    // Returns a placeholder text when the element is missing, so a failed comparison prints a
    // readable value instead of dereferencing null.
    std::string bound_status() {
        auto* e = element<NoseBoundElement>("nose_bound_element");
        return e ? e->direction : "(not shown)";
    }
    std::unique_ptr<MonitorTracker> tracker;
};

TEST_F(NoseBoxTest, IsShownWhenCreatedAndCanBeHiddenAndShownAgain) {
    auto nose_box = make();
    ASSERT_TRUE(box());
    EXPECT_EQ(box()->_nose_box_size, Value(0.0002));
    EXPECT_EQ(box()->nose_box_centre, Value::tuple({Value(0.5), Value(0.4)}));
    nose_box->remove_nose_box();
    EXPECT_TRUE(box()->nose_box_centre.is_none());
    // The argument is the nose position, not a new centre: the box comes back at its configured
    // (0.5, 0.4). The point is a fraction of the 640 x 480 frame, so 0.25 * 640 = 160 and 0.5 *
    // 480 = 240.
    nose_box->update_nose_box(FramePoint{0.25, 0.5});
    EXPECT_EQ(box()->nose_box_centre, Value::tuple({Value(0.5), Value(0.4)}));
    ASSERT_TRUE(box()->_nose_point);
    EXPECT_EQ(*box()->_nose_point, cv::Point(160, 240));
}

TEST_F(NoseBoxTest, MovingTheCentreChangesTheSettingsButNotTheDrawing) {
    auto nose_box = make();
    nose_box->update_nose_box_centre(FramePoint{0.3, 0.6});
    EXPECT_EQ(setting("nose_box_centre_X"), Value(0.3));
    EXPECT_EQ(setting("nose_box_centre_Y"), Value(0.6));
    EXPECT_EQ(box()->nose_box_centre, Value::tuple({Value(0.5), Value(0.4)}));
    nose_box->update_nose_box();
    EXPECT_EQ(box()->nose_box_centre, Value::tuple({Value(0.3), Value(0.6)}));
}

TEST_F(NoseBoxTest, BoundariesWithoutChangeOnlyReportAndRedraw) {
    root.set_config(kBase + "nose_box_up_left_bound", Value::list({Value(0.2), Value(0.3)}));
    auto nose_box = make();
    nose_box->remove_nose_box();
    // With false as the first argument, the centre (0.9, 0.9) and the factor 0.5 must be ignored.
    // The hidden box is still drawn again, and the one non-zero corner is reported as "left".
    nose_box->update_nose_box_boundaries(false, FramePoint{0.9, 0.9}, 0.5);
    EXPECT_EQ(bound_status(), "left");
    EXPECT_EQ(setting("nose_box_centre_X"), Value(0.5));
    EXPECT_EQ(setting("nose_box_percentage_size"), Value(0.0002));
    EXPECT_EQ(setting("scaling_factor"), Value(400));
    EXPECT_EQ(box()->nose_box_centre, Value::tuple({Value(0.5), Value(0.4)}));
}

TEST_F(NoseBoxTest, RescalingMultipliesTheStoredValuesAndKeepsThemNumbers) {
    auto nose_box = make();
    // The centre is replaced, while size and scaling factor are multiplied by 0.5: 0.0002 becomes
    // 0.0001 and 400 becomes 200. The second call halves them again, to 0.00005 and 100.
    nose_box->update_nose_box_boundaries(true, FramePoint{0.45, 0.55}, 0.5);
    EXPECT_EQ(setting("nose_box_centre_X"), Value(0.45));
    EXPECT_EQ(setting("nose_box_centre_Y"), Value(0.55));
    EXPECT_EQ(setting("nose_box_percentage_size"), Value(0.0001));
    EXPECT_EQ(setting("scaling_factor"), Value(200.0));
    nose_box->update_nose_box_boundaries(true, FramePoint{0.45, 0.55}, 0.5);
    Value size = setting("nose_box_percentage_size");
    ASSERT_TRUE(size.is_float()) << size.repr();  // 5e-05 has no "." in its text but stays a number
    EXPECT_DOUBLE_EQ(size.as_float(), 5e-05);
    EXPECT_EQ(setting("scaling_factor"), Value(100.0));
    EXPECT_EQ(box()->_nose_box_size, size);
    EXPECT_EQ(box()->nose_box_centre, Value::tuple({Value(0.45), Value(0.55)}));

    // The number must also survive being written out: the saved file has to hold 5e-05 without
    // quotes, or it would be read back as a string.
    Config::getinstance().get_editor().save();
    std::ifstream in(root.file("config.json"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("\"5e-05\""), std::string::npos);
    EXPECT_NE(text.str().find("5e-05"), std::string::npos);

    // A size another part stored meanwhile is the base of the next rescaling.
    Config::getinstance().get_editor().update(kBase + "nose_box_percentage_size", Value(0.04));
    // A factor of 1 keeps the stored 0.04. A box that multiplied a remembered size would write
    // 5e-05 back over it.
    nose_box->update_nose_box_boundaries(true, FramePoint{0.45, 0.55}, 1);
    EXPECT_EQ(setting("nose_box_percentage_size"), Value(0.04));
    EXPECT_EQ(setting("scaling_factor"), Value(100.0));
}

// One non-zero coordinate is enough for a corner to count as set: (0.8, 0) gives "right" and (0,
// 0.2) gives "left". The bounds change after the box is built, so each call has to read them
// afresh.
TEST_F(NoseBoxTest, StatusNamesTheCornersThatAreSet) {
    struct Case {
        Value up_left, bot_right;
        const char* status;
    };
    const Case cases[] = {
        {Value::list({Value(0), Value(0)}), Value::list({Value(0.0), Value(0.0)}), "none"},
        {Value::list({Value(0.1), Value(0.2)}), Value::list({Value(0.8), Value(0.9)}), "both"},
        {Value::list({Value(0), Value(0)}), Value::list({Value(0.8), Value(0)}), "right"},
        {Value::list({Value(0), Value(0.2)}), Value::list({Value(0), Value(0)}), "left"},
    };
    auto nose_box = make();
    for (const auto& c : cases) {
        Config::getinstance().get_editor().update(kBase + "nose_box_up_left_bound", c.up_left);
        Config::getinstance().get_editor().update(kBase + "nose_box_bot_right_bound", c.bot_right);
        nose_box->update_nose_box_boundaries(false, FramePoint{}, 1);
        EXPECT_EQ(bound_status(), c.status);
    }
}

}  // namespace
}  // namespace vexmoro
