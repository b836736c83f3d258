/*
 * Decides which gesture events are active by keeping the program in one mode and switching between
 * modes on request. The constructor checks the mode file, builds the event handlers and mapper and
 * enters the start mode. Later a request only records the wanted mode; change_mode_if_needed()
 * does the switch, stores the new mode and updates the view. Requests can come from several
 * threads, so one mutex guards the current mode, the wanted mode and the missing modules once the
 * program runs, and it is not held during the switch itself.
 */
#include "mode_controller.hpp"

#include <algorithm>
#include <iostream>

#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "common/json.hpp"
#include "tools/config.hpp"
#include "tools/setting.hpp"
#include "tools/json_editors/mode_file.hpp"
#include "tools/view.hpp"

namespace vexmoro {

namespace {

// One copy for the whole program, filled on first use, so a changed setting is seen only after a
// load with `again` set.
struct Settings {
    std::mutex mutex;
    bool loaded = false;
    bool show_mode_name = false;
    Value joypad_enabled;
};

Settings& settings() {
    static Settings s;
    return s;
}

}  // namespace

void load_mode_controller_settings(bool again) {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.loaded && !again) return;
    Config& config = Config::getinstance();
    s.show_mode_name = config.get_data("general/view/show_mode_name").truthy();
    s.joypad_enabled = config.get_data("general/joypad-enabled");
    s.loaded = true;
}

bool show_mode_name_setting() {
    load_mode_controller_settings();
    return settings().show_mode_name;
}

Value joypad_enabled_setting() {
    load_mode_controller_settings();
    return settings().joypad_enabled;
}

