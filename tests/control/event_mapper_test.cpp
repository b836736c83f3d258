// The event mapper and the gesture loader: building, binding and switching events; modules and
// gestures entering the model.
#include <gtest/gtest.h>

#include "common/named_args.hpp"
#include "core/model.hpp"
#include "event_mapper.hpp"
#include "gesture_loader.hpp"
#include "wiring_fixture.hpp"

using namespace vexmoro;
using namespace vexmoro::testing;

namespace {

// Drives the event mapper and the gesture loader with small JSON files under root_ and checks what
// reaches the model. A switch takes the names to remove and then the names to add; new events are
// built and bound before the model changes, after which old events leave and new ones are set up.
// Fake events record these steps in one shared log, so a test that compares the whole log after a
// second switch must clear it first. The loader tests cover the gesture half: which modules are
// created, which gestures they receive and how unknown names are reported.
class EventMapperTest : public WiringTest {
protected:
    std::vector<Value> mode_requests_;
    // The callback holds a pointer to this fixture, so a mode handler that an event fires shows up
    // in mode_requests_, in firing order.
    GestureEventHandlers handlers_{[this](const Value& mode) { mode_requests_.push_back(mode); }, nullptr, context_};
};

TEST_F(EventMapperTest, BuildsBindsAndSwitchesEvents) {
    Model model;
    EventMapper mapper(handlers_, context_);
    // The first list names the events to remove and the second those to add; with nothing to
    // remove, the log below holds construction and set-up steps only.
    mapper.switch_events_in_model(model, {}, {"event_a", "event_shared"});
    auto a = FakeEventType::live_one("a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->bound("fire"));
    EXPECT_FALSE(a->bound("other"));
    a->fire("fire");
    // Comparing the whole vector also proves that one fire makes exactly one request.
    EXPECT_EQ(mode_requests_, std::vector<Value>{Value("mode_b")});
    // An empty "triggers" map binds nothing.
    EXPECT_FALSE(FakeEventType::live_one("shared")->bound("fire"));
    // Both events are constructed and bound before either is set up, so an entry that fails to
    // build stops the batch while the model is still untouched.
    EXPECT_EQ(*FakeEvent::log(), (std::vector<std::string>{"construct a", "bind a", "construct shared", "bind shared",
                                                            "set_up a", "set_up shared"}));

    // Removing and re-adding a name builds a new object before the old one leaves.
    FakeEvent::log()->clear();
    mapper.switch_events_in_model(model, {"event_a"}, {"event_a"});
    EXPECT_EQ(*FakeEvent::log(),
              (std::vector<std::string>{"construct a", "bind a", "force_deactivate a", "set_up a"}));
    // The new object is constructed before the old one is deactivated, so the two exist side by
    // side for a while and cannot share an address.
    EXPECT_NE(FakeEventType::live_one("a"), a);

    // Nothing to add (the controller's close): every named event leaves.
    mapper.switch_events_in_model(model, {"event_a", "event_shared"}, {});
    // The mapper and the model are both still in scope here, so an empty list means that neither
    // keeps a removed event alive; the modules leave along with the events.
    EXPECT_TRUE(FakeEventType::live_labels().empty());
    EXPECT_TRUE(model.get_module_names().empty());
}

TEST_F(EventMapperTest, BadEntriesFailBeforeTheModelChanges) {
    // A failure of the entry names the file and the place in it; the registry's and the
    // dispatcher's texts stay as they are after it.
    const std::string bad = root_->file("events.json") + ": bad/";
    // The error is the complete text, compared for equality. Most start with the file and the path
    // inside it, as in "events.json: bad/triggers/fire: ..."; a failed bind names the trigger and
    // event in words instead, and an entry that is no object has no path below "bad".
    struct Case {
        const char* entry;
        std::string error;
    } cases[] = {
        {R"({"type": "NoSuchEvent", "args": {}, "triggers": {}, "bodypart_names_to_type": {}})",
         bad + "type: ('Attempt to get an undefined event :', 'NoSuchEvent')"},
        {R"({"type": "FakeEvent", "args": {"label": "x", "speed": 2}, "triggers": {}, "bodypart_names_to_type": {}})",
         bad + "args: FakeEvent.__init__() got an unexpected keyword argument 'speed'"},
        {R"({"type": "FakeEvent", "args": {}, "triggers": {}, "bodypart_names_to_type": {}})",
         bad + "args: FakeEvent.__init__() missing 1 required positional argument: 'label'"},
        {R"({"type": "FakeEvent", "args": {"label": "x"}, "triggers": {"fire": ["Nobody", "f"]},
             "bodypart_names_to_type": {}})",
         bad + "triggers/fire: ('Attempt to get an undefined event handler:', 'Nobody')"},
        {R"({"type": "FakeEvent", "args": {"label": "x"}, "triggers": {"fire": ["CustomizeGestureNotification", "f"]},
             "bodypart_names_to_type": {}})",
         bad + "triggers/fire: Attempt to get an undefined event handler function:f from CustomizedGestureEvent"},
        {R"({"type": "FakeEvent", "args": {"label": "x"}, "triggers": {"jump": ["ModeChange", "m"]},
             "bodypart_names_to_type": {}})",
         bad + "triggers: Unable to add trigger to event. jump not defined in event class."},
        {R"({"type": "FakeEvent", "args": {"label": "x"}, "triggers": {"fire": ["ModeChange"]},
             "bodypart_names_to_type": {}})",
         bad + "triggers/fire: GestureEventHandlers.get_handler_func() missing 1 required positional argument"},
        {R"({"type": "FakeEvent", "args": {"label": "x"}, "triggers": {"fire": ["ModeChange", "m", "x"]},
             "bodypart_names_to_type": {}})",
         bad + "triggers/fire: GestureEventHandlers.get_handler_func() takes 2 positional arguments but 3 were given"},
        {R"({"type": "FakeEvent", "args": {"label": "x"}, "triggers": {"fire": ["CustomizeGestureNotification",
             "notify_audio_flag"]}, "bodypart_names_to_type": {}})",
         root_->file("events.json") +
             ": Unable to bind trigger fire of event bad to CustomizeGestureNotification.notify_audio_flag: "
         "notify_audio_flag() missing 1 required positional argument"},
        {R"({"type": "FakeEvent", "args": {"label": "x"}, "triggers": {}, "bodypart_names_to_type": {"head": "eye"}})",
         bad + "bodypart_names_to_type: Unable to add bodypart names to event. {'part'} expected, but {'eye'} given"},
        {R"({"type": "FakeEvent", "args": {"label": "x"}, "triggers": {}})", bad + "bodypart_names_to_type is missing"},
        {R"({"type": "FakeEvent", "args": {"label": 7}, "triggers": {}, "bodypart_names_to_type": {}})",
         bad + "args/label: expected str, got int"},
        {R"({"type": "FakeEvent", "args": {"label": "x"}, "triggers": {"fire": "ModeChange.m"},
             "bodypart_names_to_type": {}})",
         bad + "triggers/fire must be a list, not \"ModeChange.m\""},
        {R"({"type": "FakeEvent", "args": {"label": "x"}, "triggers": {}, "bodypart_names_to_type": {"head": 1}})",
         bad + "bodypart_names_to_type/head must be a string, not 1"},
        {R"(["FakeEvent"])", root_->file("events.json") + ": bad must be an object, not a list"},
    };
    for (const auto& c : cases) {
        // The valid neighbour asks for "smile", which would bring in the module "head". An empty
        // module list afterwards therefore shows that no part of the batch got into the model, not
        // even its good half.
        root_->write_file("events.json", std::string(R"({"good": {"type": "FakeEvent", "args": {"label": "good",
            "gestures": ["smile"]}, "triggers": {}, "bodypart_names_to_type": {"head": "part"}}, "bad": )") +
                                             c.entry + "}");
        // A fresh model and mapper for each case keep one failure from hiding or causing another.
        Model model;
        EventMapper mapper(handlers_, context_);
        try {
            mapper.switch_events_in_model(model, {}, {"bad", "good"});
            ADD_FAILURE() << "no error for " << c.entry;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
            // The two values of a lookup failure stay apart for a caller that reads them.
            if (const auto* values = dynamic_cast<const ValuesRuntimeError*>(&e)) {
                // For the first case the two values are the message text and 'NoSuchEvent'. Errors
                // of other types give a null cast and skip this check.
                EXPECT_EQ(values->values().size(), 2u) << c.entry;
            }
        }
        EXPECT_TRUE(model.get_module_names().empty()) << c.entry;
        EXPECT_TRUE(FakeEventType::live_labels().empty()) << c.entry;
    }
}

