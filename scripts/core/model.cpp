/*
 * Carries each frame from the modules to gestures and on to events, and swaps the set of events
 * between frames. Modules yield new gestures, which are announced to the events that use them;
 * gestures and then active events are updated after that. The gesture and event indexes tie the
 * two sides together: a gesture whose last event has gone is taken out of its module, and a module
 * left without primitives is dropped. Every event in a list needs an entry in _run_rank, because
 * sorting and inserting look it up with at().
 */
#include "core/model.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <sstream>

#include "common/errors.hpp"

namespace vexmoro {

// ---- modules, gestures and event switching ----

void Model::add_module(const std::string& module_name, ModulePtr module) {
    // A replacement keeps its slot, and with it its place in the run order; the gestures recorded
    // under the name are then looked up in the new module.
    for (auto& entry : _modules) {
        if (entry.first == module_name) {
            entry.second = std::move(module);
            return;
        }
    }
    _modules.emplace_back(module_name, std::move(module));
}

bool Model::runs_without_camera() const {
    // False for a model with no modules. The flag is read through each pointer, so a stored module
    // must not be null.
    return std::any_of(_modules.begin(), _modules.end(),
                       [](const auto& entry) { return entry.second->get_module_class()._runs_without_camera; });
}

std::vector<std::string> Model::get_module_names() const {
    std::vector<std::string> names;
    names.reserve(_modules.size());
    for (const auto& entry : _modules) names.push_back(entry.first);
    return names;
}

ModulePtr Model::_find_module(const std::string& module_name) const {
    for (const auto& entry : _modules) {
        if (entry.first == module_name) return entry.second;
    }
    return nullptr;
}

void Model::add_gesture(const std::string& module_name, const std::string& gesture_name,
                        const PrimitiveSet& primitives) {
    ModulePtr module = _find_module(module_name);
    if (!module) {
        throw RuntimeError(module_name + " module not found. Attempt to add a gesture " + gesture_name +
                           " to invalid module");
    }
    // The first module to take a gesture name keeps it: a second call changes nothing, even with
    // other primitives or another module. The module check comes earlier, so an unknown module
    // throws even for a known gesture.
    if (_gesture_to_module.count(gesture_name)) return;
    module->add_gesture(gesture_name, primitives);
    // Recorded only after the module has accepted the gesture, so an exception there leaves no
    // index entry.
    _gesture_to_module[gesture_name] = module_name;
}

void Model::remove_gesture(const std::string& gesture_name) {
    auto found = _gesture_to_module.find(gesture_name);
    if (found == _gesture_to_module.end()) {
        throw RuntimeError("Attempt to remove a gesture that has not been added to the Module: " + gesture_name);
    }
    const std::string module_name = found->second;
    ModulePtr module = _find_module(module_name);
    if (module) {
        module->remove_gesture(gesture_name);
        // A module goes once no gesture left in it needs a primitive. Erasing it moves later
        // modules down one slot, while the local pointer keeps it alive until this method returns.
        if (module->get_currently_used_primitives().empty()) {
            for (auto it = _modules.begin(); it != _modules.end(); ++it) {
                if (it->first == module_name) {
                    _modules.erase(it);
                    break;
                }
            }
        }
    }
    _gesture_to_module.erase(gesture_name);
    _gesture_to_events.erase(gesture_name);
}

void Model::switch_events(const NameList& events_to_remove, const EventMap& events_to_add,
                          const NameList& run_order) {
    // Removal comes first so that a new event can take the name of an old one, since _add_event
    // rejects a name still held. An unknown name throws, and the removals before it stand.
    for (const auto& name : events_to_remove) _remove_event(name);
    // The new events take their places before they hear of the active gestures, so their notices
    // already come in the frame order.
    for (const auto& [name, event] : events_to_add) _run_rank.emplace(event.get(), _next_rank++);
    // Must follow the rank loop, as only events already in _run_rank are ordered, and precede the
    // adding, which inserts by rank.
    _order_events(run_order, events_to_add);
    for (auto added = events_to_add.begin(); added != events_to_add.end(); ++added) {
        try {
            added->second->set_up();
            _add_event(added->first, added->second);
        } catch (...) {
            // The events not added keep no place.
            for (auto rest = added; rest != events_to_add.end(); ++rest) {
                auto held = _events.find(rest->first);
                // An event that failed after _add_event stored it is still held and may sit in the
                // lists, so it keeps its rank.
                if (held == _events.end() || held->second != rest->second) _run_rank.erase(rest->second.get());
            }
            throw;
        }
    }
    // The names are copied because remove_gesture erases entries from the map being walked.
    // Waiting until the new events are in lets a gesture used by both an old and a new event stay
    // in its module.
    std::vector<std::string> gestures_used;
    gestures_used.reserve(_gesture_to_events.size());
    for (const auto& entry : _gesture_to_events) gestures_used.push_back(entry.first);
    for (const auto& name : gestures_used) {
        auto entry = _gesture_to_events.find(name);
        if (entry == _gesture_to_events.end() || !entry->second.empty()) continue;
        if (_gesture_to_module.count(name)) {
            remove_gesture(name);
        } else {
            // An event used a gesture that was never added (missing from the gestures file):
            // there is nothing to take out of a module, so only the index entry goes.
            _gesture_to_events.erase(entry);
        }
    }
}

void Model::_order_events(const NameList& run_order, const EventMap& events_to_add) {
    // Named events first, in the given order; the others keep their relative order behind them.
    std::unordered_map<std::string, const GestureEvent*> by_name;
    // Held events are entered first and emplace does not overwrite, so a held event wins over a
    // new one of the same name.
    for (const auto& [name, event] : _events) by_name[name] = event.get();
    for (const auto& [name, event] : events_to_add) by_name.emplace(name, event.get());
    std::unordered_map<const GestureEvent*, std::size_t> named;
    for (std::size_t i = 0; i < run_order.size(); ++i) {
        auto event = by_name.find(run_order[i]);
        // Names without an event are skipped, and a name listed twice counts at its first
        // position.
        if (event != by_name.end()) named.emplace(event->second, i);
    }
    std::vector<std::pair<std::size_t, const GestureEvent*>> ranked;
    ranked.reserve(_run_rank.size());
    for (const auto& [event, rank] : _run_rank) {
        auto place = named.find(event);
        // Adding run_order.size() puts unnamed events behind all named ones. With run_order B, A
        // and ranks A 0, C 1, B 2, the keys are A 1, C 2 + 1 = 3 and B 0, giving the order B, A,
        // C. Keys are distinct, so the pointer in the pair never decides.
        ranked.emplace_back(place != named.end() ? place->second : run_order.size() + rank, event);
    }
    std::sort(ranked.begin(), ranked.end());
    // Ranks are renumbered from 0 without gaps, and _next_rank continues after the last, so it
    // stays above every rank in use.
    for (std::size_t i = 0; i < ranked.size(); ++i) _run_rank[ranked[i].second] = i;
    _next_rank = ranked.size();
    auto by_rank = [this](const GestureEventPtr& a, const GestureEventPtr& b) {
        return _run_rank.at(a.get()) < _run_rank.at(b.get());
    };
    // Ranks may have changed for events already listed, and _insert_in_run_order relies on sorted
    // lists.
    std::sort(_active_events.begin(), _active_events.end(), by_rank);
    for (auto& [gesture, events] : _gesture_to_events) std::sort(events.begin(), events.end(), by_rank);
}

void Model::_insert_in_run_order(EventList& events, const GestureEventPtr& event) const {
    if (std::find(events.begin(), events.end(), event) != events.end()) return;
    const std::size_t rank = _run_rank.at(event.get());
    // Finds the first event with a higher rank: rank 3 going into ranks 0, 2, 5 lands before 5. If
    // none is higher, the event goes last.
    auto place = std::find_if(events.begin(), events.end(),
                              [&](const GestureEventPtr& e) { return _run_rank.at(e.get()) > rank; });
    events.insert(place, event);
}

void Model::_add_event(const std::string& event_name, const GestureEventPtr& event) {
    if (_events.count(event_name)) {
        throw RuntimeError("attempt to add an event to the module that has already been added: " + event_name);
    }
    _events[event_name] = event;
    // The subscript creates the entry for a gesture no event has used yet, so the index can hold
    // names that no module computes.
    for (const auto& gesture_name : event->get_all_used_gestures()) {
        _insert_in_run_order(_gesture_to_events[gesture_name], event);
    }
    // Snapshot: an event's notice must not see the set change under it.
    const std::vector<GesturePtr> active(_active_gestures.begin(), _active_gestures.end());
    // A new event catches up on gestures that began before it was added. It hears of all active
    // gestures, not only those it uses, and its state is tested once at the end.
    for (const auto& gesture : active) event->notify_gesture_activated(gesture);
    _update_event_state(event);
}

void Model::_remove_event(const std::string& event_name) {
    auto found = _events.find(event_name);
    if (found == _events.end()) {
        throw RuntimeError("attempt to remove an event to the module that has not been added: " + event_name);
    }
    // This copy keeps the event alive after the map lets go of it, through to the rank erase that
    // needs its address.
    GestureEventPtr event = found->second;
    _events.erase(found);
    event->force_deactivate();
    std::erase(_active_events, event);
    // The event must name the same gestures here as when it was added, or it stays behind in a
    // list. Emptied entries are left for switch_events to clear.
    for (const auto& gesture_name : event->get_all_used_gestures()) {
        auto entry = _gesture_to_events.find(gesture_name);
        if (entry != _gesture_to_events.end()) std::erase(entry->second, event);
    }
    // Last, once the event is out of the lists whose ordering looks up its rank.
    _run_rank.erase(event.get());
}

void Model::_update_event_state(const GestureEventPtr& event) {
    if (event->get_state()) {
        _insert_in_run_order(_active_events, event);
    } else {
        std::erase(_active_events, event);
    }
}

// ---- frame processing ----

RawData Model::process_frame(const cv::Mat& frame, bool camera_frame) {
    RawData frame_data;
    // Returns an empty record and leaves gestures and events as they were, without an update.
    if (!camera_frame && !runs_without_camera()) return frame_data;
    _update_modules(frame_data, frame, camera_frame);
    // Gestures come before events, so an event that turns inactive when a gesture ends is off the
    // active list before events are updated. Gestures activated in this frame are already updated
    // here too.
    _update_active_gestures();
    _update_active_events();
    return frame_data;
}

void Model::_update_modules(RawData& frame_data, const cv::Mat& frame, bool camera_frame) {
    // Holds positions in _modules, not a count: if only the third of three modules runs without
    // the camera, a frame without a camera image gives just 2.
    std::vector<std::size_t> running;
    for (std::size_t i = 0; i < _modules.size(); ++i)
        if (camera_frame || _modules[i].second->get_module_class()._runs_without_camera) running.push_back(i);
    GestureList new_gestures;
    if (running.size() == 1) {
        // One module works on the caller's frame and record, on this thread; failures propagate.
        _update_module(*_modules[running.front()].second, new_gestures, frame_data, frame);
    } else if (!running.empty()) {
        _thread_updating_modules(new_gestures, frame_data, frame, running);
    }
    // Activation waits until every module has finished, so events are notified on the calling
    // thread and never from a worker.
    for (const auto& gesture : new_gestures) _activate_gesture(gesture);
}

void Model::_update_module(Module& module, GestureList& new_gestures, RawData& module_frame_data,
                           const cv::Mat& frame) {
    GestureList created = module.update_and_get_activated_gestures(module_frame_data, frame);
    new_gestures.insert(new_gestures.end(), created.begin(), created.end());
}

void Model::_run_module_worker(const std::string& module_name, Module& module, GestureList& new_gestures,
                               RawData& module_frame_data, const cv::Mat& frame, cv::Mat& frame_copy) noexcept {
    // An exception must not escape a worker: it would end the process. The frame goes on without
    // this module's gestures; its record keeps what the detector added before the failure.
    std::ostringstream report;
    // The message is gathered here and written in one piece, since several workers may report at
    // the same time.
    report << "Exception in module worker thread (module \"" << module_name << "\"): ";
    try {
        // Copied here, in parallel with the other workers; the caller's frame is only read while
        // the caller waits for every worker.
        frame.copyTo(frame_copy);
        _update_module(module, new_gestures, module_frame_data, frame_copy);
        return;
    } catch (const Error& error) {
        report << error.kind() << ": " << error.what();
    } catch (const std::exception& error) {
        report << error.what();
    } catch (...) {
        report << "unknown failure";
    }
    report << "\n";
    std::cerr << report.str() << std::flush;
}

void Model::_thread_updating_modules(GestureList& new_gestures, RawData& frame_data, const cv::Mat& frame,
                                     const std::vector<std::size_t>& indexes) {
    // Sized for all modules, not just the running ones, so a slot number indexes every array.
    // Slots that do not run stay empty and add nothing to the merge.
    const std::size_t count = _modules.size();
    // Each worker writes only to its own element, so no lock is needed. These vectors and
    // _worker_frames get their full size before the first start, because the workers hold
    // references into them.
    std::vector<RawData> all_frame_datas(count);
    std::vector<GestureList> all_new_gestures(count);
    if (_worker_frames.size() < count) _worker_frames.resize(count);

    std::vector<std::size_t> started;
    try {
        for (std::size_t i : indexes) {
            cv::Mat& copy = _worker_frames[i];
            // A module that kept its image of an earlier frame still holds those pixels: this
            // worker gets new ones rather than overwriting them.
            if (copy.u && copy.u->refcount > 1) copy.release();
            const std::string& name = _modules[i].first;
            Module& module = *_modules[i].second;
            GestureList& gestures = all_new_gestures[i];
            RawData& record = all_frame_datas[i];
            _workers.start(i, [&name, &module, &gestures, &record, &frame, &copy] {
                _run_module_worker(name, module, gestures, record, frame, copy);
            });
            started.push_back(i);
        }
    } catch (...) {
        // A thread could not be started: never leave a running worker behind.
        for (std::size_t i : started) _workers.wait(i);
        throw;
    }
    // Nothing may be read from the results, and _modules may not change, until every worker is
    // done.
    for (std::size_t i : indexes) _workers.wait(i);

    // In module order, whichever worker finished first.
    for (const auto& made : all_new_gestures) new_gestures.insert(new_gestures.end(), made.begin(), made.end());
    for (const auto& record : all_frame_datas) frame_data.combine(record);
}

void Model::_activate_gesture(const GesturePtr& gesture) {
    // Listed before the notices go out, so an event that looks at the active gestures later finds
    // it there.
    _active_gestures.push_back(gesture);
    _notify_events(gesture, &GestureEvent::notify_gesture_activated);
}

void Model::_deactivate_gesture(const GesturePtr& gesture) {
    // Erases by identity, so another active gesture of the same name stays. The caller must pass a
    // pointer held outside _active_gestures, as a reference into the list would not survive the
    // erase.
    std::erase(_active_gestures, gesture);
    _notify_events(gesture, &GestureEvent::notify_gesture_deactivated);
}

void Model::_notify_events(const GesturePtr& gesture, void (GestureEvent::*notice)(const GesturePtr&)) {
    auto entry = _gesture_to_events.find(gesture->get_name());
    // No event uses this gesture, so there is no one to tell.
    if (entry == _gesture_to_events.end()) return;
    // Snapshot: events are notified while the model's sets may change.
    const std::vector<GestureEventPtr> events(entry->second.begin(), entry->second.end());
    for (const auto& event : events) {
        ((*event).*notice)(gesture);
        // Tested after each notice, so an event enters or leaves the active list before the next
        // one is notified.
        _update_event_state(event);
    }
}

void Model::_update_active_gestures() {
    // Collected first because _deactivate_gesture erases from the list being walked. Every gesture
    // is thus updated before the first event hears of an ending.
    std::vector<GesturePtr> gestures_to_deactivate;
    for (const auto& gesture : _active_gestures) {
        if (!gesture->update()) gestures_to_deactivate.push_back(gesture);
    }
    for (const auto& gesture : gestures_to_deactivate) _deactivate_gesture(gesture);
}

void Model::_update_active_events() {
    std::vector<GestureEventPtr> events_to_deactivate;
    // Snapshot: a trigger may not change the set, but an event's update must not invalidate the walk.
    const std::vector<GestureEventPtr> events(_active_events.begin(), _active_events.end());
    for (const auto& event : events) {
        event->update();
        // An event that ends here stays in _active_events until all events of the snapshot have
        // been updated.
        if (!event->get_state()) events_to_deactivate.push_back(event);
    }
    for (const auto& event : events_to_deactivate) std::erase(_active_events, event);
}

}  // namespace vexmoro
