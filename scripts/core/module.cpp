/*
 * Turns one camera frame into the gestures it sets off, for one group of body parts. The detector
 * fills the frame's record, each tracker compares its body part with the previous frame, and only
 * factories indexed under a changed primitive are asked for a gesture. Adding and removing
 * gestures keeps the name map and the primitive index in step and switches the module on and off.
 * Settings and the set-up mark live in a class record that modules hold by reference.
 */
#include "core/module.hpp"

#include <utility>

#include "common/errors.hpp"

namespace vexmoro {

void LandmarkDetector::get_raw_data(RawData&, const cv::Mat&) { throw NotImplementedError(""); }

LandmarkDetectorClass base_landmark_detector_class() {
    return []() -> std::unique_ptr<LandmarkDetector> { throw NotImplementedError(""); };
}

void ModuleClass::pre_initialize() {
    // The mark is set only after the set-up returns, so one that throws is tried again by the next
    // module constructed.
    if (_pre_initialized) return;
    if (_do_pre_initialization) _do_pre_initialization();
    _pre_initialized = true;
}

CalibrationResult ModuleClass::calibrate(const Value& params) const {
    if (!_calibrate) return {};
    return _calibrate(params);
}

ModulePtr ModuleClass::create(RunContext& context) const {
    if (!_create) throw NotImplementedError("");
    return _create(context);
}

ModuleClass& Module::module_class() {
    // Returned by reference to one static record, so the set-up mark outlives any single module.
    static ModuleClass base = [] {
        ModuleClass c;
        c._create = [](RunContext&) { return std::make_shared<Module>(); };
        return c;
    }();
    return base;
}

Module::Module() : Module(module_class()) {}

Module::Module(ModuleClass& module_class) : _module_class(module_class) {
    // Runs before the trackers and the detector are made, so a detector constructor can rely on
    // the class set-up.
    _module_class.pre_initialize();
    for (const auto& name : _module_class._tracker_names) {
        _position_trackers[name] = std::make_shared<PositionTracker>(name, _module_class._position_class);
    }
    _landmark_detector = _module_class._landmark_detector_class();
    _active = false;
}

void Module::_use_position_class(const PositionClass& position_class) {
    // The new trackers hold no position yet, so their next update reports every primitive name of
    // the position it builds.
    for (auto& [name, tracker] : _position_trackers) tracker = std::make_shared<PositionTracker>(name, position_class);
}

GestureList Module::update_and_get_activated_gestures(RawData& frame_data, const cv::Mat& image) {
    // Checked before the detector, so an inactive module leaves the frame's record untouched.
    if (!_active) return {};
    _landmark_detector->get_raw_data(frame_data, image);
    return _update_trackers_and_factories(frame_data);
}

GestureList Module::_update_trackers_and_factories(const RawData& raw_data) {
    GestureList new_gestures;
    for (auto& [name, tracker] : _position_trackers) {
        NameSet used = get_currently_used_primitives();
        NameSet changed = tracker->update(raw_data, used);
        // Each tracker's changes are handled at once: a factory whose primitives changed in two
        // trackers is updated twice in the frame, once with each.
        for (const auto& factory : _get_factories_to_update(changed)) {
            GesturePtr gesture = factory->update(tracker);
            if (gesture) new_gestures.push_back(std::move(gesture));
        }
    }
    return new_gestures;
}

FactorySet Module::_get_factories_to_update(const NameSet& changed_primitives) const {
    FactorySet factories;
    for (const auto& name : changed_primitives) {
        auto it = _primitive_to_gesture_factories.find(name);
        // Merging into a set means a factory found under several changed primitives is updated
        // once per tracker.
        if (it != _primitive_to_gesture_factories.end()) factories.insert(it->second.begin(), it->second.end());
    }
    return factories;
}

void Module::add_gesture(const std::string& gesture_name, const PrimitiveSet& primitives) {
    _active = true;
    auto factory = std::make_shared<GestureFactory>(gesture_name, _module_class._gesture_class, primitives);
    // A name added again replaces its factory everywhere: an old one left in the primitive index
    // would go on creating gestures and keep the module active for good.
    auto previous = _gesture_name_to_factory.find(gesture_name);
    if (previous != _gesture_name_to_factory.end()) _unindex_factory(previous->second);
    _gesture_name_to_factory[gesture_name] = factory;
    for (const auto& primitive : primitives) {
        _primitive_to_gesture_factories[primitive.name].insert(factory);
    }
}

void Module::_unindex_factory(const GestureFactoryPtr& factory) {
    // Empty sets are dropped because the index's keys serve as the list of used primitives. With p
    // -> {A} and q -> {A, B}, taking out A leaves only q -> {B}, and p is no longer used.
    for (auto it = _primitive_to_gesture_factories.begin(); it != _primitive_to_gesture_factories.end();) {
        it->second.erase(factory);
        if (it->second.empty()) {
            it = _primitive_to_gesture_factories.erase(it);
        } else {
            ++it;
        }
    }
}

void Module::remove_gesture(const std::string& gesture_name) {
    auto found = _gesture_name_to_factory.find(gesture_name);
    if (found == _gesture_name_to_factory.end()) throw KeyError(Value(gesture_name).repr());
    // This copy keeps the factory alive and reachable, since the erase invalidates the iterator.
    GestureFactoryPtr factory = found->second;
    _gesture_name_to_factory.erase(found);
    _unindex_factory(factory);
    if (_primitive_to_gesture_factories.empty()) {
        reset();
        _active = false;
    }
}

NameSet Module::get_currently_used_primitives() const {
    NameSet names;
    // Map keys come in ascending order, so the end is the right hint for each insertion.
    for (const auto& entry : _primitive_to_gesture_factories) names.insert(names.end(), entry.first);
    return names;
}

void Module::reset() {
    for (auto& entry : _position_trackers) entry.second->reset();
}

}  // namespace vexmoro
