/*
 * Stands in for the platform services by writing down what is asked of them and answering from
 * configured values. The services share one RecordingBackend: a call takes its mutex, stores its
 * arguments in a typed list, adds a line to the common journal and returns the configured answer.
 * Some calls also change simulated state, so a cursor move or clipboard write is seen by later
 * reads. Plain reads such as get_cursor_pos leave no journal line. Code that touches the backend's
 * fields directly while another thread uses the services must hold the mutex itself.
 */
#include "platform/recording_backend.hpp"

#include <cstdio>

#include "common/errors.hpp"

namespace vexmoro::platform {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// The next queued answer, or the standing one when none is queued.
bool next_result(std::deque<bool>& queued, bool standing) {
    // With false and true queued and a standing answer of true, three calls give false, true,
    // true; the standing answer is never used up.
    if (queued.empty()) return standing;
    bool r = queued.front();
    queued.pop_front();
    return r;
}

}  // namespace

// Takes no lock itself; the services call it with the mutex held, which keeps the journal in the
// same order as the typed lists.
void RecordingBackend::note(const std::string& line) {
    if (keep_journal) journal.push_back(line);
}

// Simulated state stays as well as the configured answers: the cursor, key states, clipboard text,
// a pending notice answer and results still queued for touch and pen all survive. Paired lists
// such as runs and run_dirs must be cleared together, since their entries match by index.
void RecordingBackend::clear() {
    Lock lock(mutex);
    journal.clear();
    inputs.clear();
    cursor_sets.clear();
    touch_initialisations.clear();
    touch_frames.clear();
    pen_devices.clear();
    pen_frames.clear();
    pen_frame_devices.clear();
    message_boxes.clear();
    notices.clear();
    opened.clear();
    runs.clear();
    run_dirs.clear();
    starts.clear();
    start_dirs.clear();
    beeps.clear();
    gamepad_reports.clear();
    sleeps.clear();
}

// Works out a metric from the configured monitors on each call, so changing the list takes effect
// at once. Like note, it relies on the caller for the lock.
int RecordingBackend::metric(int index) {
    // An override wins over everything below, and also gives a value to an index the switch does
    // not know.
    if (auto it = metric_overrides.find(index); it != metric_overrides.end()) return it->second;
    // The first monitor stands in when none is flagged as primary; if several are flagged, the
    // last one wins.
    const MonitorInfo* primary = monitors.empty() ? nullptr : &monitors.front();
    for (const auto& m : monitors)
        if (m.primary) primary = &m;
    Rect bounds{};
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Rect& r = monitors[i].monitor;
        // Bounds start from the first monitor rather than from the zero rectangle, which would
        // wrongly pull the origin into a desktop lying wholly away from it. Monitors spanning 0 to
        // 1920 and -1280 to 0 give left = -1280 and a width of 1920 + 1280 = 3200.
        if (i == 0) {
            bounds = r;
        } else {
            bounds.left = std::min(bounds.left, r.left);
            bounds.top = std::min(bounds.top, r.top);
            bounds.right = std::max(bounds.right, r.right);
            bounds.bottom = std::max(bounds.bottom, r.bottom);
        }
    }
    switch (index) {
        case SM_CXSCREEN: return primary ? primary->monitor.width() : 0;
        case SM_CYSCREEN: return primary ? primary->monitor.height() : 0;
        case SM_XVIRTUALSCREEN: return bounds.left;
        case SM_YVIRTUALSCREEN: return bounds.top;
        case SM_CXVIRTUALSCREEN: return bounds.width();
        case SM_CYVIRTUALSCREEN: return bounds.height();
        // An unknown index gives 0, as the Screens interface promises.
        default: return 0;
    }
}

// snprintf cuts the line to fit the buffer. mouseData is unsigned in the record and is printed as
// signed, so a wheel step down reads as -120 instead of 4294967176. A record of any type but
// INPUT_MOUSE is read as a key.
std::string describe(const InputRecord& r) {
    char buf[96];
    if (r.type == INPUT_MOUSE)
        std::snprintf(buf, sizeof buf, "mouse dx=%d dy=%d data=%d flags=0x%x", r.mi.dx, r.mi.dy,
                      static_cast<int32_t>(r.mi.mouseData), r.mi.dwFlags);
    else
        std::snprintf(buf, sizeof buf, "key vk=0x%x scan=0x%x flags=0x%x", r.ki.wVk, r.ki.wScan, r.ki.dwFlags);
    return buf;
}

