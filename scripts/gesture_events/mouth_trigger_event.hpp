#pragma once
// Facial trigger events: a held facial expression or head rotation becomes one button action.
// After the gesture has been counted for "events/mouth_events/trigger_count" updates, "click"
// fires once (or "press" when no click is bound); when the gesture ends, "release" fires.
#include <cstdint>
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class MouthTriggerEvent : public SimpleGestureEvent {
public:
    static const NameSet& event_trigger_types();  // {"click", "press", "release"}
    static const NameSet& bodypart_types();       // {"head"}

    void update() override;
    bool _check_state() override;
    // A press still held when the event is removed (mode change, stop) is released, so no
    // button stays down after the event is gone.
    void force_deactivate() override;

    bool _click_held = false;
    int64_t trigger_count = 0;
    int64_t current_count = 0;
    std::string _gesture_type;

protected:
    // `gesture_types` must hold exactly one name (RuntimeError otherwise).
    explicit MouthTriggerEvent(const NameSet& gesture_types);

private:
    bool _slot_filled() const;
    void _release();

    Trigger<> _click{_triggers, "click"};
    Trigger<> _press{_triggers, "press"};
    Trigger<> _release_trigger{_triggers, "release"};
};

// The concrete events only fix their gesture; `key` is accepted and has no effect.
#define VEXMORO_MOUTH_TRIGGER_EVENT(Name, gesture)                             \
    class Name : public MouthTriggerEvent {                                    \
    public:                                                                    \
        static const NameSet& gesture_types() {                                \
            static const NameSet names{gesture};                               \
            return names;                                                      \
        }                                                                      \
        explicit Name(const Value& key = Value());                             \
    };

VEXMORO_MOUTH_TRIGGER_EVENT(SmilingEvent, "smiling_gesture")
VEXMORO_MOUTH_TRIGGER_EVENT(FishFaceEvent, "fish_face_gesture")
VEXMORO_MOUTH_TRIGGER_EVENT(OpenMouthEvent, "open_mouth_gesture")
VEXMORO_MOUTH_TRIGGER_EVENT(RaiseEyeBrowEvent, "raise_eye_brow_gesture")
VEXMORO_MOUTH_TRIGGER_EVENT(RotationLeftEvent, "left_rotation_gesture")
VEXMORO_MOUTH_TRIGGER_EVENT(RotationRightEvent, "right_rotation_gesture")

#undef VEXMORO_MOUTH_TRIGGER_EVENT

}  // namespace vexmoro
