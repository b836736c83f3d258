#pragma once
// ConfigEditor: the editor of the data folder's "config.json" (lists stay lists), with the two
// queries that list the activated extremity triggers or exercise states.
#include <string>
#include <vector>

#include "tools/json_editors/json_editor.hpp"

namespace vexmoro {

class ConfigEditor : public JSONEditor {
public:
    ConfigEditor();

    // "extremity_triggers": names of the activated triggers, in document order. Any other text: the
    // activated states of the activated exercises of the current body mode ("modules/body/mode"),
    // exercise order then state order; a state activated in two exercises is listed twice.
    Value get_activated_gesture_names(const std::string& gesture_type);
    // Same selection as a map from name to the entry's own map; a repeated name keeps its first
    // place and takes the later entry.
    Value get_activated_gestures(const std::string& gesture_type);

    // Adds the settings of this version that the document lacks (a data folder of an earlier
    // version), with the shipped values built into the program, and returns their paths. They are
    // no change of their own: the next save stores them.
    std::vector<std::string> take_missing_settings();

private:
    template <typename Visit>
    void visit_activated(const std::string& gesture_type, Visit visit);
};

}  // namespace vexmoro