unsigned RecordingInput::send_input(std::span<const InputRecord> records) {
    Lock lock(backend_->mutex);
    // Thrown before the loop, so a failing call records nothing and leaves the cursor where it
    // was.
    if (!backend_->input_failure.empty()) throw RuntimeError(backend_->input_failure);
    for (const auto& r : records) {
        if (backend_->keep_records) backend_->inputs.push_back(r);
        // note tests keep_journal as well; testing it here saves formatting a line that would be
        // dropped.
        if (backend_->keep_journal) backend_->note("send_input " + describe(r));
        // Absolute moves place the recorded cursor, so later reads see them.
        if (r.type == INPUT_MOUSE && (r.mi.dwFlags & MOUSEEVENTF_MOVE)) {
            if (r.mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
                // Absolute coordinates divide the primary screen into 65536 steps per axis,
                // whatever its size in pixels. On a 1920-pixel width, dx = 32768 gives 32768 *
                // 1920 / 65536 = 960, and dx = 65535 gives 1919, the last column. The product is
                // formed in 64 bits before the shift.
                int w = backend_->metric(SM_CXSCREEN), h = backend_->metric(SM_CYSCREEN);
                backend_->cursor = {static_cast<int>((static_cast<int64_t>(r.mi.dx) * w) >> 16),
                              static_cast<int>((static_cast<int64_t>(r.mi.dy) * h) >> 16)};
            } else {
                // Relative moves are added as plain pixels, with no acceleration and no clamping
                // to the monitors, so the cursor can leave the screen.
                backend_->cursor.x += r.mi.dx;
                backend_->cursor.y += r.mi.dy;
            }
        }
    }
    // Reports the whole batch as accepted; a failure is simulated only through input_failure.
    return static_cast<unsigned>(records.size());
}

bool RecordingInput::set_cursor_pos(int x, int y) {
    Lock lock(backend_->mutex);
    // keep_records governs the list alone. The cursor below moves either way, so a later
    // get_cursor_pos stays right in a long run.
    if (backend_->keep_records) backend_->cursor_sets.push_back({x, y});
    backend_->cursor = {x, y};
    if (backend_->keep_journal) backend_->note("set_cursor_pos " + std::to_string(x) + " " + std::to_string(y));
    return true;
}

std::optional<Point> RecordingInput::get_cursor_pos() {
    Lock lock(backend_->mutex);
    // Turning cursor_readable off simulates a cursor that cannot be read; the stored position is
    // kept and goes on changing.
    if (!backend_->cursor_readable) return std::nullopt;
    return backend_->cursor;
}

int16_t RecordingInput::get_key_state(int vk) {
    Lock lock(backend_->mutex);
    auto it = backend_->key_states.find(vk);
    // A key without an entry reads as 0, neither down nor toggled. send_input does not update
    // key_states, so a test sets the states it needs.
    return it == backend_->key_states.end() ? 0 : it->second;
}

std::vector<MonitorInfo> RecordingScreens::enum_display_monitors() {
    Lock lock(backend_->mutex);
    backend_->note("enum_display_monitors");
    // Returns a copy, so the caller's list stays valid after the lock is released.
    return backend_->monitors;
}

int RecordingScreens::get_system_metrics(int index) {
    Lock lock(backend_->mutex);
    return backend_->metric(index);
}

bool RecordingTouchInjection::initialize_touch_injection(uint32_t max_count, uint32_t feedback_mode) {
    Lock lock(backend_->mutex);
    backend_->touch_initialisations.emplace_back(max_count, feedback_mode);
    backend_->note("initialize_touch_injection " + std::to_string(max_count) + " " + std::to_string(feedback_mode));
    return backend_->touch_initialise_result;
}

bool RecordingTouchInjection::inject_touch_input(uint32_t count, const POINTER_TOUCH_INFO* contacts) {
    Lock lock(backend_->mutex);
    // Copies the contacts, since the caller's array need not outlive the call. A count of 0 still
    // adds an empty frame.
    backend_->touch_frames.emplace_back(contacts, contacts + count);
    std::string line = "inject_touch_input";
    for (uint32_t i = 0; i < count; ++i) {
        // One bracket per contact holds id, flags and position: id 1 with flags 2 at 10,20 becomes
        // " [1 2 10,20]".
        const auto& p = contacts[i].pointerInfo;
        line += " [" + std::to_string(p.pointerId) + " " + std::to_string(p.pointerFlags) + " " +
                std::to_string(p.ptPixelLocation.x) + "," + std::to_string(p.ptPixelLocation.y) + "]";
    }
    backend_->note(line);
    // One answer is taken per call, however many contacts the frame holds.
    return next_result(backend_->touch_results, backend_->touch_default_result);
}

std::string RecordingTouchInjection::last_error_message() {
    Lock lock(backend_->mutex);
    return backend_->last_error;
}

