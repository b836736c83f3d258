#pragma once
// The one owner of the mode: keeps the current mode (a named set of events from
// mode_controller.json, read and stored through the mode file), publishes it and its traits in the
// run context whenever it changes, switches its events into the model, records mode-change
// requests and applies them between frames.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/value.hpp"
#include "core/model.hpp"
#include "core/run_context.hpp"
#include "event_mapper.hpp"
#include "gesture_event_handlers/handler_dispatcher.hpp"

namespace vexmoro {

class View;
class ModeFile;

// Reads "general/view/show_mode_name" and "general/joypad-enabled" once; later calls do nothing
// unless `again` (tests). The load step calls it; a controller made without the load step reads
// them on first use.
void load_mode_controller_settings(bool again = false);
bool show_mode_name_setting();
Value joypad_enabled_setting();

class ModeController {
public:
    // `context`: where the current mode is published, and the shared state handed to the events,
    // handlers and modules the controller has made. `mode_file`: the mode file, from which the
    // modes are read now and where the current mode is stored (the controller makes its own when
    // none is given).
    ModeController(RunContext& context, Model& model, View* view, std::shared_ptr<ModeFile> mode_file = nullptr);
    ~ModeController();
    ModeController(const ModeController&) = delete;
    ModeController& operator=(const ModeController&) = delete;

    // The label of a mode: its "mode_labels" entry, else its own name.
    std::string get_mode_name(const std::string& name) const;
    // Records the mode for the next frame; none: the mode after the current one.
    void set_next_mode(const Value& mode = Value());
    // Applies a recorded change. A change that cannot be applied (an unknown mode, an event that
    // cannot be built) fails once and is dropped, so later frames run on in the current mode; a
    // mode that needs a handler this machine lacks is refused with a console line instead.
    void change_mode_if_needed();
    // Removes every event of the current mode from the model.
    void close();

    // The current mode; its events are in the model (while they are switched, the mode being
    // switched to is the one published).
    std::string current_mode() const;
    std::string next_mode() const;
    // The modules the current mode runs without, as their model files are missing here.
    NameList modules_missing() const;
    // The console line for a mode that is used without being stored, as it runs without modules.
    static void say_not_stored(const std::string& mode, const NameList& modules_missing);
    GestureEventHandlers& event_handlers() { return *_event_handlers; }
    const std::shared_ptr<ModeFile>& mode_file() const { return _mode_file; }

private:
    // "<mode file>: <path>", as a refusal names a place of the mode file.
    std::string _where(const std::string& path) const;
    // The mode's events in the order its definition lists them: the order they run in a frame.
    // KeyError naming the mode and the file when it is not one of the modes.
    const NameList& _mode_events(const std::string& mode) const;
    // KeyError naming "current_mode", or "modes" when there are none, unless the start mode is a mode.
    void _check_start_mode() const;
    // KeyError naming the mode and the event when the events file lacks one of `names`.
    void _check_events(const std::string& mode, const NameList& names) const;
    // Publishes `mode` and switches its events into the model (which holds none).
    void _switch_in(const std::string& mode);
    // The current mode's label in the view, when the label is shown; larger in a mode used from
    // afar (one that runs the body module).
    void _show_label();
    // Whether the current mode can work: the window names the modules it runs without.
    void _show_modules_missing();
    // Switches in the start mode's events; a start mode that needs a handler this machine lacks
    // is replaced by the mode that follows it in "iteration_order".
    void _switch_in_start_mode();
    // Stores `mode` as the one to start in next time; a file that cannot take it is named on the
    // console, and this run goes on in the mode all the same.
    void _store(const std::string& mode);
    // Switches from `current` to `pending`, publishing `pending` first so that the events set up
    // for it see it; `current` is published again when the switch fails. Returns the modules the
    // new events need that cannot be had here.
    NameList _switch_mode(const std::string& current, const std::string& pending);

    Value _modes;
    Value _iteration_order;
    std::string _current_mode;
    Value _mappings;
    mutable std::mutex _next_mode_mutex;
    std::string _next_mode;
    RunContext& _context;
    Model& _model;
    std::unique_ptr<GestureEventHandlers> _event_handlers;
    std::unique_ptr<EventMapper> _event_mapper;
    View* _view = nullptr;           // for the label, when it is shown
    View* _notice_view = nullptr;    // for the notice of a mode that cannot work, always
    std::shared_ptr<ModeFile> _mode_file;
    std::map<std::string, NameList> _mode_event_names;
    NameList _modules_missing;
};

}  // namespace vexmoro
