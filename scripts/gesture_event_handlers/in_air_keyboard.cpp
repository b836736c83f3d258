/*
 * Turns fingertip positions and click-gesture events into typed keys, opened links, dictation and
 * layout changes on an on-screen keyboard. A layout is built into buttons indexed by their
 * centres, with sorted x and y lists for the nearest-key search. The click and release events only
 * record a finger's state; key_selection reads that state against the current fingertips, redraws
 * the overlay and last carries out the clicks. A button's action names a handler in the actions
 * table, and a button without one types its text. Caps lock and layout switches rebuild the
 * buttons, so labels and positions are fixed between rebuilds.
 */
#include "gesture_event_handlers/in_air_keyboard.hpp"

#include <algorithm>
#include <cwctype>
#include <iostream>
#include <locale>

#include "common/errors.hpp"
#include "common/utf8.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "gesture_event_handlers/transcription.hpp"
#include "platform/platform.hpp"
#include "tools/config.hpp"
#include "tools/json_editors/in_air_keyboard_editor.hpp"
#include "tools/view.hpp"

namespace vexmoro {

namespace {

// The outer keys of the hands map. finger() throws KeyError for a hand name that is not listed
// here, so events must use these two.
const char* const kHandTypes[] = {"dom_hand", "off_hand"};
// Used here for messages only; the file itself is read through InAirKeyboardEditor.
const char* const kFile = "in_air_keyboard.json";

// Python's str.upper() for the letters a key label may hold.
std::string upper(const std::string& text) {
    // Works on code points, since upper-casing single bytes would break multi-byte letters. Text
    // that does not decode is returned unchanged.
    std::u32string chars;
    if (!decode_utf8_text(text, chars)) return text;
    // Built once, on the first call. std::locale throws when the system does not know the name,
    // and the classic locale then takes its place.
    static const std::locale utf8 = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(utf8);
    std::string out;
    for (char32_t c : chars) {
        // toupper maps one character to one character, so the letter that becomes two needs its
        // own case.
        if (c == U'ß') {
            out += "SS";
            continue;
        }
        append_utf8(out, static_cast<char32_t>(ctype.toupper(static_cast<wchar_t>(c))));
    }
    return out;
}

std::vector<std::string> texts_of(const Value& list, const std::string& what) {
    if (!list.is_sequence()) throw TypeError(what + " must be a list of texts");
    std::vector<std::string> out;
    for (const auto& item : list.as_list()) {
        if (!item.is_text()) throw TypeError(what + " must be a list of texts");
        out.push_back(item.as_text());
    }
    return out;
}

// Accepts exactly three numbers. Booleans are refused explicitly, and fractions are cut towards
// zero, so 12.9 becomes 12. The member name goes into the error, where build adds the key.
std::array<int, 3> colour_of(const Value& colour, const char* member) {
    if (!colour.is_sequence() || colour.size() != 3) throw RuntimeError(std::string("Unknown key ") + member);
    std::array<int, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const Value& c = colour.as_list()[i];
        if (!c.is_number() || c.is_bool()) throw RuntimeError(std::string("Unknown key ") + member);
        out[i] = static_cast<int>(c.as_float());
    }
    return out;
}

bool is_web_link(const std::string& link) {
    std::string scheme;
    for (char c : link.substr(0, link.find(':'))) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return false;
    const std::size_t rest = scheme.size() + 1;
    if (link.compare(rest, 2, "//") != 0) return false;
    // For the scheme https the colon is at 5, the slashes at 6 and 7, and the host starts at 8. A
    // slash, question mark or hash found right there, or the end of the text, means the host is
    // empty and the link is refused.
    const std::size_t host_end = link.find_first_of("/?#", rest + 2);
    if ((host_end == std::string::npos ? link.size() : host_end) == rest + 2) return false;
    // Spaces, control characters and DEL are refused anywhere in the link, not just in the host.
    return std::none_of(link.begin(), link.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

// Errors of this program carry a kind, which is put in front; other exceptions have only their
// message.
std::string error_text(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e)) return std::string(error->kind()) + ": " + e.what();
    return e.what();
}

}  // namespace

// ---- Loader ----------------------------------------------------------------------------------------

KeyboardLoader::KeyboardLoader() {
    load_from_config();
    load_fron_in_air_keyboard();
}