PointerDeviceHandle RecordingPenInjection::create_synthetic_pointer_device(uint32_t pointer_type,
                                                                           uint32_t max_count,
                                                                           uint32_t feedback_mode) {
    Lock lock(backend_->mutex);
    backend_->pen_devices.push_back({pointer_type, max_count, feedback_mode});
    backend_->note("create_synthetic_pointer_device " + std::to_string(pointer_type) + " " + std::to_string(max_count) +
             " " + std::to_string(feedback_mode));
    // The same configured handle comes back on each call, so creating two devices does not give
    // two distinct handles.
    return backend_->pen_device_result;
}

bool RecordingPenInjection::inject_synthetic_pointer_input(PointerDeviceHandle device, const POINTER_TYPE_INFO* info,
                                                           uint32_t count) {
    Lock lock(backend_->mutex);
    // Unlike touch frames, pen records go into one flat list, and the limits between calls are not
    // kept. pen_frame_devices grows in step, so entry i names the device that pen_frames[i] was
    // sent to.
    for (uint32_t i = 0; i < count; ++i) {
        backend_->pen_frames.push_back(info[i]);
        backend_->pen_frame_devices.push_back(device);
        // The union is read as pen data without a look at the record's type, so callers must pass
        // pen records.
        const auto& pen = info[i].DUMMYUNIONNAME.penInfo;
        backend_->note("inject_pen " + std::to_string(pen.pointerInfo.pointerFlags) + " " +
                 std::to_string(pen.pointerInfo.ptPixelLocation.x) + "," +
                 std::to_string(pen.pointerInfo.ptPixelLocation.y) + " p=" + std::to_string(pen.pressure) +
                 " f=" + std::to_string(pen.penFlags));
    }
    // Taken once per call, outside the loop: three records in one call use up one queued answer,
    // and so does a call with none.
    return next_result(backend_->pen_results, backend_->pen_default_result);
}

std::string RecordingPenInjection::last_error_message() {
    Lock lock(backend_->mutex);
    return backend_->last_error;
}

int RecordingMessageBoxes::message_box(const std::string& text, const std::string& caption, uint32_t flags) {
    Lock lock(backend_->mutex);
    // The closing bar leaves the time-out field empty, which tells this entry from a timed one:
    // "Title|Hello|0|" against "Title|Hello|0|5000".
    backend_->message_boxes.push_back(caption + "|" + text + "|" + std::to_string(flags) + "|");
    backend_->note("message_box " + caption);
    return backend_->message_box_result;
}

void RecordingNotices::show(const Notice& notice, NoticeAnswer answered) {
    Lock lock(backend_->mutex);
    std::string buttons;
    // The comma goes in front of each label but the first, so Yes and No become "Yes,No".
    for (const auto& b : notice.buttons) buttons += (buttons.empty() ? "" : ",") + b;
    backend_->notices.push_back(notice.caption + "|" + notice.text + "|" + buttons);
    // Replaces the answer of a notice still showing; the earlier one is dropped without being
    // called.
    backend_->notice_answer = std::move(answered);
    backend_->note("notice " + notice.caption);
}

void RecordingNotices::close() {
    Lock lock(backend_->mutex);
    // Emptying the answer marks that no notice is showing. It is not called, so closing does not
    // count as pressing a button.
    backend_->notice_answer = nullptr;
    backend_->note("notice closed");
}

int RecordingMessageBoxes::timed_message_box(const std::string& text, const std::string& caption, uint32_t flags,
                                             uint32_t timeout_ms) {
    Lock lock(backend_->mutex);
    backend_->message_boxes.push_back(caption + "|" + text + "|" + std::to_string(flags) + "|" +
                                std::to_string(timeout_ms));
    backend_->note("timed_message_box " + caption);
    // Returns at once with the same configured result as an untimed box; a test that wants a
    // time-out sets message_box_result to IDTIMEOUT.
    return backend_->message_box_result;
}

void RecordingShell::open(const std::string& target) {
    Lock lock(backend_->mutex);
    backend_->opened.push_back(target);
    backend_->note("open " + target);
}

int RecordingShell::run(const std::vector<std::string>& argv, const std::string& working_dir) {
    Lock lock(backend_->mutex);
    backend_->runs.push_back(argv);
    backend_->run_dirs.push_back(working_dir);
    // front() on an empty vector is undefined, hence the test. The journal names just the program;
    // runs holds the full argument vector.
    backend_->note("run " + (argv.empty() ? std::string() : argv.front()));
    return backend_->run_result;
}

void RecordingShell::start(const std::vector<std::string>& argv, const std::string& working_dir) {
    Lock lock(backend_->mutex);
    backend_->starts.push_back(argv);
    backend_->start_dirs.push_back(working_dir);
    backend_->note("start " + (argv.empty() ? std::string() : argv.front()));
}

bool RecordingClipboard::open() {
    Lock lock(backend_->mutex);
    backend_->note("clipboard open");
    // A refused open also leaves the clipboard marked closed, so the empty and set_text calls
    // after it fail too.
    backend_->clipboard_is_open = backend_->clipboard_open_result;
    return backend_->clipboard_open_result;
}

