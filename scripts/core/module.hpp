#pragma once
// Module: the base of the body-part modules (trackers, gesture factories indexed by primitive,
// landmark detector, once-per-class set-up, class-level calibration). LandmarkDetector: the
// interface of a module's detector.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <opencv2/core.hpp>

#include "common/value.hpp"
#include "core/calibration_result.hpp"
#include "core/gesture.hpp"
#include "core/gesture_factory.hpp"
#include "core/position.hpp"
#include "core/position_tracker.hpp"
#include "core/raw_data.hpp"

namespace vexmoro {

class LandmarkDetector {
public:
    virtual ~LandmarkDetector() = default;
    // Adds the landmarks found in the image to the record, under the module's tracker names.
    // Base: NotImplementedError("").
    virtual void get_raw_data(RawData& raw_data, const cv::Mat& image);

protected:
    // Concrete detectors have a constructor without arguments that loads what they need.
    LandmarkDetector() = default;
};

// A detector class: makes a detector without arguments.
using LandmarkDetectorClass = std::function<std::unique_ptr<LandmarkDetector>()>;

template <typename T>
LandmarkDetectorClass landmark_detector_class() {
    return []() -> std::unique_ptr<LandmarkDetector> { return std::make_unique<T>(); };
}

// The base detector class: constructing it fails with NotImplementedError("").
LandmarkDetectorClass base_landmark_detector_class();

class Module;
using ModulePtr = std::shared_ptr<Module>;
class RunContext;

// The class-level settings and state of one concrete module class. Each concrete module keeps
// one instance in a function-local static, so the pre-initialised mark is per class:
//
//   class HeadModule : public Module {
//   public:
//       static ModuleClass& module_class() {
//           static ModuleClass cls = [] {
//               ModuleClass c;
//               c._position_class = position_class<HeadPosition>();
//               c._gesture_class = gesture_class<HeadGesture>();
//               c._landmark_detector_class = landmark_detector_class<HeadLandmarkDetector>();
//               c._tracker_names = {"head"};
//               c._create = [](RunContext&) { return std::make_shared<HeadModule>(); };
//               return c;
//           }();
//           return cls;
//       }
//       HeadModule() : Module(module_class()) {}
//   };
//
// Class-level operations go through the record: HeadModule::module_class().pre_initialize(),
// HandModule::module_class().calibrate(Value("depth")).
struct ModuleClass {
    PositionClass _position_class = base_position_class();
    GestureClass _gesture_class = base_gesture_class();
    LandmarkDetectorClass _landmark_detector_class = base_landmark_detector_class();
    NameSet _tracker_names;
    // Slow once-per-class set-up; empty: nothing to do.
    std::function<void()> _do_pre_initialization;
    // Class-level calibration with a parameter of any kind, returning what it measured and stored;
    // empty: nothing to do.
    std::function<CalibrationResult(const Value& params)> _calibrate;
    // Makes a module of this class (the gesture loader's way to construct one), given the running
    // system's shared state.
    std::function<ModulePtr(RunContext& context)> _create;
    bool _pre_initialized = false;
    // The module's input is not the camera image (speech): the frame loop runs the model for it
    // also when the camera delivered no new frame.
    bool _runs_without_camera = false;

    // Runs _do_pre_initialization once per class; a failure leaves the class unmarked.
    void pre_initialize();
    // An empty result when the class has no calibration.
    CalibrationResult calibrate(const Value& params = Value()) const;
    ModulePtr create(RunContext& context) const;
};

class Module {
public:
    // A module of the base class (whose detector class fails to construct).
    Module();
    // Concrete modules pass their class record: HeadModule() : Module(HeadModule::module_class()).
    explicit Module(ModuleClass& module_class);
    virtual ~Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The class record of the base Module.
    static ModuleClass& module_class();
    // The class record of this module's concrete class.
    ModuleClass& get_module_class() const { return _module_class; }

    // Runs the detector and the trackers; returns the gestures created in this frame.
    // An inactive module returns an empty set without running anything.
    GestureList update_and_get_activated_gestures(RawData& frame_data, const cv::Mat& image);
    void add_gesture(const std::string& gesture_name, const PrimitiveSet& primitives);
    // Throws KeyError naming the gesture, changing nothing, when the module does not hold it.
    void remove_gesture(const std::string& gesture_name);
    // A new set of the primitive names that at least one gesture of the module needs.
    NameSet get_currently_used_primitives() const;
    // Resets every tracker.
    virtual void reset();

    bool is_active() const { return _active; }

    GestureList _update_trackers_and_factories(const RawData& raw_data);
    FactorySet _get_factories_to_update(const NameSet& changed_primitives) const;

protected:
    // Builds the trackers anew with another position class (a module whose positions need more
    // than their landmarks).
    void _use_position_class(const PositionClass& position_class);
    // Takes the factory out of every set of the primitive index, dropping sets left empty.
    void _unindex_factory(const GestureFactoryPtr& factory);

    ModuleClass& _module_class;
    std::map<std::string, FactorySet> _primitive_to_gesture_factories;
    std::map<std::string, GestureFactoryPtr> _gesture_name_to_factory;
    std::map<std::string, PositionTrackerPtr> _position_trackers;
    std::unique_ptr<LandmarkDetector> _landmark_detector;
    bool _active = false;
};

}  // namespace vexmoro
