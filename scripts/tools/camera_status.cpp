/*
 * Converts the camera's state to a map value, either new or written over the entries of one that
 * exists. Both ways use the same four keys and the same set conversion, so a key added to one
 * belongs in the other.
 */
#include "tools/camera_status.hpp"

namespace vexmoro {

namespace {

Value sources_set(const std::vector<int>& sources) {
    ValueList items;
    for (int i : sources) items.emplace_back(i);
    return Value::set(items);
}

}  // namespace

CameraStatus make_status_map(const CameraState& state) {
    return Value::map({{"pass", state.pass},
                       {"camera_nr", state.camera_nr},
                       {"error_at_startup", state.error_at_startup},
                       {"sources", sources_set(state.sources)}});
}

void write_status_map(const CameraState& state, CameraStatus& map) {
    map["pass"] = state.pass;
    map["camera_nr"] = state.camera_nr;
    map["error_at_startup"] = state.error_at_startup;
    map["sources"] = sources_set(state.sources);
}

}  // namespace vexmoro