void KeyboardLoader::load_from_config() {
    Config& config = Config::getinstance();
    single_tap_min = config.get_data("events/keyboard/single_tap_min_bound").as_float();
    single_tap_max = config.get_data("events/keyboard/single_tap_max_bound").as_float();
    hold_min_duration = config.get_data("events/keyboard/hold_press_min_duration").as_float();
    default_key_font_size = config.get_data("events/keyboard/default_key_font_size").as_float();
    default_key_width = static_cast<int>(config.get_data("events/keyboard/default_key_width").as_int());
    default_key_height = static_cast<int>(config.get_data("events/keyboard/default_key_height").as_int());
    default_key_bg_colour = colour_of(config.get_data("events/keyboard/default_key_bg_colour"), "bg_colour");
    // The underscore joins a finger name to the gesture type, and the joined text is the inner key
    // of the hands map. initialise_hands and key_selection must both form it this way.
    gesture_type = "_" + config.get_data("events/keyboard/gesture_type").as_text();
    landmarks = texts_of(config.get_data("events/keyboard/landmarks"), "events/keyboard/landmarks");
}

// Checks only the outer shape of the file. Single key entries are checked later, in create_button,
// so one bad key spoils the layouts that use it and not the whole load.
void KeyboardLoader::load_fron_in_air_keyboard() {
    InAirKeyboardEditor editor;
    const Value layouts = editor.get_data("layouts");
    if (!layouts.is_map()) throw TypeError(std::string("\"layouts\" of ") + kFile + " must be an object");
    for (const auto& [name, keys] : layouts.as_map())
        keyboard_layouts.emplace_back(name, texts_of(keys, "the layout \"" + name + "\""));
    for (const auto& key : texts_of(editor.get_data("holdable_special_keys"), "\"holdable_special_keys\""))
        holdable_special_keys.insert(key);
    // Must come before front(), which needs at least one element.
    if (keyboard_layouts.empty()) throw RuntimeError(std::string(kFile) + " has no layout in \"layouts\"");
    current_keyboard_layout = keyboard_layouts.front().second;
    all_keys = editor.get_data("keys");
    if (!all_keys.is_map()) throw TypeError(std::string("\"keys\" of ") + kFile + " must be an object");
}

// ---- Construction and buttons ----------------------------------------------------------------------

InAirKeyboard::InAirKeyboard(View* view_, std::shared_ptr<Keyboard> keyboard, std::shared_ptr<Transcriber> qelo_transcriber)
    : view(view_), kb(std::move(keyboard)), qelo(std::move(qelo_transcriber)) {
    // The names on the left are what a key's action may call. The handlers capture this, so a copy
    // of the object would still act on the original. The loader is a member and has already read
    // its settings and layouts when this body starts.
    actions = {
        {"link", bind_callable<std::string>("open_link", [this](const std::string& link) { open_link(link); })},
        {"speech_to_text", bind_callable<>("speech_to_text", [this] { speech_to_text(); })},
        {"press_special", bind_callable<std::string>("press_special_key", [this](const std::string& key) {
             press_special_key(key);
         })},
        {"toggle_caps_lock", bind_callable<>("toggle_caps_lock", [this] { toggle_caps_lock(); })},
        {"switch_layout", bind_callable<std::string>("switch_keyboard_layout", [this](const std::string& layout) {
             switch_keyboard_layout(layout);
         })},
        {"press_special_combination",
         bind_callable<std::vector<std::string>>(
             "key_combination", [this](const std::vector<std::string>& keys) { press_special_combination(keys); })},
    };
    initialise_hands();
    // The first layout in file order; one that cannot be built is named, and the next one tried.
    for (const auto& [name, layout] : keyboard_loader.keyboard_layouts) {
        // update_buttons throws before it changes anything, so a failed layout leaves nothing
        // behind for the next attempt.
        try {
            update_buttons(layout);
            keyboard_loader.current_keyboard_layout = layout;
            return;
        } catch (const Error& e) {
            std::cerr << "[In-air keyboard] the layout \"" << name << "\" of " << kFile << " cannot be shown: " << e.kind()
                      << " " << e.what() << std::endl;
        }
    }
    // The loader had set the first layout as current. Without this, toggling caps lock would try
    // again to build a layout that has just failed.
    keyboard_loader.current_keyboard_layout.clear();
    update_buttons({});
}