bool RecordingClipboard::empty() {
    Lock lock(backend_->mutex);
    // Noted before the check, so the journal also shows attempts made while the clipboard was
    // closed. set_text does the same.
    backend_->note("clipboard empty");
    if (!backend_->clipboard_is_open) return false;
    backend_->clipboard_text.clear();
    return true;
}

bool RecordingClipboard::set_text(const std::string& utf8) {
    Lock lock(backend_->mutex);
    backend_->note("clipboard set " + utf8);
    if (!backend_->clipboard_is_open) return false;
    backend_->clipboard_text = utf8;
    return true;
}

void RecordingClipboard::close() {
    Lock lock(backend_->mutex);
    backend_->note("clipboard close");
    backend_->clipboard_is_open = false;
}

// Needs no open first, so a test can look at the text at any time.
std::string RecordingClipboard::get_text() {
    Lock lock(backend_->mutex);
    return backend_->clipboard_text;
}

std::string RecordingClipboard::last_error_message() {
    Lock lock(backend_->mutex);
    return backend_->last_error;
}

bool RecordingBeeper::beep(uint32_t frequency_hz, uint32_t duration_ms) {
    Lock lock(backend_->mutex);
    backend_->beeps.emplace_back(frequency_hz, duration_ms);
    backend_->note("beep " + std::to_string(frequency_hz) + " " + std::to_string(duration_ms));
    return true;
}

VigemError RecordingGameControllerBus::connect() {
    Lock lock(backend_->mutex);
    backend_->note("vigem connect");
    return backend_->gamepad_connect_result;
}

GamepadTarget RecordingGameControllerBus::target_x360_alloc() {
    Lock lock(backend_->mutex);
    backend_->note("vigem target_x360_alloc");
    // Handles count up from 1 and are unique within this bus object. The counter lives here and
    // not in the backend, so clear() does not restart it.
    return next_++;
}

// The target is not checked against the handles given out; adding, updating and removing succeed
// for any value. Only connect has a configurable result.
VigemError RecordingGameControllerBus::target_add(GamepadTarget) {
    Lock lock(backend_->mutex);
    backend_->note("vigem target_add");
    return VigemError::VIGEM_ERROR_NONE;
}

bool RecordingGameControllerBus::target_is_attached(GamepadTarget) { return true; }

VigemError RecordingGameControllerBus::target_x360_update(GamepadTarget, const XusbReport& report) {
    Lock lock(backend_->mutex);
    backend_->gamepad_reports.push_back(report);
    backend_->note("vigem target_x360_update");
    return VigemError::VIGEM_ERROR_NONE;
}

VigemError RecordingGameControllerBus::target_remove(GamepadTarget) {
    Lock lock(backend_->mutex);
    backend_->note("vigem target_remove");
    return VigemError::VIGEM_ERROR_NONE;
}

void RecordingGameControllerBus::target_free(GamepadTarget) {
    Lock lock(backend_->mutex);
    backend_->note("vigem target_free");
}

void RecordingGameControllerBus::disconnect() {
    Lock lock(backend_->mutex);
    backend_->note("vigem disconnect");
}

// Does not wait: the time asked for is stored and the call returns, so timed code runs through at
// full speed.
void RecordingSleeper::sleep(double seconds) {
    Lock lock(backend_->mutex);
    backend_->sleeps.push_back(seconds);
    char buf[48];
    // %g keeps six significant digits, so 0.1 reads "sleep 0.1"; the sleeps list holds the exact
    // value.
    std::snprintf(buf, sizeof buf, "sleep %g", seconds);
    backend_->note(buf);
}

// Each service holds a share of the same backend, which puts their calls into one journal in the
// order they happened and keeps the backend alive as long as any service is.
Services make_recording_services(const std::shared_ptr<RecordingBackend>& backend) {
    Services s;
    s.input = std::make_shared<RecordingInput>(backend);
    s.screens = std::make_shared<RecordingScreens>(backend);
    s.touch = std::make_shared<RecordingTouchInjection>(backend);
    s.pen = std::make_shared<RecordingPenInjection>(backend);
    s.message_boxes = std::make_shared<RecordingMessageBoxes>(backend);
    s.notices = std::make_shared<RecordingNotices>(backend);
    s.shell = std::make_shared<RecordingShell>(backend);
    s.clipboard = std::make_shared<RecordingClipboard>(backend);
    s.beeper = std::make_shared<RecordingBeeper>(backend);
    s.game_controller = std::make_shared<RecordingGameControllerBus>(backend);
    s.sleeper = std::make_shared<RecordingSleeper>(backend);
    return s;
}

}  // namespace vexmoro::platform
