/*
 * Turns frames of touch records into events of a virtual multi-touch device. Initialisation has to
 * succeed first: it creates the device and fixes the screen area and the contact limit. Each frame
 * is then checked as a whole, translated on a copy of the contact state and sent, and the copy
 * becomes the state only once the send has succeeded. The three overrides take mutex_; the private
 * helpers rely on it being held.
 */
#include "platform/uinput_touch.hpp"

#include <linux/input.h>

#include <bitset>

namespace vexmoro::platform {
namespace {

constexpr int32_t kPhases = POINTER_FLAG_DOWN | POINTER_FLAG_UPDATE | POINTER_FLAG_UP;
// A down or a move needs both bits; one alone is refused.
constexpr int32_t kTouching = POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
constexpr int32_t kTrackingIds = 0x10000;

std::string contact_text(uint32_t id) { return "Contact " + std::to_string(id); }

}  // namespace

UinputTouchInjection::UinputTouchInjection(std::shared_ptr<KernelCalls> kernel, std::shared_ptr<Screens> screens)
    : kernel_(std::move(kernel)), screens_(std::move(screens)) {}

// Axis maxima are inclusive, hence the - 1 on sizes and counts. Only the position axes carry a
// resolution.
DeviceDescription UinputTouchInjection::description(const ScreenArea& area) {
    DeviceDescription d;
    d.name = "Vexmoro touch screen";
    d.bustype = BUS_VIRTUAL;
    d.version = 1;
    d.properties = {INPUT_PROP_DIRECT};
    d.keys = {BTN_TOUCH};
    const int32_t r = SCREEN_UNITS_PER_MM;
    d.axes = {
        {ABS_X, 0, area.width - 1, 0, 0, r, {}},
        {ABS_Y, 0, area.height - 1, 0, 0, r, {}},
        {ABS_MT_SLOT, 0, SLOTS - 1, 0, 0, 0, {}},
        {ABS_MT_TRACKING_ID, 0, kTrackingIds - 1, 0, 0, 0, {}},
        {ABS_MT_POSITION_X, 0, area.width - 1, 0, 0, r, {}},
        {ABS_MT_POSITION_Y, 0, area.height - 1, 0, 0, r, {}},
    };
    return d;
}

bool UinputTouchInjection::fail(std::string message) {
    last_error_ = std::move(message);
    return false;
}

// A later call keeps the device and its screen area and changes only the contact limit. After a
// failed creation device_ is still null, so the next call tries again.
bool UinputTouchInjection::initialize_touch_injection(uint32_t max_count, uint32_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (max_count == 0 || max_count > SLOTS)
        return fail("The touch screen takes 1 to " + std::to_string(SLOTS) + " contacts.");
    if (!device_) {
        area_ = ScreenArea::of(*screens_);
        std::string error;
        device_ = UinputDevice::create(kernel_, description(area_), &error);
        if (!device_) return fail(error);
    }
    max_count_ = max_count;
    return true;
}

// Judges each record against the state before the frame. That works because a contact may appear
// only once per frame, so no record depends on an earlier one.
bool UinputTouchInjection::check_frame(uint32_t count, const POINTER_TOUCH_INFO* contacts) {
    if (!device_ || device_->destroyed()) return fail("Touch injection is not initialised.");
    if (count == 0 || !contacts || count > max_count_)
        return fail("A touch frame carries 1 to " + std::to_string(max_count_) + " contacts.");
    std::bitset<SLOTS> seen;
    for (uint32_t i = 0; i < count; ++i) {
        const POINTER_INFO& p = contacts[i].pointerInfo;
        if (p.pointerType != PT_TOUCH) return fail("Record " + std::to_string(i) + " is not a touch contact.");
        // max_count_ is at most SLOTS, so an id that passes is a valid index into the bitset and
        // the contact arrays.
        if (p.pointerId >= max_count_) return fail(contact_text(p.pointerId) + " is out of range.");
        if (seen.test(p.pointerId)) return fail(contact_text(p.pointerId) + " appears twice in one frame.");
        seen.set(p.pointerId);
        // Two phases at once, such as down with up, equal none of the single values compared below
        // and end in the last refusal.
        const int32_t phase = p.pointerFlags & kPhases;
        const bool touching = (p.pointerFlags & kTouching) == kTouching;
        const bool down = contacts_.down[p.pointerId];
        if (phase == POINTER_FLAG_DOWN && touching) {
            if (down) return fail(contact_text(p.pointerId) + " is already down.");
        } else if (phase == POINTER_FLAG_UPDATE && touching) {
            if (!down) return fail(contact_text(p.pointerId) + " is not down, so it cannot move.");
        } else if (phase != POINTER_FLAG_UP || (p.pointerFlags & POINTER_FLAG_INCONTACT)) {
            return fail(contact_text(p.pointerId) + " has flags that name no touch phase.");
        }
    }
    return true;
}

// Needs a frame that check_frame has accepted: slots are used as indexes here without a further
// test.
std::vector<InputEvent> UinputTouchInjection::frame_events(uint32_t count, const POINTER_TOUCH_INFO* records,
                                                           Contacts& c) const {
    std::vector<InputEvent> events;
    for (uint32_t i = 0; i < count; ++i) {
        const POINTER_INFO& p = records[i].pointerInfo;
        const uint32_t slot = p.pointerId;
        const int32_t phase = p.pointerFlags & kPhases;
        // Skipped before its slot is selected, so this record adds no event of its own.
        if (phase == POINTER_FLAG_UP && !c.down[slot]) continue;
        events.push_back({EV_ABS, ABS_MT_SLOT, static_cast<int32_t>(slot)});
        if (phase == POINTER_FLAG_UP) {
            // Tracking id -1 ends the contact in the selected slot.
            events.push_back({EV_ABS, ABS_MT_TRACKING_ID, -1});
            c.down[slot] = false;
            continue;
        }
        if (phase == POINTER_FLAG_DOWN) {
            // Each down gets a fresh id, so a reader can tell a new contact from the last one in
            // that slot; after 65535 comes 0.
            events.push_back({EV_ABS, ABS_MT_TRACKING_ID, c.next_tracking_id});
            c.next_tracking_id = (c.next_tracking_id + 1) % kTrackingIds;
            c.down[slot] = true;
        }
        // Kept beyond this frame, because the single-touch position below may come from a contact
        // that the frame doesn't mention.
        c.where[slot] = {area_.device_x(p.ptPixelLocation.x), area_.device_y(p.ptPixelLocation.y)};
        events.push_back({EV_ABS, ABS_MT_POSITION_X, c.where[slot].first});
        events.push_back({EV_ABS, ABS_MT_POSITION_Y, c.where[slot].second});
    }
    // Single-touch readers follow the first contact that is down.
    bool any = false;
    // First means the lowest slot, not the earliest touch. With slots 0 and 2 down, lifting 0
    // moves the single-touch position to slot 2 while BTN_TOUCH stays 1.
    for (uint32_t s = 0; s < SLOTS && !any; ++s) {
        if (!c.down[s]) continue;
        any = true;
        events.push_back({EV_ABS, ABS_X, c.where[s].first});
        events.push_back({EV_ABS, ABS_Y, c.where[s].second});
    }
    events.push_back({EV_KEY, BTN_TOUCH, any ? 1 : 0});
    return events;
}

bool UinputTouchInjection::inject_touch_input(uint32_t count, const POINTER_TOUCH_INFO* records) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!check_frame(count, records)) return false;
    // Working on a copy leaves contacts_ untouched if the send fails, so the caller can repeat the
    // same frame.
    Contacts after = contacts_;
    std::vector<InputEvent> events = frame_events(count, records, after);
    std::string error;
    if (!device_->send(events, &error)) return fail(error);
    contacts_ = after;
    return true;
}

std::string UinputTouchInjection::last_error_message() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_error_;
}

}  // namespace vexmoro::platform
