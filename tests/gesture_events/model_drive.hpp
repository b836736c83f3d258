#pragma once
// The model's part of a frame for one event, as the scenes of the event tests play it: gestures
// that begin to hold are made and noticed with a state read, every gesture updates, gestures that
// ended are noticed with a state read, then the event updates while it is active and its state is
// read again. The scene updates the trackers with the frame's landmarks first.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/gesture.hpp"
#include "core/position_tracker.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro::testing {

class ModelDrive {
public:
    using Key = std::pair<std::string, std::string>;  // body-part name (its tracker), gesture name

    explicit ModelDrive(std::map<std::string, PositionTrackerPtr> trackers) : trackers_(std::move(trackers)) {}

    // Adds the event as the model does: set_up, a notice of every active gesture, a state read.
    // Its triggers and body parts are bound before.
    void attach(std::shared_ptr<SimpleGestureEvent> event) {
        event_ = std::move(event);
        event_->set_up();
        for (const auto& [key, gesture] : gestures_) event_->notify_gesture_activated(gesture);
        active_ = event_->get_state();
    }

    // One frame with the gestures of `holding`; whether the event updated.
    bool step(std::set<Key> holding) {
        holding_ = std::move(holding);
        for (const auto& key : holding_) {
            if (gestures_.count(key)) continue;
            auto gesture = std::make_shared<Gesture>(
                key.second, [this, key](const PositionPtr&) { return holding_.count(key) > 0; }, trackers_.at(key.first));
            gestures_[key] = gesture;
            notify(true, gesture);
        }
        std::vector<Key> ended;
        for (auto& [key, gesture] : gestures_)
            if (!gesture->update()) ended.push_back(key);
        for (const auto& key : ended) {
            auto gesture = gestures_[key];
            gestures_.erase(key);
            notify(false, gesture);
        }
        if (!event_ || !active_) return false;
        event_->update();
        active_ = event_->get_state();
        return true;
    }

    PositionTracker& tracker(const std::string& bodypart) { return *trackers_.at(bodypart); }
    // The model removes the event (mode change, stop).
    void remove() { event_->force_deactivate(); }
    bool active() const { return active_; }

private:
    void notify(bool activated, const GesturePtr& gesture) {
        if (!event_) return;
        if (activated) event_->notify_gesture_activated(gesture);
        else event_->notify_gesture_deactivated(gesture);
        active_ = event_->get_state();
    }

    std::map<std::string, PositionTrackerPtr> trackers_;
    std::shared_ptr<SimpleGestureEvent> event_;
    std::map<Key, GesturePtr> gestures_;
    std::set<Key> holding_;
    bool active_ = false;
};

}  // namespace vexmoro::testing