// Creates one state for each pairing of hand and configured landmark, and drops earlier states.
// finger() finds only what is created here.
void InAirKeyboard::initialise_hands() {
    for (const char* hand : kHandTypes) {
        auto& fingers = hands[hand];
        fingers.clear();
        for (const auto& finger_name : keyboard_loader.landmarks)
            fingers[finger_name + keyboard_loader.gesture_type] = FingerState{};
    }
}

std::tuple<int, int, double, std::array<int, 3>> InAirKeyboard::get_attributes(const Value& key_details) const {
    const KeyboardLoader& l = keyboard_loader;
    std::tuple<int, int, double, std::array<int, 3>> out{l.default_key_width, l.default_key_height,
                                                         l.default_key_font_size, l.default_key_bg_colour};
    const ValueMap& entry = key_details.as_map();
    // Leaves the default in place when the member is absent, and throws when it is present but no
    // integer.
    auto whole = [&](const char* member, int& slot) {
        if (const Value* v = entry.find(member)) {
            if (!v->is_int()) throw RuntimeError(std::string("Unknown key ") + member);
            slot = static_cast<int>(v->as_int());
        }
    };
    whole("width", std::get<0>(out));
    whole("height", std::get<1>(out));
    if (const Value* v = entry.find("font_size")) {
        if (!v->is_float()) throw RuntimeError("Unknown key font_size");
        std::get<2>(out) = v->as_float();
    }
    if (const Value* v = entry.find("bg_colour")) {
        if (!v->is_list()) throw RuntimeError("Unknown key bg_colour");
        std::get<3>(out) = colour_of(*v, "bg_colour");
    }
    return out;
}

// Needs x and y in the entry; the size, font size and colour may be left out. It reads caps_lock
// at the time of building, so a later change shows only after a rebuild.
ButtonPtr InAirKeyboard::create_button(const std::string& key) const {
    const Value* entry = keyboard_loader.all_keys.as_map().find(key);
    if (!entry) throw KeyError("'" + key + "' is not among the keys");
    if (!entry->is_map()) throw TypeError("the key '" + key + "' must be an object");
    const Value* action = entry->as_map().find("action");
    // An action that is present but none counts as no action, so such a key types its text.
    const bool has_action = action && !action->is_none();
    auto button = std::make_shared<Button>();
    // Only keys that type themselves change case. The label of a key with an action stays as
    // written, because holdable_special_keys is searched by that label.
    button->text = caps_lock && !has_action ? upper(key) : key;
    const Value* x = entry->as_map().find("x");
    const Value* y = entry->as_map().find("y");
    if (!x) throw KeyError("'x' of the key '" + key + "'");
    if (!y) throw KeyError("'y' of the key '" + key + "'");
    button->x = static_cast<int>(x->as_int());
    button->y = static_cast<int>(y->as_int());
    std::tie(button->width, button->height, button->font_size, button->bg_colour) = get_attributes(*entry);
    if (has_action) button->action = *action;
    return button;
}

// Indexes a button by its centre: x 10 and width 25 give 22.5. A second button with the same
// centre replaces the first in the map but keeps its place in the order. The coordinate lists then
// hold the value twice, which does not disturb the search.
void InAirKeyboard::add_to(Tables& tables, const ButtonPtr& button) {
    const double cx = button->x + button->width / 2.0;
    const double cy = button->y + button->height / 2.0;
    if (!tables.buttons.count({cx, cy})) tables.order.emplace_back(cx, cy);
    tables.buttons[{cx, cy}] = button;
    tables.xs.push_back(cx);
    tables.ys[cx].push_back(cy);
}

void InAirKeyboard::update_button_coordinates(const ButtonPtr& button) {
    // The additions are made on copies, so the members keep their old contents if add_to throws.
    Tables tables{buttons, {}, button_x_coords, button_y_coords};
    add_to(tables, button);
    buttons = std::move(tables.buttons);
    button_x_coords = std::move(tables.xs);
    button_y_coords = std::move(tables.ys);
    overlay_buttons_.emplace_back(button->text, button);
}

