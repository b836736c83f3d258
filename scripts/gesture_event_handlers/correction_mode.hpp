#pragma once
// Correction mode: while it is on, every dictated phrase is rewritten with the correction table
// "correction_mode.json" of the data folder before it is typed. "multiple_words" maps a pattern to
// a replacement template, applied over the whole phrase in file order; "single_words" then maps
// whole space-separated words to their replacements. The on/off state is shared by every instance.
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "common/value.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"
#include "gesture_event_handlers/pattern_substitution.hpp"

namespace vexmoro {

class View;

class CorrectionMode {
public:
    // Correction is on (start/stop_correction_mode).
    static std::atomic<bool> _correction_mode_running;
    // Voice transcription is on (written by the transcriber).
    static std::atomic<bool> _transcription_on;

    // The component's load-time step: computes the table's path and checks that it exists
    // (FileNotFoundError "[Speech Module] <path> not found" otherwise).
    static void set_up_component();
    // Absolute path of the correction table, symbolic links resolved.
    static std::string CORRECTION_MODE_DATA_PATH();
    // Nothing when a file or folder exists at `path`; the error above otherwise.
    static void check_path(const std::string& path);

    // Reads the table (as UTF-8). A pattern that is not valid is named on the console and left
    // out. Fails when the file cannot be read, is not JSON, or lacks either member.
    explicit CorrectionMode(View* view = nullptr);

    // Switches correction on when transcription is on; otherwise says that transcription is needed.
    void start_correction_mode();
    void stop_correction_mode();
    bool get_is_correction_running() const;
    std::string transform_current_phrase(const std::string& phrase) const;

    const std::vector<std::pair<CompiledPattern, Value>>& multiple_words_replace() const { return multiple_words_replace_; }

private:
    void show(bool correction_mode, bool transcriber_required);

    View* _view;
    Value single_words_replace;
    std::vector<std::pair<CompiledPattern, Value>> multiple_words_replace_;  // pattern, template
};

// Function name -> action, for the handler name "CorrectionMode".
ActionTable correction_mode_actions(const std::shared_ptr<CorrectionMode>& correction_mode);

}  // namespace vexmoro
