/*
 * Plays Windows-style pen records on virtual pen devices sized to the screen area. Each injection
 * is checked against the pen's recorded state (in range, in contact, which end), turned into a
 * frame of events and written, and the state moves on once the write succeeds. A stroke therefore
 * runs down, updates in contact, up, with hovering allowed before and after. A refusal leaves its
 * text in last_error_, which all pens and threads share under the one mutex.
 */
#include "platform/uinput_pen.hpp"

#include <linux/input.h>

#include <algorithm>

namespace vexmoro::platform {
namespace {

constexpr int32_t kPhases = POINTER_FLAG_DOWN | POINTER_FLAG_UPDATE | POINTER_FLAG_UP;
constexpr int32_t kTilt = 90;               // degrees either way
// Tilt resolution is given in units per radian: 180 / 3.1416 is about 57.3, cut to a whole number.
constexpr int32_t kTiltUnitsPerRadian = 57;  // one unit per degree

// A tilt the record does not mark as present counts as 0; others are limited, so 120 becomes 90.
int32_t tilt(uint32_t mask, uint32_t bit, int32_t value) {
    return (mask & bit) ? std::clamp(value, -kTilt, kTilt) : 0;
}

}  // namespace

UinputPenInjection::UinputPenInjection(std::shared_ptr<KernelCalls> kernel, std::shared_ptr<Screens> screens)
    : kernel_(std::move(kernel)), screens_(std::move(screens)) {}

DeviceDescription UinputPenInjection::description(const ScreenArea& area) {
    DeviceDescription d;
    d.name = "Vexmoro pen";
    d.bustype = BUS_VIRTUAL;
    d.version = 1;
    d.properties = {INPUT_PROP_DIRECT};
    d.keys = {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOUCH, BTN_STYLUS};
    const int32_t r = SCREEN_UNITS_PER_MM;
    // A width of 1920 gives x values 0 to 1919. Positions have no rest value, so the pen leaves
    // from where it is, while pressure and tilt return to 0.
    d.axes = {
        {ABS_X, 0, area.width - 1, 0, 0, r, {}},
        {ABS_Y, 0, area.height - 1, 0, 0, r, {}},
        {ABS_PRESSURE, 0, MAX_PRESSURE, 0, 0, 0, 0},
        {ABS_TILT_X, -kTilt, kTilt, 0, 0, kTiltUnitsPerRadian, 0},
        {ABS_TILT_Y, -kTilt, kTilt, 0, 0, kTiltUnitsPerRadian, 0},
    };
    return d;
}

bool UinputPenInjection::fail(std::string message) {
    last_error_ = std::move(message);
    return false;
}

PointerDeviceHandle UinputPenInjection::create_synthetic_pointer_device(uint32_t pointer_type, uint32_t max_count,
                                                                        uint32_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pointer_type != PT_PEN) {
        fail("Only pen devices can be made here.");
        return 0;
    }
    if (max_count != 1) {
        fail("A pen device takes one pointer.");
        return 0;
    }
    Pen pen;
    // Taken once: the device's axis ranges are fixed at creation, so later positions must be
    // converted with this same area.
    pen.area = ScreenArea::of(*screens_);
    std::string error;
    pen.device = UinputDevice::create(kernel_, description(pen.area), &error);
    if (!pen.device) {
        fail(error);
        return 0;
    }
    PointerDeviceHandle handle = next_handle_++;
    pens_.emplace(handle, std::move(pen));
    return handle;
}

// Judges the step from the pen's recorded state to the record and fills t; the pen itself is not
// changed. Exactly one phase flag must be set: down and up together match no branch and are
// refused.
bool UinputPenInjection::target_of(const Pen& pen, const POINTER_PEN_INFO& record, Target& t) {
    const int32_t flags = record.pointerInfo.pointerFlags;
    const int32_t phase = flags & kPhases;
    const bool in_range = flags & POINTER_FLAG_INRANGE;
    const bool in_contact = flags & POINTER_FLAG_INCONTACT;
    if (in_contact && !in_range) return fail("A pen in contact must be in range.");
    t.in_range = in_range;
    t.in_contact = in_contact;
    t.tool = (record.penFlags & (PEN_FLAG_ERASER | PEN_FLAG_INVERTED)) ? BTN_TOOL_RUBBER : BTN_TOOL_PEN;
    if (phase == POINTER_FLAG_DOWN) {
        if (!in_contact) return fail("A pen goes down in contact.");
        if (pen.in_contact) return fail("The pen is already down.");
    } else if (phase == POINTER_FLAG_UPDATE) {
        if (in_contact && !pen.in_contact) return fail("The pen is not down, so it cannot move in contact.");
        if (!in_contact && pen.in_contact) return fail("A pen in contact is lifted with an up.");
    } else if (phase == POINTER_FLAG_UP) {
        // An up still in range leaves the pen hovering; without range it is gone. Whether the pen
        // was down is not checked, so a hovering pen may leave this way.
        if (in_contact) return fail("A lifted pen is not in contact.");
    } else {
        return fail("The pen record's flags name no pen phase.");
    }
    if (pen.in_contact && t.in_contact && t.tool != pen.tool) return fail("The pen cannot turn over while down.");
    return true;
}