// Works on local tables and changes no member, which is what lets update_buttons fail without harm
// to the shown keys.
InAirKeyboard::Tables InAirKeyboard::build(const std::vector<std::string>& layout) const {
    Tables tables;
    for (const auto& key : layout) {
        try {
            add_to(tables, create_button(key));
        } catch (const RuntimeError& e) {
            // get_attributes names only the faulty member, so the key is added here: "Unknown key
            // width" becomes "Unknown key width (key 'a')".
            throw RuntimeError(std::string(e.what()) + " (key '" + key + "')");
        }
    }
    // find_closest_value does a binary search and needs both kinds of list in ascending order.
    std::sort(tables.xs.begin(), tables.xs.end());
    for (auto& [x, ys] : tables.ys) std::sort(ys.begin(), ys.end());
    return tables;
}

void InAirKeyboard::update_buttons(const std::vector<std::string>& layout) {
    Tables tables = build(layout);  // the keys shown stay whole when a key cannot be built
    buttons = std::move(tables.buttons);
    button_x_coords = std::move(tables.xs);
    button_y_coords = std::move(tables.ys);
    overlay_buttons_.clear();
    // Follows the order of the layout; walking the map instead would sort the overlay by centre.
    for (const auto& centre : tables.order) overlay_buttons_.emplace_back(buttons.at(centre)->text, buttons.at(centre));
}

Value InAirKeyboard::get_key_details(const Button& button) const {
    const ValueMap& keys = keyboard_loader.all_keys.as_map();
    // The exact label goes first, so a key stored in upper case is found as itself. The lower-case
    // attempt then serves labels raised by caps lock, such as "A" for the entry "a".
    if (const Value* entry = keys.find(button.text)) return *entry;
    std::string lower = button.text;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (const Value* entry = keys.find(lower)) return *entry;
    throw RuntimeError("Unknown Key Text: " + button.text);
}

// ---- Selection and clicks --------------------------------------------------------------------------

FingerState& InAirKeyboard::finger(const std::string& hand, const std::string& gesture) {
    auto h = hands.find(hand);
    if (h == hands.end()) throw KeyError("'" + hand + "'");
    auto f = h->second.find(gesture);
    if (f == h->second.end()) throw KeyError("'" + gesture + "'");
    return f->second;
}

// Needs a sorted list with at least one element. Values outside the range give the nearest end,
// and a tie goes to the smaller value: 15 between 10 and 20 gives 10.
double InAirKeyboard::find_closest_value(double num, const std::vector<double>& lst) {
    const auto at = std::lower_bound(lst.begin(), lst.end(), num);
    if (at == lst.begin()) return lst.front();
    if (at == lst.end()) return lst.back();
    const double prev_value = *(at - 1), next_value = *at;
    return num - prev_value <= next_value - num ? prev_value : next_value;
}

// All four edges count as inside, so a point on an edge shared by two buttons is inside both.
bool InAirKeyboard::check_if_inside_button_boundary(const Position& position, const Button& button) {
    const bool check_width = button.x <= position.first && position.first <= button.x + button.width;
    return check_width && button.y <= position.second && position.second <= button.y + button.height;
}

// Scales the tip to the view, so x 0.5 in a width of 1280 is 640. It then takes the nearest column
// of centres and the nearest centre within that column. The result may not contain the point, so
// key_selection tests the boundary afterwards.
std::pair<InAirKeyboard::Position, ButtonPtr> InAirKeyboard::get_closest_key(const Fingertip& landmark) const {
    const Position position{landmark.x * view->_width, landmark.y * view->_height};
    // An empty layout has no key to find.
    if (button_x_coords.empty()) return {position, nullptr};
    const double x = find_closest_value(position.first, button_x_coords);
    // at() and the lookup below compare doubles exactly. That works because add_to puts the very
    // same values into the lists and the map keys.
    const double y = find_closest_value(position.second, button_y_coords.at(x));
    auto found = buttons.find({x, y});
    return {position, found == buttons.end() ? nullptr : found->second};
}

