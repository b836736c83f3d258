#pragma once
// The synthetic pen: one pen device of the system and the one pen record that every operation
// edits in place and injects.
#include <cstdint>
#include <utility>

#include "platform/pen_injection.hpp"
#include "platform/pointer_records.hpp"

namespace vexmoro {

using PenPoint = std::pair<int, int>;

class Pen {
public:
    // Builds the record and creates the device; prints "Initalised Pen Input" when the system gave
    // a device.
    Pen();

    // Down at the point, reports the result, then shows the mouse cursor there. No lift follows.
    void pentap(PenPoint coordinates, uint32_t pressure, bool erase);
    // Down at the point; the record is then set for contact updates.
    void pendown(PenPoint coordinates, uint32_t pressure, bool erase);
    // Moves the pen in contact with a new pressure.
    void update_pen_info(PenPoint coordinates, uint32_t pressure);
    // Lifts the pen where the last frame put it, prints "released pen", shows the cursor at
    // `coordinates`.
    void penup(PenPoint coordinates);
    // One absolute mouse move to the point, then a 0.1 s pause.
    void mousejiggle(PenPoint coordinates);

    platform::POINTER_PEN_INFO& pen_info() { return pointerTypeInfo.DUMMYUNIONNAME.penInfo; }

    const uint32_t PT_PEN = platform::PT_PEN;
    const uint32_t POINTER_FEEDBACK_DEFAULT = platform::POINTER_FEEDBACK_DEFAULT;
    const uint32_t PEN_FLAG_NONE = platform::PEN_FLAG_NONE;
    const uint32_t PEN_FLAG_ERASER = platform::PEN_FLAG_ERASER;
    const uint32_t PEN_MASK_PRESSURE = platform::PEN_MASK_PRESSURE;
    const int32_t POINTER_FLAG_INRANGE = platform::POINTER_FLAG_INRANGE;
    const int32_t POINTER_FLAG_INCONTACT = platform::POINTER_FLAG_INCONTACT;
    const int32_t POINTER_FLAG_DOWN = platform::POINTER_FLAG_DOWN;
    const int32_t POINTER_FLAG_UPDATE = platform::POINTER_FLAG_UPDATE;
    const int32_t POINTER_FLAG_UP = platform::POINTER_FLAG_UP;

    platform::PointerDeviceHandle dev = 0;
    platform::POINTER_TYPE_INFO pointerTypeInfo;

private:
    bool inject_down(PenPoint coordinates, uint32_t pressure, bool erase);
};

}  // namespace vexmoro
