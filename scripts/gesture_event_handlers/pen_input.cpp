/*
 * Injects pen contacts through a synthetic pointer device. Down, move and lift edit the same
 * record in place and then send it, so a field left alone keeps its value from the call before. A
 * stroke is pendown, then any number of update_pen_info calls, then penup; the eraser choice is
 * made at the down and carries through the stroke.
 */
#include "gesture_event_handlers/pen_input.hpp"

#include <cstdio>

#include "platform/absolute_move.hpp"
#include "platform/platform.hpp"

namespace vexmoro {

Pen::Pen() {
    pointerTypeInfo.type = PT_PEN;
    auto& pen = pen_info();
    // Clears the whole pen part, so it has to come before the assignments below, which it would
    // otherwise wipe out.
    pen = platform::POINTER_PEN_INFO{};
    pen.pointerInfo.pointerType = PT_PEN;
    pen.pointerInfo.pointerId = 0;
    pen.pointerInfo.ptPixelLocation = {950, 540};
    pen.pointerInfo.pointerFlags = 0;
    pen.penFlags = PEN_FLAG_NONE;
    pen.penMask = PEN_MASK_PRESSURE;
    pen.pressure = 1000;
    pen.rotation = 0;
    pen.tiltX = 0;
    pen.tiltY = 0;
    dev = platform::pen().create_synthetic_pointer_device(PT_PEN, 1, POINTER_FEEDBACK_DEFAULT);
    if (dev) std::printf("Initalised Pen Input\n");
}

// Sets eraser flag, position, pressure and pointer flags anew, since the record may still hold
// those of an earlier contact. The result goes back for pentap to report.
bool Pen::inject_down(PenPoint coordinates, uint32_t pressure, bool erase) {
    auto& pen = pen_info();
    pen.penFlags = erase ? PEN_FLAG_ERASER : PEN_FLAG_NONE;
    pen.pointerInfo.ptPixelLocation = {coordinates.first, coordinates.second};
    pen.pressure = pressure;
    pen.penMask = PEN_MASK_PRESSURE;
    pen.pointerInfo.pointerFlags = POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
    return platform::pen().inject_synthetic_pointer_input(dev, &pointerTypeInfo, 1);
}

void Pen::pentap(PenPoint coordinates, uint32_t pressure, bool erase) {
    if (!inject_down(coordinates, pressure, erase))
        std::printf("Failed with Error: %s\n", platform::pen().last_error_message().c_str());
    else
        std::printf("Pen Down Succeeded!\n");
    mousejiggle(coordinates);
}

void Pen::pendown(PenPoint coordinates, uint32_t pressure, bool erase) {
    inject_down(coordinates, pressure, erase);
    pen_info().pointerInfo.pointerFlags = POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
}

void Pen::update_pen_info(PenPoint coordinates, uint32_t pressure) {
    auto& pen = pen_info();
    pen.pointerInfo.pointerFlags = POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
    pen.pressure = pressure;
    pen.pointerInfo.ptPixelLocation = {coordinates.first, coordinates.second};
    platform::pen().inject_synthetic_pointer_input(dev, &pointerTypeInfo, 1);
}

void Pen::penup(PenPoint coordinates) {
    // Only the pointer flags change: position, pressure and eraser flag stay from the last frame,
    // and the coordinates serve the mouse cursor alone.
    pen_info().pointerInfo.pointerFlags = POINTER_FLAG_UP;
    platform::pen().inject_synthetic_pointer_input(dev, &pointerTypeInfo, 1);
    std::printf("released pen\n");
    mousejiggle(coordinates);
}

void Pen::mousejiggle(PenPoint coordinates) { platform::absolute_mouse_move(coordinates.first, coordinates.second); }

}  // namespace vexmoro