// Sorts the hold time into tap, long hold or neither. A time between the tap maximum and the hold
// minimum does nothing, and a time that fits both counts as a tap.
void InAirKeyboard::check_clicks(const std::string& hand, const std::string& gesture, const ButtonPtr& button,
                                 ButtonSet& pressed_keys, std::vector<ButtonPtr>& keys_to_click) {
    FingerState& f = finger(hand, gesture);
    const double t = f.time_held.value_or(0);
    const bool single_tap = keyboard_loader.single_tap_min <= t && t <= keyboard_loader.single_tap_max;
    if (!single_tap && !(t >= keyboard_loader.hold_min_duration)) return;
    // The key last hovered before the gesture began. Typing this one keeps the choice steady when
    // the fingertip drifts while clicking.
    const ButtonPtr last = f.last_key;
    // Two fingers on the same key click it once per round.
    auto to_click = [&](const ButtonPtr& key) {
        if (key && std::find(keys_to_click.begin(), keys_to_click.end(), key) == keys_to_click.end())
            keys_to_click.push_back(key);
    };
    if (single_tap) {
        // One hold can pass through here in many rounds, and only the first clicks; the later ones
        // just keep the key highlighted. key_selection clears the flag once the finger is over a
        // key with the gesture released.
        if (!f.pressed) {
            f.pressed = true;
            to_click(last);
        }
        pressed_keys.insert(last);
        return;
    }
    // A long hold clicks again in every round, which repeats the key. Keys with an action repeat
    // only when listed as holdable; otherwise a toggle would flip back and forth.
    if (button->action.is_none() || keyboard_loader.holdable_special_keys.count(button->text)) {
        to_click(last);
        pressed_keys.insert(last);
    }
}

// One round for the current fingertips. A tip outside every key is skipped and its finger state
// stays as it was.
void InAirKeyboard::key_selection(const Fingertips& landmarks) {
    ButtonSet hovered_keys, pressed_keys;
    std::vector<ButtonPtr> keys_to_click;
    for (const auto& [hand, tips] : landmarks) {
        for (const auto& tip : tips) {
            const auto [position, key] = get_closest_key(tip);
            if (!key || !check_if_inside_button_boundary(position, *key)) continue;
            // Cuts the last four characters, so "index_tip" becomes "index", which must be among
            // the configured landmarks. A shorter name gives an empty finger name.
            const std::string finger_name = tip.name.size() >= 4 ? tip.name.substr(0, tip.name.size() - 4) : "";
            const std::string gesture = finger_name + keyboard_loader.gesture_type;
            FingerState& f = finger(hand, gesture);
            hovered_keys.insert(key);
            if (f.key_activate) {
                check_clicks(hand, gesture, key, pressed_keys, keys_to_click);
            } else {
                // Tracked only while the gesture is released, so the key is settled at the moment
                // the click starts.
                f.last_key = key;
                f.pressed = false;
            }
        }
    }
    // Drawn before clicking, because a click may switch the layout and replace the buttons that
    // these sets refer to.
    show_keys(hovered_keys, pressed_keys);
    click_buttons(keys_to_click);
}

void InAirKeyboard::show_keys(const ButtonSet& hovered, const ButtonSet& clicked) {
    if (!view) return;
    view->update_display_element("in_air_keyboard_element",
                                 {{"buttons", overlay_buttons_}, {"hovered_keys", hovered}, {"clicked_keys", clicked}});
}

// Records the hold and types nothing; the next key_selection acts on it. Repeated calls simply
// update the time.
void InAirKeyboard::click(const std::string& hand, const std::string& gesture, double time_held) {
    FingerState& f = finger(hand, gesture);
    f.key_activate = true;
    f.time_held = time_held;
}

// Keeps last_key and pressed, which change only when key_selection next sees the finger over a
// key.
void InAirKeyboard::release(const std::string& hand, const std::string& gesture) {
    FingerState& f = finger(hand, gesture);
    f.key_activate = false;
    f.time_held.reset();
}

// Empties the overlay only. The buttons stay built, so the next key_selection draws them again.
void InAirKeyboard::clear_keyboard_keys() {
    if (!view) return;
    view->update_display_element("in_air_keyboard_element",
                                 {{"buttons", ButtonMap{}}, {"hovered_keys", ButtonSet{}}, {"clicked_keys", ButtonSet{}}});
}

