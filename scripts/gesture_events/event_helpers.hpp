#pragma once
// Steps the standard events share: calling a bound trigger, and reading the nose point a gesture's
// last position carries.
#include <map>
#include <string>
#include <vector>

#include "common/value.hpp"
#include "core/gesture.hpp"
#include "core/gesture_event.hpp"
#include "core/landmark.hpp"

namespace vexmoro {

// Calls the bound action of `trigger` with `args`; an unbound trigger is skipped.
void call_trigger(std::map<std::string, HandlerAction>& triggers, const std::string& trigger,
                  const std::vector<Value>& args = {});

// The nose point of the last position of a gesture, in camera fractions. A position without one
// breaks the head detector's contract: KeyError("nose_point").
Landmark nose_point_of(const GesturePtr& gesture);

// A point as handlers take it: the list [x, y].
Value point_value(const Landmark& point);

}  // namespace vexmoro
