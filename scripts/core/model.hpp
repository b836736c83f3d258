#pragma once
// The live state of the gesture engine: modules, the module computing each gesture, events and the
// gestures each uses, active gestures and active events; process_frame is the per-frame entry.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "core/gesture.hpp"
#include "core/gesture_event.hpp"
#include "core/gesture_factory.hpp"
#include "core/module.hpp"
#include "core/module_workers.hpp"
#include "core/raw_data.hpp"

namespace vexmoro {

// Event name -> new event, in the order they are to be added.
using EventMap = std::vector<std::pair<std::string, GestureEventPtr>>;
// Events by identity, each at most once, in the order they run within a frame.
using EventList = std::vector<GestureEventPtr>;

class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Runs the modules on the frame, activates and updates gestures and updates the active events.
    // Returns the landmarks all modules found. A frame the camera did not deliver (`camera_frame`
    // false: a notice of its own, or its last picture again) holds nothing new for the modules that
    // look at the camera image: only the others (speech) run, and without them nothing does.
    RawData process_frame(const cv::Mat& frame, bool camera_frame = true);

    // Stores the module under its name (replacing one of the same name); the order of first
    // addition is the order in which modules run.
    void add_module(const std::string& module_name, ModulePtr module);
    std::vector<std::string> get_module_names() const;
    // Whether a module of the model takes its input from elsewhere than the camera.
    bool runs_without_camera() const;
    void add_gesture(const std::string& module_name, const std::string& gesture_name, const PrimitiveSet& primitives);
    void remove_gesture(const std::string& gesture_name);
    // Removes, then adds events. Within a frame events run (hear of gestures, update) in the order
    // of `run_order`, the names of the mode's events as its definition lists them; events it does
    // not name run after those, in the order they were added. The order is fixed, so runs repeat.
    void switch_events(const NameList& events_to_remove, const EventMap& events_to_add,
                       const NameList& run_order = {});
    // The active events, in their run order.
    const EventList& get_activate_events() const { return _active_events; }

protected:
    void _add_event(const std::string& event_name, const GestureEventPtr& event);
    void _remove_event(const std::string& event_name);
    void _update_event_state(const GestureEventPtr& event);
    // Places `event` in `events` by its run order, once.
    void _insert_in_run_order(EventList& events, const GestureEventPtr& event) const;
    // Gives each event (held, or about to be added) its place in the frame order and sorts the
    // event lists by it.
    void _order_events(const NameList& run_order, const EventMap& events_to_add);

    void _update_modules(RawData& frame_data, const cv::Mat& frame, bool camera_frame);
    // Runs the modules at `indexes` of _modules, each on its worker thread.
    void _thread_updating_modules(GestureList& new_gestures, RawData& frame_data, const cv::Mat& frame,
                                  const std::vector<std::size_t>& indexes);
    // Runs one module; its new gestures are added to new_gestures only when it succeeds.
    static void _update_module(Module& module, GestureList& new_gestures, RawData& module_frame_data,
                               const cv::Mat& frame);
    // The body of one worker thread: _update_module with every failure caught and reported.
    // It first copies the frame into the worker's own pixels.
    static void _run_module_worker(const std::string& module_name, Module& module, GestureList& new_gestures,
                                   RawData& module_frame_data, const cv::Mat& frame, cv::Mat& frame_copy) noexcept;
    void _activate_gesture(const GesturePtr& gesture);
    void _deactivate_gesture(const GesturePtr& gesture);
    // Gives every event that uses the gesture's name the notice, each followed by its state test.
    void _notify_events(const GesturePtr& gesture, void (GestureEvent::*notice)(const GesturePtr&));
    void _update_active_gestures();
    void _update_active_events();

    ModulePtr _find_module(const std::string& module_name) const;

    std::map<std::string, EventList> _gesture_to_events;
    std::map<std::string, std::string> _gesture_to_module;
    // In the order they became active.
    GestureList _active_gestures;
    EventList _active_events;
    std::map<std::string, GestureEventPtr> _events;
    // Each event's place in the frame order; an event added since the last ordering runs last.
    std::unordered_map<const GestureEvent*, std::size_t> _run_rank;
    std::size_t _next_rank = 0;
    std::vector<std::pair<std::string, ModulePtr>> _modules;

    // Per module slot: the pixels its worker works on (kept to spare a fresh allocation, with its
    // page faults, every frame) and its thread. Declared last: the threads stop first.
    std::vector<cv::Mat> _worker_frames;
    ModuleWorkers _workers;
};

}  // namespace vexmoro
