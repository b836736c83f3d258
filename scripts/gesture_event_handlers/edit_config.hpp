#pragma once
// Reads, sets and flips configuration values by path while the system runs. Changes stay in the
// in-memory configuration; they reach config.json only when another part saves it.
#include <memory>
#include <string>

#include "common/value.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"

namespace vexmoro {

class Config;

class EditConfigFile {
public:
    EditConfigFile();

    Value get_value(const std::string& path);
    // The configuration editor's update: "true"/"false" become booleans.
    void set_value(const std::string& path, const Value& value);
    // Stores "false" when the value counts as true, else "true".
    void switch_boolean(const std::string& path);

private:
    Config* _config;
};

// Function name -> action, for the handler name "EditConfigFile": the eye-gaze switches.
ActionTable edit_config_actions(const std::shared_ptr<EditConfigFile>& edit_config);

}  // namespace vexmoro