ModeController::ModeController(RunContext& context, Model& model, View* view, std::shared_ptr<ModeFile> mode_file)
    : _context(context), _model(model) {
    load_mode_controller_settings();
    // A null mode file means the default one.
    _mode_file = mode_file ? std::move(mode_file) : std::make_shared<ModeFile>();
    // Every member is checked here, where a wrong one is named with its file and place; later uses
    // (a mode change, a label shown) then cannot meet one.
    const Setting document(_mode_file->read_now(), _mode_file->path(), "");
    const Setting modes = document["modes"];
    const Setting order = document["iteration_order"];
    _current_mode = document["current_mode"].as_text();
    const Setting labels = document["mode_labels"];
    for (const auto& [mode, events] : modes.members()) {
        NameList names;
        for (const Setting& event : events.elements()) {
            const std::string& name = event.as_text();
            // A repeated event is kept once, at its first place: a, b, a becomes a, b.
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        _mode_event_names[mode] = names;
    }
    // The text is not used here; the call is made for the error it raises when the member is no
    // text.
    for (const auto& [mode, following] : order.members()) following.as_text();
    for (const auto& [mode, label] : labels.members()) label.as_text();
    _modes = modes;
    _iteration_order = order;
    _mappings = labels;
    _next_mode = _current_mode;
    // The handlers come before the mapper, which is built on them. A mode action that reaches this
    // callback only records a request, so the events are not exchanged while one of them is still
    // being handled.
    _event_handlers =
        std::make_unique<GestureEventHandlers>([this](const Value& mode) { set_next_mode(mode); }, view, _context);
    _event_mapper = std::make_unique<EventMapper>(*_event_handlers, _context);
    // _view stays null when mode names are not to be shown, which turns _show_label() off; the
    // notice about missing modules does not depend on that setting.
    if (show_mode_name_setting() && view) _view = view;
    _notice_view = view;
    _switch_in_start_mode();
    // Once its modules are known, as the label's size follows them.
    _show_label();
    _show_modules_missing();
}

ModeController::~ModeController() = default;

// The empty value is a placeholder: only the file and the place inside it are wanted, for an error
// message.
std::string ModeController::_where(const std::string& path) const {
    return Setting(Value(), _mode_file->path(), path).where();
}

// The reference stays valid as long as the controller lives, since the map is filled only in the
// constructor.
const NameList& ModeController::_mode_events(const std::string& mode) const {
    auto it = _mode_event_names.find(mode);
    if (it == _mode_event_names.end())
        throw KeyError(Value(mode).repr() + " is not a mode of " + printable_text(_mode_file->path()));
    return it->second;
}

void ModeController::_check_start_mode() const {
    if (_mode_event_names.count(_current_mode)) return;
    const std::string named = dump_json(Value(_current_mode));
    if (_mode_event_names.empty())
        throw KeyError(_where("modes") + " is empty: it must hold at least the mode that current_mode names, " + named);
    throw KeyError(_where("current_mode") + " must be one of the modes, not " + named);
}

// Runs before the mode is published or the model touched, so an unknown event name leaves both as
// they were.
void ModeController::_check_events(const std::string& mode, const NameList& names) const {
    for (const auto& name : names) {
        if (!_event_mapper->has_event(name))
            throw KeyError(_where("modes/" + mode) + " names the event " + dump_json(Value(name)) + ", which " +
                           printable_text(_event_mapper->events_file()) + " lacks");
    }
}

// Used only for the start, when no events are active: nothing is removed and every event of the
// mode is added. The published mode is not put back on failure, because either the fallback mode
// publishes itself next or the construction fails.
void ModeController::_switch_in(const std::string& mode) {
    const NameList& events = _mode_events(mode);
    _check_events(mode, events);
    _context.publish_mode(mode);
    _modules_missing = _event_mapper->switch_events_in_model(_model, {}, events, events);
}

void ModeController::_show_label() {
    if (!_view) return;
    const NameList modules = _model.get_module_names();
    const bool far = std::find(modules.begin(), modules.end(), "body") != modules.end();
    _view->update_display_element("active_mode_name",
                                  ElementArgs(ValueMap{{"name", Value(get_mode_name(_current_mode))}, {"far", far}}));
}

void ModeController::_show_modules_missing() {
    if (!_notice_view) return;
    ValueList names;
    // An empty list is sent as well, so the view learns when nothing is missing any more.
    for (const auto& module : modules_missing()) names.emplace_back(module);
    _notice_view->update_display_element("mode_notice_element", {{"modules_missing", Value::list(std::move(names))}});
}

void ModeController::_switch_in_start_mode() {
    _check_start_mode();
    try {
        _switch_in(_current_mode);
        return;
    } catch (const HandlerUnavailableError& unavailable) {
        // A stored mode whose back end has gone since (the game controller) must not keep the
        // program from starting: the mode that follows it takes its place, once.
        const Value* following = _iteration_order.as_map().find(_current_mode);
        if (!following) throw;
        std::cerr << "The mode " << printable_text(_current_mode) << " cannot be used: " << unavailable.reason()
                  << "; starting in " << printable_text(following->as_text()) << std::endl;
        // Both are set, or the next frame would take the difference for a request and try the
        // unusable mode again.
        _current_mode = _next_mode = following->as_text();
    }
    // Outside the try block: if the fallback mode cannot be used either, the error leaves the
    // constructor.
    _switch_in(_current_mode);
}

std::string ModeController::get_mode_name(const std::string& name) const {
    // A mode without a label is shown under its own name.
    if (const Value* label = _mappings.as_map().find(name)) return label->as_text();
    return name;
}

std::string ModeController::next_mode() const {
    std::lock_guard<std::mutex> lock(_next_mode_mutex);
    return _next_mode;
}

void ModeController::set_next_mode(const Value& mode) {
    // Requests come from the frame loop (actions) and from other threads (change_mode).
    std::lock_guard<std::mutex> lock(_next_mode_mutex);
    std::string next;
    if (!mode.is_none()) {
        next = mode.as_text();
    } else {
        // A null request means the mode after the current one, not after the one already
        // requested. With the order a, b, c and a as the current mode, two such requests before a
        // switch both give b.
        const Value* following = _iteration_order.as_map().find(_current_mode);
        if (!following) throw KeyError(_where("iteration_order/" + _current_mode) + " is missing");
        next = following->as_text();
        // Only stepping through the order skips this mode; a request that names it is kept. With
        // the order a, joystick, b and the joypad disabled, the step from a gives b.
        if (joypad_enabled_setting() == Value(false) && next == "joystick") {
            const Value* after = _iteration_order.as_map().find("joystick");
            if (!after) throw KeyError(_where("iteration_order/joystick") + " is missing");
            next = after->as_text();
        }
    }
    // Reached only once a name has been found, so a failing request leaves the earlier one in
    // place. The latest request wins, and whether the name is a known mode is checked at the
    // switch.
    _next_mode = next;
}

void ModeController::change_mode_if_needed() {
    const std::string pending = next_mode();
    const std::string current = current_mode();
    if (pending == current) return;

    auto drop_request = [&] {
        std::lock_guard<std::mutex> lock(_next_mode_mutex);
        // A newer request made during the switch differs from the failed one and is kept. Without
        // the withdrawal the failed mode would be tried again at every call.
        if (_next_mode == pending) _next_mode = current;
    };
    NameList modules_missing;
    try {
        modules_missing = _switch_mode(current, pending);
    } catch (const HandlerUnavailableError& unavailable) {
        // A back end this machine lacks is no fault of the frame: the frames go on in the current mode.
        drop_request();
        std::cerr << "The mode " << printable_text(pending) << " cannot be used: " << unavailable.reason()
                  << "; staying in " << printable_text(current) << std::endl;
        return;
    } catch (...) {
        // Other errors go on to the caller, but the request is dropped first, so they do not
        // repeat with each frame.
        drop_request();
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(_next_mode_mutex);
        // The switch has succeeded by now. Both members change under one lock, and _next_mode is
        // left alone, so a request that arrived meanwhile is served by the next call.
        _current_mode = pending;
        _modules_missing = modules_missing;
    }

    // A mode that runs without a module here (its model files are missing) is used, but the next
    // start does not begin in it, as it does not begin in one that cannot be used at all.
    if (ModeTraits::of(pending).stored) {
        if (modules_missing.empty()) {
            _store(pending);
        } else {
            say_not_stored(pending, modules_missing);
        }
    }
    _show_label();
    _show_modules_missing();
}

void ModeController::say_not_stored(const std::string& mode, const NameList& modules_missing) {
    std::string modules;
    // Two modules are listed as 'a', 'b'; the separator is added only from the second one on.
    for (const auto& module : modules_missing) modules += (modules.empty() ? "'" : ", '") + module + "'";
    std::cerr << "The mode " << printable_text(mode)
              << " is in use but not stored for the next start: it runs without the module"
              << (modules_missing.size() > 1 ? "s " : " ") << modules << " here" << std::endl;
}

NameList ModeController::modules_missing() const {
    std::lock_guard<std::mutex> lock(_next_mode_mutex);
    return _modules_missing;
}

void ModeController::_store(const std::string& mode) {
    try {
        _mode_file->store_current_mode(mode);
    } catch (const Error& e) {
        // The stored mode only says where the next start begins: a file that cannot take it (made
        // read-only, removed, spoilt by hand) must not end a run that can go on. Every later
        // change is stored anew, so a file that is mended in the meantime gets it.
        const std::string what = e.what();
        // The path is put in front only when the error text does not already name it.
        const std::string path = printable_text(_mode_file->path());
        std::cerr << "The mode " << printable_text(mode) << " is in use but not stored for the next start: "
                  << (what.find(path) == std::string::npos ? path + ": " : "") << what << " ("
                  << (dynamic_cast<const OSError*>(&e) ? "make the file writable" : "mend the file")
                  << ": the next mode change is stored)" << std::endl;
    }
}

// Exchanges only what differs: from a mode with events a and b to one with b and c, a is removed,
// c is added and b stays active without a break. The full new list is passed on as well.
NameList ModeController::_switch_mode(const std::string& current, const std::string& pending) {
    const NameList& current_events = _mode_events(current);
    const NameList& new_events = _mode_events(pending);
    auto holds = [](const NameList& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    NameList to_remove, to_add;
    for (const auto& e : current_events) {
        if (!holds(new_events, e)) to_remove.push_back(e);
    }
    for (const auto& e : new_events) {
        if (!holds(current_events, e)) to_add.push_back(e);
    }
    // Events shared with the current mode were checked when that mode was entered, so only the
    // added ones need it.
    _check_events(pending, to_add);
    _context.publish_mode(pending);
    try {
        return _event_mapper->switch_events_in_model(_model, to_remove, to_add, new_events);
    } catch (...) {
        // The current mode stays in force after a failure, so the published one must name it
        // again.
        _context.publish_mode(current);
        throw;
    }
}

// Removes the events of the current mode and adds none.
void ModeController::close() { _event_mapper->switch_events_in_model(_model, _mode_events(current_mode()), {}); }

// Takes the mutex, which is not recursive: code that already holds it, such as set_next_mode(),
// must read _current_mode directly or it would block itself.
std::string ModeController::current_mode() const {
    std::lock_guard<std::mutex> lock(_next_mode_mutex);
    return _current_mode;
}

}  // namespace vexmoro
