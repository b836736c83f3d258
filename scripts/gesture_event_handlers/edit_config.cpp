#include "gesture_event_handlers/edit_config.hpp"

#include "tools/config.hpp"

namespace vexmoro {

EditConfigFile::EditConfigFile() : _config(&Config::getinstance()) {}

Value EditConfigFile::get_value(const std::string& path) { return _config->get_data(path); }

void EditConfigFile::set_value(const std::string& path, const Value& value) {
    _config->get_editor().update(path, value);
}

void EditConfigFile::switch_boolean(const std::string& path) {
    const bool current = _config->get_data(path).truthy();
    _config->get_editor().update(path, Value(current ? "false" : "true"));
}

}  // namespace vexmoro
