#pragma once
// Back ends that record every call with its arguments and answer with configurable results.
// Tests install them through make_recording_services(); the program uses them when no display
// is there, so that input is dropped rather than failing.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/service_base.hpp"

namespace vexmoro::platform {

// State shared by the recording services: what was called, in order, and the answers to give.
struct RecordingBackend {
    std::recursive_mutex mutex;
    // Every call in order, one short line each ("send_input mouse 0 0 0 0x2", "sleep 0.1", ...).
    std::vector<std::string> journal;
    bool keep_journal = true;
    // Off: inputs and cursor placements change the state (cursor) but are not kept, so a long
    // headless run does not grow.
    bool keep_records = true;

    // Synthetic input.
    std::vector<InputRecord> inputs;
    std::vector<Point> cursor_sets;
    Point cursor{0, 0};
    bool cursor_readable = true;
    std::map<int, int16_t> key_states;  // by virtual key
    // Not empty: every send_input fails with this text, as a display that went away makes it.
    std::string input_failure;

    // Screens: defaults to one 1920x1080 monitor with a 40-pixel task bar.
    std::vector<MonitorInfo> monitors{MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, "primary"}};
    std::map<int, int> metric_overrides;

    // Touch.
    std::vector<std::pair<uint32_t, uint32_t>> touch_initialisations;
    bool touch_initialise_result = true;
    std::vector<std::vector<POINTER_TOUCH_INFO>> touch_frames;
    std::deque<bool> touch_results;  // consumed one per injection; then touch_default_result
    bool touch_default_result = true;

    // Pen.
    std::vector<std::vector<uint32_t>> pen_devices;  // (type, max count, feedback)
    PointerDeviceHandle pen_device_result = 1;
    std::vector<POINTER_TYPE_INFO> pen_frames;
    std::vector<PointerDeviceHandle> pen_frame_devices;
    std::deque<bool> pen_results;
    bool pen_default_result = true;

    std::string last_error = "The parameter is incorrect.";

    // Message boxes, shell, clipboard, beep, game controller, sleeps.
    std::vector<std::string> message_boxes;  // "caption|text|flags|timeout"
    int message_box_result = IDOK;
    std::vector<std::string> notices;  // "caption|text|button,button,..."
    NoticeAnswer notice_answer;        // the answer of the notice showing; empty when none shows
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> run_dirs;
    std::vector<std::vector<std::string>> starts;
    std::vector<std::string> start_dirs;
    int run_result = 0;
    std::string clipboard_text;
    bool clipboard_open_result = true;
    bool clipboard_is_open = false;
    std::vector<std::pair<uint32_t, uint32_t>> beeps;
    std::vector<XusbReport> gamepad_reports;
    VigemError gamepad_connect_result = VigemError::VIGEM_ERROR_NONE;
    std::vector<double> sleeps;

    void note(const std::string& line);
    // Clears the records (not the configured answers).
    void clear();
    int metric(int index);
};

template <class Interface>
using RecordingService = BackedService<Interface, RecordingBackend>;

class RecordingInput : public RecordingService<SyntheticInput> {
public:
    using BackedService::BackedService;
    unsigned send_input(std::span<const InputRecord> records) override;
    bool set_cursor_pos(int x, int y) override;
    std::optional<Point> get_cursor_pos() override;
    int16_t get_key_state(int vk) override;
};

class RecordingScreens : public RecordingService<Screens> {
public:
    using BackedService::BackedService;
    std::vector<MonitorInfo> enum_display_monitors() override;
    int get_system_metrics(int index) override;
};

class RecordingTouchInjection : public RecordingService<TouchInjection> {
public:
    using BackedService::BackedService;
    bool initialize_touch_injection(uint32_t max_count, uint32_t feedback_mode) override;
    bool inject_touch_input(uint32_t count, const POINTER_TOUCH_INFO* contacts) override;
    std::string last_error_message() override;
};

class RecordingPenInjection : public RecordingService<PenInjection> {
public:
    using BackedService::BackedService;
    PointerDeviceHandle create_synthetic_pointer_device(uint32_t pointer_type, uint32_t max_count,
                                                        uint32_t feedback_mode) override;
    bool inject_synthetic_pointer_input(PointerDeviceHandle device, const POINTER_TYPE_INFO* info,
                                        uint32_t count) override;
    std::string last_error_message() override;
};

class RecordingMessageBoxes : public RecordingService<MessageBoxes> {
public:
    using BackedService::BackedService;
    int message_box(const std::string& text, const std::string& caption, uint32_t flags) override;
    int timed_message_box(const std::string& text, const std::string& caption, uint32_t flags,
                          uint32_t timeout_ms) override;
};

// Keeps the answer of the notice showing in the back end, for a test to press a button with.
class RecordingNotices : public RecordingService<Notices> {
public:
    using BackedService::BackedService;
    void show(const Notice& notice, NoticeAnswer answered) override;
    void close() override;
};

class RecordingShell : public RecordingService<Shell> {
public:
    using BackedService::BackedService;
    void open(const std::string& target) override;
    int run(const std::vector<std::string>& argv, const std::string& working_dir) override;
    void start(const std::vector<std::string>& argv, const std::string& working_dir) override;
};

class RecordingClipboard : public RecordingService<Clipboard> {
public:
    using BackedService::BackedService;
    bool open() override;
    bool empty() override;
    bool set_text(const std::string& utf8) override;
    void close() override;
    std::string get_text() override;
    std::string last_error_message() override;
};

class RecordingBeeper : public RecordingService<Beeper> {
public:
    using BackedService::BackedService;
    bool beep(uint32_t frequency_hz, uint32_t duration_ms) override;
};

class RecordingGameControllerBus : public RecordingService<GameControllerBus> {
public:
    using BackedService::BackedService;
    bool available() override { return true; }
    VigemError connect() override;
    GamepadTarget target_x360_alloc() override;
    VigemError target_add(GamepadTarget target) override;
    bool target_is_attached(GamepadTarget target) override;
    VigemError target_x360_update(GamepadTarget target, const XusbReport& report) override;
    VigemError target_remove(GamepadTarget target) override;
    void target_free(GamepadTarget target) override;
    void disconnect() override;

private:
    GamepadTarget next_ = 1;
};

class RecordingSleeper : public RecordingService<Sleeper> {
public:
    using BackedService::BackedService;
    void sleep(double seconds) override;
};

// A complete set of recording services over one shared backend.
Services make_recording_services(const std::shared_ptr<RecordingBackend>& backend);

// A one-line description of an input record, as the journal writes it.
std::string describe(const InputRecord& record);

}  // namespace vexmoro::platform
