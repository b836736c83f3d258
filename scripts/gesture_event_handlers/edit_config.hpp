#pragma once
// Reads, sets and flips configuration values by path while the system runs. Changes stay in the
// in-memory configuration; they reach config.json only when another part saves it. The eye-gaze
// switches also re-arm the gaze steering's direction, which the run context holds.
#include <memory>
#include <string>

#include "common/value.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"

namespace vexmoro {

class Config;
class RunContext;

class EditConfigFile {
public:
    explicit EditConfigFile(RunContext& context);

    Value get_value(const std::string& path);
    // The configuration editor's update: "true"/"false" become booleans.
    void set_value(const std::string& path, const Value& value);
    // Stores "false" when the value counts as true, else "true".
    void switch_boolean(const std::string& path);
    // The gaze steering chooses its direction afresh: the stored direction becomes "" in the
    // configuration and in the run context.
    void rearm_gaze_direction();

private:
    Config* _config;
    RunContext& _context;
};

// Function name -> action, for the handler name "EditConfigFile": the eye-gaze switches.
ActionTable edit_config_actions(const std::shared_ptr<EditConfigFile>& edit_config);

}  // namespace vexmoro
