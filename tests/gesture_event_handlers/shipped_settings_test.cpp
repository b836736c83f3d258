// The shipped data folder holds every setting the pointer handlers read when they are created.
#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/desktop_pen.hpp"
#include "gesture_event_handlers/desktop_touch.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "gesture_event_handlers/nose_box.hpp"
#include "pointer_fixture.hpp"

namespace vexmoro {
namespace {

using ShippedSettingsTest = testing::PointerTest;

TEST_F(ShippedSettingsTest, EveryPointerHandlerBuildsAndShowsItsOverlays) {
    MonitorTracker tracker;
    AreaOfInterest aoi(&view(), &tracker, context);
    DesktopMouse mouse(&tracker);
    AOIMouse aoi_mouse(&aoi, context);
    DesktopTouch touch(&aoi);
    DesktopPenInput pen(&aoi);
    NoseBox nose_box(&view(), &tracker);
    EXPECT_TRUE(element<AreaOfInterestElement>("area_of_interest_element")->_aoi_start);
    EXPECT_FALSE(element<NoseBoxElement>("nose_box_display_element")->nose_box_centre.is_none());
    // The shipped levels keep the area inside a 640 x 480 frame on a 16:9 monitor.
    for (int level = 0; level < static_cast<int>(aoi._spacing_levels.size()); ++level) {
        aoi.update_spacing_level(level);
        EXPECT_LE(aoi._current_width_spacing, 1.0) << level;
    }
}

}  // namespace
}  // namespace vexmoro