void InAirKeyboard::click_buttons(const std::vector<ButtonPtr>& keys) {
    for (const auto& key : keys) {
        if (!key) continue;
        if (key->action.is_none()) {
            kb->press(key->text);
            continue;
        }
        // The reference outlives a rebuild caused by the action, since the list being walked
        // shares ownership of the key.
        const Value& action = key->action;
        if (!action.is_sequence() || action.size() != 2 || !action[0].is_text() || !action[1].is_sequence())
            throw TypeError("the action of the key '" + key->text + "' must be [name, [arguments]]");
        auto found = actions.find(action[0].as_text());
        if (found == actions.end()) throw KeyError("'" + action[0].as_text() + "'");
        // Lets the handlers name the key in their messages, as their arguments do not include it.
        acting_key_ = key->text;
        found->second(action[1].as_list());
        acting_key_.clear();
    }
}

// ---- Key actions -----------------------------------------------------------------------------------

void InAirKeyboard::open_link(const std::string& link) {
    if (!is_web_link(link)) {
        std::cerr << "[In-air keyboard] the key \"" << acting_key_ << "\" of " << kFile << " links to \"" << link
                  << "\", which is not an http or https address: nothing is opened" << std::endl;
        return;
    }
    // A failed opening is reported and goes no further, so the remaining clicked keys are still
    // handled.
    try {
        platform::shell().open(link);
    } catch (const std::exception& e) {
        std::cerr << "[In-air keyboard] \"" << link << "\" could not be opened: " << error_text(e) << std::endl;
    }
}

void InAirKeyboard::speech_to_text() {
    // Asks the transcriber each time instead of keeping a flag here, so a run that ended elsewhere
    // is not mistaken for a running one.
    if (qelo->get_is_running())
        qelo->stop_transcribe();
    else
        qelo->start_transcribe();
}

void InAirKeyboard::press_special_key(const std::string& key) {
    auto found = kb->special_keys.find(key);
    if (found == kb->special_keys.end()) {
        std::cerr << "[In-air keyboard] the key \"" << acting_key_ << "\" of " << kFile << " presses \"" << key
                  << "\", which is not a special key: nothing is pressed" << std::endl;
        return;
    }
    kb->press(found->second);
}

void InAirKeyboard::press_special_combination(const std::vector<std::string>& keys) {
    // Checks the whole list before pressing anything, so a bad name cannot leave half a
    // combination pressed. Length is counted in characters, so a letter of several bytes passes.
    for (const auto& key : keys) {
        std::u32string chars;
        const bool one_character = decode_utf8_text(key, chars) && chars.size() == 1;
        if (!one_character && !kb->special_keys.count(key)) {
            std::cerr << "[In-air keyboard] the key \"" << acting_key_ << "\" of " << kFile << " presses \"" << key
                      << "\", which is neither a special key nor one character: nothing is pressed" << std::endl;
            return;
        }
    }
    kb->key_combination(keys);
}

void InAirKeyboard::toggle_caps_lock() {
    // Flip first, then rebuild: create_button reads the flag to choose the labels.
    caps_lock = !caps_lock;
    update_buttons(keyboard_loader.current_keyboard_layout);
}

void InAirKeyboard::switch_keyboard_layout(const std::string& layout) {
    const auto& layouts = keyboard_loader.keyboard_layouts;
    auto found = std::find_if(layouts.begin(), layouts.end(), [&](const auto& l) { return l.first == layout; });
    if (found == layouts.end()) throw RuntimeError("Unknown keyboard layout");
    try {
        update_buttons(found->second);
    } catch (const Error& e) {
        std::cerr << "[In-air keyboard] the layout \"" << layout << "\" of " << kFile << " cannot be shown: " << e.kind()
                  << " " << e.what() << "; the keys shown stay" << std::endl;
        return;
    }
    // Set only after a successful build, so that toggling caps lock rebuilds the layout actually
    // shown.
    keyboard_loader.current_keyboard_layout = found->second;
}

// Maps the event names to methods; "clear" leads to clear_keyboard_keys.
ActionTable in_air_keyboard_actions(const std::shared_ptr<InAirKeyboard>& keyboard) {
    return {
        {"key_selection", bind_action(keyboard, "key_selection", &InAirKeyboard::key_selection)},
        {"click", bind_action(keyboard, "click", &InAirKeyboard::click)},
        {"release", bind_action(keyboard, "release", &InAirKeyboard::release)},
        {"clear", bind_action(keyboard, "clear_keyboard_keys", &InAirKeyboard::clear_keyboard_keys)},
    };
}

}  // namespace vexmoro
