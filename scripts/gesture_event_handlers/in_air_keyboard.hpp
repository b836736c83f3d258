#pragma once
// The in-air keyboard (handler name "InAirKeyboard"): keys drawn over the camera image, hovered by
// fingertips and clicked by the finger's click gesture. The layouts and keys come from
// "in_air_keyboard.json", the timings and key defaults from "events/keyboard/..." of the
// configuration. Keys without an action type their text; keys with one open a link, toggle voice
// typing, press a special key or a combination, toggle caps lock or switch the layout.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/value.hpp"
#include "core/event_arguments.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"
#include "tools/display_element.hpp"

namespace vexmoro {

class View;
class Keyboard;
class Transcriber;

// The settings, layouts and keys the in-air keyboard is built from.
class KeyboardLoader {
public:
    // Reads the settings, then the layout file.
    KeyboardLoader();
    void load_from_config();
    void load_fron_in_air_keyboard();

    double single_tap_min = 0;
    double single_tap_max = 0;
    double hold_min_duration = 0;
    double default_key_font_size = 0;
    int default_key_width = 0;
    int default_key_height = 0;
    std::array<int, 3> default_key_bg_colour{0, 0, 0};
    std::string gesture_type;  // "_" and the configured click gesture type
    std::vector<std::string> landmarks;

    std::vector<std::pair<std::string, std::vector<std::string>>> keyboard_layouts;  // in file order
    std::set<std::string> holdable_special_keys;
    std::vector<std::string> current_keyboard_layout;
    Value all_keys;  // key name -> key entry
};

// Click state of one finger of one hand.
struct FingerState {
    bool pressed = false;       // the single tap of this hold has been typed
    bool key_activate = false;  // the click gesture is held
    std::optional<double> time_held = 0.0;
    ButtonPtr last_key;         // the key the fingertip was last inside with the gesture released
};

class InAirKeyboard {
public:
    using Centre = std::pair<double, double>;
    using Position = std::pair<double, double>;

    // Builds the first layout of the file. A layout that cannot be built (a key it names is not
    // among the keys, or a key entry is wrong) is named on the console; the first layout that
    // builds whole is shown, or none.
    InAirKeyboard(View* view, std::shared_ptr<Keyboard> keyboard, std::shared_ptr<Transcriber> qelo_transcriber);

    // ---- Layout and buttons ----
    void initialise_hands();
    // Shows `layout`. When a key of it cannot be built, the error passes on and the keys shown
    // before stay shown.
    void update_buttons(const std::vector<std::string>& layout);
    ButtonPtr create_button(const std::string& key) const;
    // Width, height, font size and colour of a key entry, the configured defaults where it has none;
    // RuntimeError "Unknown key <member>" for a member of the wrong kind.
    std::tuple<int, int, double, std::array<int, 3>> get_attributes(const Value& key_details) const;
    void update_button_coordinates(const ButtonPtr& button);
    Value get_key_details(const Button& button) const;

    // ---- Selection and clicks (the fingertip and click events) ----
    void key_selection(const Fingertips& landmarks);
    void click(const std::string& hand, const std::string& gesture, double time_held);
    void release(const std::string& hand, const std::string& gesture);
    void clear_keyboard_keys();

    std::pair<Position, ButtonPtr> get_closest_key(const Fingertip& landmark) const;
    static double find_closest_value(double num, const std::vector<double>& lst);
    static bool check_if_inside_button_boundary(const Position& position, const Button& button);
    void check_clicks(const std::string& hand, const std::string& gesture, const ButtonPtr& button,
                      ButtonSet& pressed_keys, std::vector<ButtonPtr>& keys_to_click);
    void click_buttons(const std::vector<ButtonPtr>& buttons);

    // ---- Key actions ----
    // Opens an http or https address with the user's browser; anything else is named on the console.
    void open_link(const std::string& link);
    void speech_to_text();
    // A name that is no special key is named on the console; nothing is pressed.
    void press_special_key(const std::string& key);
    void press_special_combination(const std::vector<std::string>& keys);
    void toggle_caps_lock();
    // RuntimeError "Unknown keyboard layout" for a name the file lacks; a layout that cannot be
    // built is named on the console. Either way the keys shown stay as they were.
    void switch_keyboard_layout(const std::string& layout);

    View* view;
    std::shared_ptr<Keyboard> kb;
    bool caps_lock = false;
    std::map<Centre, ButtonPtr> buttons;
    std::vector<double> button_x_coords;
    std::map<double, std::vector<double>> button_y_coords;
    std::map<std::string, std::map<std::string, FingerState>> hands;
    std::map<std::string, HandlerAction> actions;
    KeyboardLoader keyboard_loader;
    std::shared_ptr<Transcriber> qelo;

private:
    struct Tables {
        std::map<Centre, ButtonPtr> buttons;
        std::vector<Centre> order;  // centres in the order their keys were first built
        std::vector<double> xs;
        std::map<double, std::vector<double>> ys;
    };
    Tables build(const std::vector<std::string>& layout) const;
    static void add_to(Tables& tables, const ButtonPtr& button);
    void show_keys(const ButtonSet& hovered, const ButtonSet& clicked);
    FingerState& finger(const std::string& hand, const std::string& gesture);
    // The key whose action is running, for messages.
    std::string acting_key_;
    ButtonMap overlay_buttons_;
};

// Function name -> action, for the handler name "InAirKeyboard".
ActionTable in_air_keyboard_actions(const std::shared_ptr<InAirKeyboard>& keyboard);

}  // namespace vexmoro
