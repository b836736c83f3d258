/*
 * Turns gesture events into live configuration writes: a table maps function names to callables,
 * and each callable runs a fixed list of writes on one shared EditConfigFile. Writes go through
 * the configuration's editor, while reads go straight to the configuration. The gaze direction is
 * held both there and in the run context, so the two are blanked together.
 */
#include "gesture_event_handlers/edit_config.hpp"

#include <functional>

#include "core/run_context.hpp"
#include "tools/config.hpp"

namespace vexmoro {

EditConfigFile::EditConfigFile(RunContext& context) : _config(&Config::getinstance()), _context(context) {}

Value EditConfigFile::get_value(const std::string& path) { return _config->get_data(path); }

void EditConfigFile::set_value(const std::string& path, const Value& value) {
    _config->get_editor().update(path, value);
}

void EditConfigFile::switch_boolean(const std::string& path) {
    // A stored true gives the text "false", which the editor turns into a boolean, so the next
    // call reads it as not truthy and writes "true".
    const bool current = _config->get_data(path).truthy();
    _config->get_editor().update(path, Value(current ? "false" : "true"));
}


void EditConfigFile::rearm_gaze_direction() {
    set_value("modules/eye/cons_direction", Value(""));
    // The run context holds its own direction; blanking only the configuration would leave the old
    // one in it.
    _context.set_gaze_direction("");
}

ActionTable edit_config_actions(const std::shared_ptr<EditConfigFile>& edit_config) {
    // Switches without parameters, each a fixed set of writes.
    auto action = [edit_config](std::function<void(EditConfigFile&)> writes) {
        // Capturing the shared_ptr by value keeps the EditConfigFile alive as long as a copy of
        // this callable exists.
        return bind_callable<>("EditConfigFile", [edit_config, writes] { writes(*edit_config); });
    };
    return {
        {"off_eye_gaze", action([](EditConfigFile& c) {
             c.set_value("handlers/eye_mode_switch/enable", Value("false"));
             c.rearm_gaze_direction();
             c.set_value("handlers/eye_go/enable", Value("false"));
         })},
        {"on_eye_gaze", action([](EditConfigFile& c) {
             c.set_value("handlers/eye_mode_switch/enable", Value("true"));
             c.set_value("handlers/eye_go/enable", Value("false"));
         })},
        {"on_off_cal", action([](EditConfigFile& c) { c.switch_boolean("handlers/eye_cal_switch/enable"); })},
        {"on_off_eye_go", action([](EditConfigFile& c) {
             c.set_value("handlers/eye_go/enable", Value("true"));
             c.rearm_gaze_direction();
         })},
        {"on_off_eye_gaze", action([](EditConfigFile& c) { c.switch_boolean("handlers/eye_mode_switch/enable"); })},
    };
}

}  // namespace vexmoro