TEST_F(EventMapperTest, AMissingEventNameFailsWithItsName) {
    Model model;
    EventMapper mapper(handlers_, context_);
    try {
        mapper.switch_events_in_model(model, {}, {"no_such_event"});
        ADD_FAILURE();
    } catch (const KeyError& e) {
        // The name is looked up at the top level of the file, so the message has no path in front
        // of it.
        EXPECT_EQ(std::string(e.what()), root_->file("events.json") + ": no_such_event is missing");
    }
    EXPECT_TRUE(model.get_module_names().empty());
}

TEST_F(EventMapperTest, AddingAnEventTheModelHoldsFailsAfterItsGesturesCame) {
    Model model;
    EventMapper mapper(handlers_, context_);
    mapper.switch_events_in_model(model, {}, {"event_c"});
    EXPECT_THROW(mapper.switch_events_in_model(model, {}, {"event_a", "event_c"}), RuntimeError);
    // In contrast to a bad entry, this failure comes when the model is already being changed, and
    // "head" is present after the throw.
    EXPECT_EQ(model.get_module_names(), std::vector<std::string>{"head"});
}

class GestureLoaderTest : public WiringTest {};

TEST_F(GestureLoaderTest, AddsGesturesWithTheirModulesOnce) {
    // "both" is listed under two modules, and "pinch" is never requested, which the removal check
    // below relies on.
    root_->write_file("gestures.json", R"({
        "hand": {"both": {"index_pinched": true}, "pinch": {"index_pinched": true}},
        "head": {"both": {"smiling": true}, "smile": {"smiling": true}, "open": {"mouth_open": false}}
    })");
    Model model;
    GestureLoader loader(context_);
    // An empty request creates no module, although the file lists two.
    loader.add_gestures_to_model(model, {});
    EXPECT_TRUE(model.get_module_names().empty());

    // A gesture under two modules creates both, but goes to the first in file order only.
    loader.add_gestures_to_model(model, {"both", "smile", "open"});
    EXPECT_EQ(model.get_module_names(), (std::vector<std::string>{"hand", "head"}));
    EXPECT_EQ(modules_.counts["hand"]->created, 1);
    EXPECT_EQ(modules_.counts["head"]->created, 1);
    // Creating "hand" for "both" must not pull in its other gesture: "pinch" was not asked for, so
    // the model has nothing to remove.
    EXPECT_THROW(model.remove_gesture("pinch"), RuntimeError);
    model.remove_gesture("both");
    // "head" still has its two gestures; "hand" lost its only one.
    EXPECT_EQ(model.get_module_names(), std::vector<std::string>{"head"});

    // A gesture the model holds already is left alone; no second module is made.
    loader.add_gestures_to_model(model, {"smile"});
    // The count would be 2 if the loader built a module before checking whether the model holds
    // the gesture.
    EXPECT_EQ(modules_.counts["head"]->created, 1);
}