std::vector<InputEvent> UinputPenInjection::events_for(const Pen& pen, const POINTER_PEN_INFO& r,
                                                       const Target& t) const {
    // Both ends are released without asking which was in use; send drops the release of the one
    // not pressed.
    if (!t.in_range) {
        // Lifted and gone: the pen leaves where it last was.
        return {{EV_KEY, BTN_TOUCH, 0},          {EV_ABS, ABS_PRESSURE, 0},    {EV_KEY, BTN_STYLUS, 0},
                {EV_KEY, BTN_TOOL_PEN, 0},       {EV_KEY, BTN_TOOL_RUBBER, 0}};
    }
    int32_t pressure = 0;
    // Hovering gives 0. The limit is applied before the cast, so a huge unsigned pressure becomes
    // MAX_PRESSURE and not a negative number.
    if (t.in_contact)
        pressure = (r.penMask & PEN_MASK_PRESSURE) ? static_cast<int32_t>(std::min<uint32_t>(r.pressure, MAX_PRESSURE))
                                                   : DEFAULT_PRESSURE;
    const POINT& at = r.pointerInfo.ptPixelLocation;
    return {{EV_ABS, ABS_X, pen.area.device_x(at.x)},
            {EV_ABS, ABS_Y, pen.area.device_y(at.y)},
            {EV_ABS, ABS_PRESSURE, pressure},
            {EV_ABS, ABS_TILT_X, tilt(r.penMask, PEN_MASK_TILT_X, r.tiltX)},
            {EV_ABS, ABS_TILT_Y, tilt(r.penMask, PEN_MASK_TILT_Y, r.tiltY)},
            {EV_KEY, t.tool, 1},
            {EV_KEY, BTN_TOUCH, t.in_contact ? 1 : 0},
            {EV_KEY, BTN_STYLUS, (r.penFlags & PEN_FLAG_BARREL) ? 1 : 0}};
}

bool UinputPenInjection::inject_synthetic_pointer_input(PointerDeviceHandle handle, const POINTER_TYPE_INFO* info,
                                                        uint32_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pens_.find(handle);
    // The device pointer is not null here, because a pen is stored only after its device was made.
    if (it == pens_.end() || it->second.device->destroyed()) return fail("The handle is invalid.");
    if (count != 1 || !info) return fail("A pen takes one pointer record per injection.");
    const POINTER_PEN_INFO& record = info->DUMMYUNIONNAME.penInfo;
    if (info->type != PT_PEN || record.pointerInfo.pointerType != PT_PEN) return fail("The record is not a pen record.");
    Pen& pen = it->second;
    Target target;
    if (!target_of(pen, record, target)) return false;
    std::string error;
    if (pen.in_range && target.in_range && target.tool != pen.tool) {
        // Turning the pen over: the old end leaves before the other comes.
        const InputEvent leave[] = {{EV_KEY, BTN_STYLUS, 0}, {EV_KEY, pen.tool, 0}};
        // Sent as a frame of its own; in a single one, readers would get both tool changes in the
        // same report.
        if (!pen.device->send(leave, &error)) return fail(error);
        // Recorded at once: if the next send fails, the old end has already left on the device.
        pen.in_range = false;
    }
    if (!pen.device->send(events_for(pen, record, target), &error)) return fail(error);
    pen.in_range = target.in_range;
    pen.in_contact = target.in_contact;
    pen.tool = target.tool;
    return true;
}

std::string UinputPenInjection::last_error_message() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later success does not clear the text, so it is meaningful only right after a failure.
    return last_error_;
}

UinputDevice* UinputPenInjection::device(PointerDeviceHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pens_.find(handle);
    return it == pens_.end() ? nullptr : it->second.device.get();
}

}  // namespace vexmoro::platform
