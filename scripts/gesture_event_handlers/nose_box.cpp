/*
 * Keeps the nose box's size and centre in step with the configuration and passes them to the view
 * for drawing. A change is written through the configuration's editor and then read back into the
 * members; update_nose_box sends those members to the view, so a changed box shows only after that
 * call. update_nose_box_boundaries also works out which corners of the range are set.
 */
#include "gesture_event_handlers/nose_box.hpp"

#include "tools/config.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

const char* const kSize = "events/nose_tracking/nose_box_percentage_size";
const char* const kCentreX = "events/nose_tracking/nose_box_centre_X";
const char* const kCentreY = "events/nose_tracking/nose_box_centre_Y";
const char* const kScaling = "events/nose_tracking/scaling_factor";
const char* const kUpLeft = "events/nose_tracking/nose_box_up_left_bound";
const char* const kBotRight = "events/nose_tracking/nose_box_bot_right_bound";

// A corner is unset while it equals [0, 0] element by element.
bool unset(const Value& corner) {
    // A value that is not a sequence of two elements does not count as unset, so the status below
    // treats it as a set corner.
    if (!corner.is_sequence() || corner.size() != 2) return false;
    return corner[0] == Value(0) && corner[1] == Value(0);
}

// Numbers are stored as numbers: a product such as 5e-05 must not become text.
Value number(double v) { return Value(v); }

// The setting at `path` as a number; what is no number is refused here, named with its file and
// path, before it reaches the arithmetic or the preview.
Value number_at(Config& config, const char* path) { return number(config.get_data(path).as_float()); }

}  // namespace

NoseBox::NoseBox(View* view, MonitorTracker* monitor_tracker)
    : _view(view), _monitor_tracker(monitor_tracker), config(&Config::getinstance()) {
    // All three members must be loaded before update_nose_box, which sends them to the view.
    _nose_box_size = number_at(*config, kSize);
    nose_box_centre_X = number_at(*config, kCentreX);
    nose_box_centre_Y = number_at(*config, kCentreY);
    update_nose_box();
}

void NoseBox::update_nose_box(const std::optional<FramePoint>& nose_point) {
    _view->update_display_element(
        "nose_box_display_element",
        ElementArgs{{"nose_box_size", _nose_box_size},
                    {"nose_point", to_value(nose_point)},
                    {"nose_box_centre", Value::tuple({nose_box_centre_X, nose_box_centre_Y})}});
}

void NoseBox::remove_nose_box() {
    // Null values go to the same display element. The members keep the box, so a later
    // update_nose_box sends it again.
    _view->update_display_element("nose_box_display_element",
                                  ElementArgs{{"nose_box_size", Value()},
                                              {"nose_point", Value()},
                                              {"nose_box_centre", Value()}});
}

void NoseBox::update_boundaries_text(const std::string& direction) {
    _view->update_display_element("nose_bound_element", ElementArgs{{"direction", Value(direction)}});
}

void NoseBox::update_nose_box_centre(const FramePoint& nose_box_centre) {
    Config::getinstance().get_editor().update(kCentreX, Value(nose_box_centre.x));
    Config::getinstance().get_editor().update(kCentreY, Value(nose_box_centre.y));
    // Read back so that the members hold what the configuration now holds.
    nose_box_centre_X = number_at(*config, kCentreX);
    nose_box_centre_Y = number_at(*config, kCentreY);
}

void NoseBox::update_nose_box_boundaries(bool change, const FramePoint& nose_box_centre, double nose_box_adjustment) {
    Value up_left = config->get_data(kUpLeft);
    Value bot_right = config->get_data(kBotRight);
    if (change) {
        Config::getinstance().get_editor().update(kCentreX, Value(nose_box_centre.x));
        Config::getinstance().get_editor().update(kCentreY, Value(nose_box_centre.y));
        // Size and scaling are multiplied by the same factor, so their ratio stays the same: 0.2
        // and 4 with a factor of 1.5 become 0.3 and 6. The factor applies to the stored values, so
        // the effect of repeated calls multiplies up.
        double scaling = config->get_data(kScaling).as_float();
        _nose_box_size = number_at(*config, kSize);
        Config::getinstance().get_editor().update(kSize, number(_nose_box_size.as_float() * nose_box_adjustment));
        Config::getinstance().get_editor().update(kScaling, number(scaling * nose_box_adjustment));
        nose_box_centre_X = number_at(*config, kCentreX);
        nose_box_centre_Y = number_at(*config, kCentreY);
        _nose_box_size = number_at(*config, kSize);
    }
    // The status names the corner that is set, not the missing one: when only the upper left is
    // unset, it is "right".
    const bool left_unset = unset(up_left), right_unset = unset(bot_right);
    std::string status;
    if (left_unset && right_unset)
        status = "none";
    else if (!left_unset && !right_unset)
        status = "both";
    else if (left_unset)
        status = "right";
    else
        status = "left";
    update_boundaries_text(status);
    // Comes after the members are read back, so the box is sent with its new centre and size.
    update_nose_box();
}


// C++ default arguments do not travel with a member pointer, so show_nose_box is given its empty
// nose point as an explicit null value.
ActionTable nose_box_actions(const std::shared_ptr<NoseBox>& nose_box) {
    // Two function names differ from the operations they select.
    return {
        {"show_nose_box", bind_action(nose_box, "update_nose_box", &NoseBox::update_nose_box, {Value()})},
        {"update_nose_box_centre", bind_action(nose_box, "update_nose_box_centre", &NoseBox::update_nose_box_centre)},
        {"remove_nose_box", bind_action(nose_box, "remove_nose_box", &NoseBox::remove_nose_box)},
        {"bound_nose_box",
         bind_action(nose_box, "update_nose_box_boundaries", &NoseBox::update_nose_box_boundaries)},
    };
}

}  // namespace vexmoro