TEST_F(GestureLoaderTest, AGestureTheFileLacksIsReportedByName) {
    Model model;
    GestureLoader loader(context_);
    ::testing::internal::CaptureStderr();
    loader.add_gestures_to_model(model, {"wink", "smile"});
    // Ends the capture before the checks, so that their own failure output is not swallowed.
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("'wink'"), std::string::npos) << err;
    EXPECT_EQ(err.find("'smile'"), std::string::npos) << err;
    // The unknown name is reported without an exception, and the known one beside it still loads.
    EXPECT_EQ(model.get_module_names(), std::vector<std::string>{"head"});
}

TEST_F(GestureLoaderTest, AModuleNameOutsideTheTableFailsWhenItsGestureIsAsked) {
    root_->write_file("gestures.json", R"({"tail": {"wag": {"wagging": true}}, "head": {"smile": {"smiling": true}}})");
    Model model;
    GestureLoader loader(context_);
    // The unknown module "tail" is already in the file here, yet loading "smile" succeeds: module
    // names are checked only for requested gestures.
    loader.add_gestures_to_model(model, {"smile"});
    try {
        loader.add_gestures_to_model(model, {"wag"});
        ADD_FAILURE() << "no error for the module tail";
    } catch (const KeyError& e) {
        // rfind from position 0 tests for a prefix, which leaves the list of module names after it
        // free to change.
        EXPECT_EQ(std::string(e.what()).rfind(root_->file("gestures.json") + ": 'tail' is not a module (the modules are ", 0),
                  0u)
            << e.what();
    }
}

}  // namespace
