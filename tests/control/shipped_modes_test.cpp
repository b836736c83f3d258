// The shipped modes as a user meets them: each one can be reached and left by voice, and help.txt
// names every mode and every voice command the modes hold.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/run_context.hpp"
#include "event_mapper.hpp"
#include "gesture_events/event_registry.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

// The voice commands of events.json that change the mode: event name -> the mode it names, or ""
// for the next mode.
std::map<std::string, std::string> voice_mode_switches(const Value& events) {
    std::map<std::string, std::string> out;
    for (const auto& [name, entry] : events.as_map()) {
        if (entry["type"] != Value("SpeechEvent")) continue;
        for (const auto& [trigger, target] : entry["triggers"].as_map()) {
            const std::string handler = target[0].as_text();
            if (handler == "ModeChange") out[name] = target[1].as_text();
            if (handler == "IterativeModeChange") out[name] = "";
        }
    }
    return out;
}

TEST(ShippedModes, EveryModeIsReachedByVoiceFromAnotherAndLeftByVoice) {
    testing::ScopedDataRoot root;
    const Value modes = root.read_json("mode_controller.json")["modes"];
    const auto switches = voice_mode_switches(root.read_json("events.json"));
    std::set<std::string> reached;
    for (const auto& [mode, events] : modes.as_map()) {
        SCOPED_TRACE(mode);
        bool next = false;
        for (const Value& event : events.as_list()) {
            auto it = switches.find(event.as_text());
            if (it == switches.end()) continue;
            if (it->second.empty()) next = true;
            else if (it->second != mode) reached.insert(it->second);
        }
        EXPECT_TRUE(next) << "no voice command steps to the next mode";
    }
    for (const auto& [mode, events] : modes.as_map()) {
        EXPECT_TRUE(reached.count(mode)) << "no voice command of another mode switches to " << mode;
    }
}

// Whatever mode a phrase, a gesture or the command line has led to, the person can speak their way
// back to a pointer: from every mode some chain of voice commands reaches a mode whose events move
// the cursor. A mode without one ("idle" with no events) would leave only a restart.
TEST(ShippedModes, FromEveryModeASpokenWayLeadsToAModeWithAPointer) {
    testing::ScopedDataRoot root;
    const Value document = root.read_json("mode_controller.json");
    const Value modes = document["modes"];
    const Value events = root.read_json("events.json");
    const auto switches = voice_mode_switches(events);
    auto has_pointer = [&](const std::string& mode) {
        for (const Value& name : modes[mode].as_list()) {
            for (const auto& [trigger, target] : events[name.as_text()]["triggers"].as_map()) {
                if (target[1].as_text().rfind("move_cursor", 0) == 0) return true;
            }
        }
        return false;
    };
    auto spoken_steps = [&](const std::string& mode) {
        std::vector<std::string> to;
        for (const Value& name : modes[mode].as_list()) {
            auto it = switches.find(name.as_text());
            if (it == switches.end()) continue;
            to.push_back(it->second.empty() ? document["iteration_order"][mode].as_text() : it->second);
        }
        return to;
    };
    for (const auto& [start, names] : modes.as_map()) {
        std::vector<std::string> queue{start};
        std::set<std::string> seen{start};
        bool found = false;
        for (std::size_t i = 0; i < queue.size() && !found; ++i) {
            found = has_pointer(queue[i]);
            for (const auto& next : spoken_steps(queue[i]))
                if (seen.insert(next).second) queue.push_back(next);
        }
        EXPECT_TRUE(found) << "no voice command leads from " << start << " to a mode with a pointer";
    }
}

// "idle" rests the camera: its events hear the voice alone, so no camera module runs there.
TEST(ShippedModes, TheIdleModeListensToTheVoiceAlone) {
    testing::ScopedDataRoot root;
    const Value idle = root.read_json("mode_controller.json")["modes"]["idle"];
    const Value events = root.read_json("events.json");
    ASSERT_FALSE(idle.as_list().empty());
    for (const Value& name : idle.as_list()) {
        for (const auto& [part, type] : events[name.as_text()]["bodypart_names_to_type"].as_map())
            EXPECT_EQ(type, Value("speech")) << name.as_text();
    }
}

TEST(ShippedModes, HelpNamesEveryModeAndEveryVoiceCommand) {
    testing::ScopedDataRoot root;
    std::ifstream in(std::string(VEXMORO_SOURCE_DIR) + "/help.txt");
    ASSERT_TRUE(in) << "help.txt";
    std::stringstream text;
    text << in.rdbuf();
    const std::string help = text.str();

    const Value modes = root.read_json("mode_controller.json")["modes"];
    const Value events = root.read_json("events.json");
    std::set<std::string> phrases;
    for (const auto& [mode, names] : modes.as_map()) {
        // Each mode is named in brackets after its label: "(hand_mouse)", "(nose_pointer, ...".
        EXPECT_TRUE(help.find("(" + mode + ")") != std::string::npos ||
                    help.find("(" + mode + ",") != std::string::npos)
            << mode;
        for (const Value& name : names.as_list()) {
            const Value& entry = events[name.as_text()];
            if (entry["type"] == Value("SpeechEvent")) phrases.insert(entry["args"]["phrase"].as_text());
        }
    }
    // Each phrase opens a line of a command table.
    for (const auto& phrase : phrases) EXPECT_NE(help.find("\n  " + phrase), std::string::npos) << phrase;
}

// Every trigger of the shipped events binds to the handler function events.json names: the
// function takes what the trigger passes (the check a mode change makes before its events run).
TEST(ShippedModes, EveryEventBindsItsTriggersToTheirFunctions) {
    testing::ScopedDataRoot root;
    auto backend = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services(platform::make_recording_services(backend));
    View view(true, true, std::make_unique<testing::NullWindow>());
    RunContext context;
    GestureEventHandlers handlers([](const Value&) {}, &view, context);
    EventMapper mapper(handlers, context);
    const Value events = root.read_json("events.json");
    ASSERT_GT(events.size(), 50u);
    for (const auto& [name, entry] : events.as_map()) {
        SCOPED_TRACE(name);
        auto event = GestureEvents::get_event(entry["type"].as_text())(entry["args"], context);
        const Setting triggers(entry["triggers"], root.file("events.json"), name + "/triggers");
        EXPECT_NO_THROW(event->set_trigger_functions(mapper._get_trigger_functions(triggers)));
    }
}

}  // namespace
}  // namespace vexmoro
