/*
 * Drives Model frame by frame with scripted detectors instead of a camera. A test sets primitives
 * in a DetectorScript, calls frame() and compares what the LoggingEvents wrote to a shared log, so
 * the order of set-up, notices, updates and state queries is pinned down. A module has to be added
 * before its gestures; switch_events() then links events to gestures and drops gestures and
 * modules whose last event has gone. take_log() empties the log, so a call just before the step
 * under test limits the comparison to that step.
 */
#include "core/model.hpp"

#include <algorithm>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "core/engine_fakes.hpp"

namespace vexmoro {
namespace {

using testing::DetectorScript;
using testing::LoggingEvent;
using testing::make_module_class;
using Log = LoggingEvent::Log;

// Makes inherited members public so that tests can inspect them, and in places edit them. They are
// the model's live containers, not copies: an entry put in by hand takes part in the next switch
// or frame.
class OpenModel : public Model {
public:
    using Model::_active_gestures;
    using Model::_events;
    using Model::_gesture_to_events;
    using Model::_gesture_to_module;
};

// A gesture that ends at its first update, whatever its primitives.
class OneShotGesture : public Gesture {
public:
    using Gesture::Gesture;
    // Returning false ends the gesture, so an instance created in the module step is already gone
    // when the same frame is over.
    bool update() override {
        _record_current_position();
        return false;
    }
};

// The events made by event() share one log, so entries of different events keep their relative
// order. The tests keep hold of the scripts their detectors read, so a set() between two frames
// changes what the next frame detects.
class ModelTest : public ::testing::Test {
protected:
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<DetectorScript> head = std::make_shared<DetectorScript>();
    std::shared_ptr<DetectorScript> hand = std::make_shared<DetectorScript>();
    ModuleClass head_class = make_module_class({"head"}, head);
    ModuleClass hand_class = make_module_class({"Left", "Right"}, hand);
    // Declared after the class records: members are destroyed in reverse order, so the model lets
    // go of its modules while the records they were made from still exist.
    OpenModel model;
    // Six rows by eight columns. It lives as long as the fixture, so its data pointer can be
    // compared with the one a detector saw.
    cv::Mat image = cv::Mat(6, 8, CV_8UC3, cv::Scalar(1, 2, 3));

    void add_head() { model.add_module("head", std::make_shared<Module>(head_class)); }
    void add_hand() { model.add_module("hand", std::make_shared<Module>(hand_class)); }

    std::shared_ptr<LoggingEvent> event(const std::string& name, NameSet gestures) {
        return std::make_shared<LoggingEvent>(name, std::move(gestures), log);
    }
    // Pairs events[i] with names[i], so there must be at least as many names as events. The name
    // here is the model's key and may differ from the event's own name, which labels its log
    // lines: the key "e" can hold the event "old" and later "new".
    void add_events(std::vector<std::shared_ptr<LoggingEvent>> events, const std::vector<std::string>& names) {
        EventMap map;
        for (std::size_t i = 0; i < events.size(); ++i) map.emplace_back(names[i], events[i]);
        model.switch_events({}, map);
    }
    // Asks for a count of exactly one, so an event listed twice fails the check just as a missing
    // one does.
    bool is_active(const std::shared_ptr<LoggingEvent>& e) {
        const EventList& active = model.get_activate_events();
        return std::count(active.begin(), active.end(), e) == 1;
    }
    // The log entries since the last call.
    std::vector<std::string> take_log() {
        // Copy first, then clear in place: the events hold the same Log object and go on appending
        // to it.
        std::vector<std::string> entries = *log;
        log->clear();
        return entries;
    }
    RawData frame() { return model.process_frame(image); }
};

using Entries = std::vector<std::string>;

// ---- modules, gestures and event switching ----

TEST_F(ModelTest, AddGestureNeedsTheModuleAndKeepsTheFirstOfAName) {
    add_head();
    try {
        model.add_gesture("hand", "pinch", {{"pinched", true}});
        FAIL() << "expected a failure";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "hand module not found. Attempt to add a gesture pinch to invalid module");
    }
    // The refusal comes before anything is recorded, so no gesture is left pointing to a module
    // that does not exist.
    EXPECT_TRUE(model._gesture_to_module.empty());

    add_hand();
    model.add_gesture("head", "smile", {{"smiling", true}});
    // A gesture name is unique across all modules. The second add under a known name is dropped
    // without an error, although it gives another module and another primitive.
    model.add_gesture("hand", "smile", {{"pinched", true}});
    EXPECT_EQ(model._gesture_to_module.at("smile"), "head");
    EXPECT_EQ(model.get_module_names(), (std::vector<std::string>{"head", "hand"}));
    // Adding a gesture makes no entry here; entries come from the events that use it. The clean-up
    // in switch_events() depends on that difference.
    EXPECT_TRUE(model._gesture_to_events.empty());

    // The hand module never got the gesture: it stays inactive and its detector never runs.
    frame();
    EXPECT_EQ(hand->calls, 0);
    EXPECT_EQ(head->calls, 1);
}

TEST_F(ModelTest, ReplacedEventIsForceDeactivatedBeforeTheNewOneIsSetUp) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    auto old_event = event("old", {"smile"});
    add_events({old_event}, {"e"});
    take_log();

    auto new_event = event("new", {"smile"});
    // Removal and addition share one key, so the removal has to come first or the new event would
    // be refused as a duplicate. The clean-up has to wait until both are done: "smile" has no
    // event in between, and dropping it there would take the head module along.
    model.switch_events({"e"}, {{"e", new_event}});
    EXPECT_EQ(take_log(), (Entries{"old: force_deactivate", "new: set_up", "new: get_state=0"}));
    EXPECT_EQ(model._events.at("e"), new_event);
    EXPECT_EQ(model._gesture_to_events.at("smile"), EventList{new_event});
    EXPECT_EQ(model.get_module_names(), std::vector<std::string>{"head"});
}

TEST_F(ModelTest, EventAddedWhileGesturesAreActiveHearsOfAllOfThem) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    model.add_gesture("head", "blink", {{"blinking", true}});
    head->set("head", "smiling", true);
    head->set("head", "blinking", true);
    frame();
    ASSERT_EQ(model._active_gestures.size(), 2u);

    auto smiler = event("smiler", {"smile"});
    add_events({smiler}, {"smiler"});
    Entries entries = take_log();
    // One set_up, one notice for each of the two active gestures and one state query. The event
    // lists only "smile" but is told of "blink" as well, and its state is asked once, after both
    // notices.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.front(), "smiler: set_up");
    // Leaves out the first and last entry and compares the two notices as a set, which leaves
    // their order open.
    EXPECT_EQ((std::set<std::string>(entries.begin() + 1, entries.end() - 1)),
              (std::set<std::string>{"smiler: activated smile@head", "smiler: activated blink@head"}));
    EXPECT_EQ(entries.back(), "smiler: get_state=1");
    EXPECT_TRUE(is_active(smiler));

    // The notices given on adding already made the event active, so this frame updates it without
    // announcing the gestures again.
    frame();
    EXPECT_EQ(take_log(), (Entries{"smiler: update", "smiler: get_state=1"}));
}

TEST_F(ModelTest, GesturesAndModulesLeaveWithTheirLastEvent) {
    add_head();
    add_hand();
    model.add_gesture("head", "smile", {{"smiling", true}});
    model.add_gesture("hand", "pinch", {{"pinched", true}});
    add_events({event("a", {"smile", "pinch"})}, {"a"});

    // "smile" is used by the removed and by the added event: it stays, with its module.
    model.switch_events({"a"}, {{"b", event("b", {"smile"})}});
    // The removal cascades: "pinch" loses its last event and is dropped, and the hand module
    // follows because it has no other gesture.
    EXPECT_EQ(model._gesture_to_module.count("smile"), 1u);
    EXPECT_EQ(model._gesture_to_module.count("pinch"), 0u);
    EXPECT_EQ(model._gesture_to_events.count("pinch"), 0u);
    EXPECT_EQ(model.get_module_names(), std::vector<std::string>{"head"});

    model.switch_events({"b"}, {});
    EXPECT_TRUE(model.get_module_names().empty());
    EXPECT_TRUE(model._gesture_to_module.empty());
    EXPECT_TRUE(model._gesture_to_events.empty());
}

TEST_F(ModelTest, EmptySwitchStillDropsUnusedGestures) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    model.add_gesture("head", "blink", {{"blinking", true}});
    model._gesture_to_events["smile"];  // an entry whose events have all gone
    // The clean-up runs even when there is nothing to remove or add. It looks for gestures whose
    // entry has an empty event list, which is why "smile" goes and "blink", without an entry,
    // stays.
    model.switch_events({}, {});
    EXPECT_EQ(model._gesture_to_module.count("smile"), 0u);
    // A gesture no event ever used has no entry and is left alone.
    EXPECT_EQ(model._gesture_to_module.count("blink"), 1u);
}

TEST_F(ModelTest, GestureRemovedWhileActiveEndsByItselfWithoutNotices) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    auto smiler = event("smiler", {"smile"});
    add_events({smiler}, {"smiler"});
    head->set("head", "smiling", true);
    frame();
    ASSERT_EQ(model._active_gestures.size(), 1u);

    model.switch_events({"smiler"}, {});
    // Dropping the gesture and its module leaves the running instance in the active list; it is
    // the next frame that ends it.
    EXPECT_EQ(model._active_gestures.size(), 1u);
    take_log();
    // The module left the model and reset its tracker, so the instance fails its next update.
    frame();
    EXPECT_TRUE(model._active_gestures.empty());
    // The gesture's list of events went with its last event, so the ending instance has nobody to
    // notify.
    EXPECT_TRUE(take_log().empty());
}

TEST_F(ModelTest, SwitchingErrors) {
    try {
        // An unknown key is an error and not ignored, so a caller may pass only names the model
        // currently holds.
        model.switch_events({"ghost"}, {});
        FAIL() << "expected a failure";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "attempt to remove an event to the module that has not been added: ghost");
    }

    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    auto first = event("first", {"smile"});
    add_events({first}, {"e"});
    take_log();
    auto other = event("other", {"blink"});
    auto duplicate = event("duplicate", {"smile"});
    try {
        // The map is worked through in order: "x" is stored before the duplicate "e" stops the
        // call. There is no rollback, so after this error the model holds part of the switch.
        model.switch_events({}, {{"x", other}, {"e", duplicate}});
        FAIL() << "expected a failure";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "attempt to add an event to the module that has already been added: e");
    }
    // Earlier additions stay, set_up ran on the refused event, and the clean-up did not run.
    EXPECT_EQ(model._events.at("x"), other);
    EXPECT_EQ(model._events.at("e"), first);
    EXPECT_EQ(std::count(log->begin(), log->end(), "duplicate: set_up"), 1);
}

TEST_F(ModelTest, EventWithAGestureNeverAddedCanBeRemoved) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    // "ghost" was never added (a name missing from the gestures file).
    add_events({event("a", {"smile", "ghost"})}, {"a"});
    // Linking an event makes an entry for each gesture name it lists, whether or not a gesture of
    // that name exists. The clean-up therefore meets names it has no module for.
    EXPECT_EQ(model._gesture_to_events.count("ghost"), 1u);

    // A mode change, then the stop: neither fails over the missing gesture.
    EXPECT_NO_THROW(model.switch_events({"a"}, {{"b", event("b", {"ghost"})}}));
    EXPECT_EQ(model._gesture_to_events.count("smile"), 0u);
    EXPECT_NO_THROW(model.switch_events({"b"}, {}));
    EXPECT_TRUE(model._gesture_to_events.empty());
    // "smile" was the head's only gesture and left with event "a" in the first switch, so the
    // module is gone as well.
    EXPECT_TRUE(model.get_module_names().empty());
    // Asked directly, removing an unknown gesture is still an error.
    EXPECT_THROW(model.remove_gesture("ghost"), RuntimeError);
}

// ---- frame processing ----

TEST_F(ModelTest, ModelWithoutModulesStillUpdatesGesturesAndEvents) {
    auto tracker = std::make_shared<PositionTracker>("head", position_class<testing::FlagPosition>());
    auto gesture = std::make_shared<Gesture>("g", [](const PositionPtr&) { return true; }, tracker);
    // Put in by hand, because without a module nothing could create a gesture. Its condition is
    // true for any position, so the gesture survives the update and counts one held frame.
    model._active_gestures.push_back(gesture);
    auto always = event("always", {});
    // The event lists no gesture, so no notice could switch it on. The state is also asked when an
    // event is added, and the forced true makes it active from then on.
    always->forced_state = true;
    add_events({always}, {"always"});
    take_log();

    RawData record = frame();
    EXPECT_TRUE(record.get_bodyparts().empty());
    EXPECT_EQ(gesture->get_frames_held(), 1);
    EXPECT_EQ(take_log(), (Entries{"always: update", "always: get_state=1"}));
}

TEST_F(ModelTest, OneModuleRunsOnTheCallingThreadWithTheCallersFrame) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    head->set("head", "smiling", true);
    RawData record = frame();
    EXPECT_EQ(head->last_thread, std::this_thread::get_id());
    // Equal data pointers show that the frame was handed over without a copy. A detector that runs
    // alone and writes to its image would therefore change the caller's frame.
    EXPECT_EQ(head->last_image_data, image.data);
    EXPECT_EQ(record.get_bodyparts(), std::vector<std::string>{"head"});
    EXPECT_EQ(model._active_gestures.size(), 1u);
}

TEST_F(ModelTest, SeveralModulesRunOnWorkersWithTheirOwnCopiesAndMergeInOrder) {
    add_head();
    add_hand();
    model.add_gesture("head", "smile", {{"smiling", true}});
    model.add_gesture("hand", "pinch", {{"pinched", true}});
    head->set("head", "smiling", true);
    hand->set("Right", "pinched", true);
    // Set to false, not left unset: the part is still detected and appears in the record, but it
    // creates no gesture. That gives three body parts and two active gestures.
    hand->set("Left", "pinched", false);

    RawData record = frame();
    EXPECT_NE(head->last_thread, std::this_thread::get_id());
    EXPECT_NE(hand->last_thread, std::this_thread::get_id());
    // The id of a joined thread may be used again, so different ids here rely on both workers
    // being started before either is joined.
    EXPECT_NE(head->last_thread, hand->last_thread);
    EXPECT_NE(head->last_image_data, image.data);
    EXPECT_NE(hand->last_image_data, image.data);
    EXPECT_NE(head->last_image_data, hand->last_image_data);
    // The head module was added first, so its part leads whichever worker finishes first. Within
    // the hand module Left precedes Right although Right was set first.
    EXPECT_EQ(record.get_bodyparts(), (std::vector<std::string>{"head", "Left", "Right"}));
    EXPECT_EQ(model._active_gestures.size(), 2u);
}

// On a frame the camera did not deliver only the modules that do not look at the camera run (on
// the calling thread when one is left); with none of them, nothing runs, gestures and events alike.
TEST_F(ModelTest, FrameTheCameraDidNotDeliverRunsOnlyModulesWithoutCamera) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    head->set("head", "smiling", true);
    auto watcher = event("watcher", {"smile"});
    add_events({watcher}, {"watcher"});
    frame();
    take_log();
    // The second argument says that the camera delivered nothing. The head is the only module and
    // needs the camera, so the record stays empty, and "watcher" is not updated although it is
    // active.
    EXPECT_TRUE(model.process_frame(image, false).get_bodyparts().empty());
    EXPECT_EQ(head->calls, 1);
    EXPECT_TRUE(take_log().empty()) << "no gesture or event update on a frame with nothing new";

    // The flag belongs to the class record and is set before the module is made from it.
    hand_class._runs_without_camera = true;
    add_hand();
    model.add_gesture("hand", "pinch", {{"pinched", true}});
    hand->set("Right", "pinched", true);
    const RawData record = model.process_frame(image, false);
    EXPECT_EQ(head->calls, 1);
    EXPECT_EQ(hand->calls, 1);
    EXPECT_EQ(hand->last_thread, std::this_thread::get_id());
    EXPECT_EQ(record.get_bodyparts(), std::vector<std::string>{"Right"});
    // A delivered frame runs both modules, so each count rises from one to two.
    frame();
    EXPECT_EQ(head->calls, 2);
    EXPECT_EQ(hand->calls, 2);
}

TEST_F(ModelTest, WorkerFramesKeptByAModuleAreNotOverwritten) {
    add_head();
    // The second module matters: with the head alone the detector would get the caller's buffer,
    // which setTo() below overwrites in place, instead of a worker's copy.
    add_hand();
    model.add_gesture("head", "smile", {{"smiling", true}});
    model.add_gesture("hand", "pinch", {{"pinched", true}});
    head->keep_images = true;
    for (int value : {1, 2, 3}) {
        image.setTo(cv::Scalar::all(value));
        frame();
    }
    ASSERT_EQ(head->kept_images.size(), 3u);
    // The kept images must still read 1, 2 and 3. If a worker's copy were written again while a
    // detector holds it, an earlier image would show a later frame's value.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(head->kept_images[i].at<cv::Vec3b>(0, 0)[0], i + 1) << "frame " << i;
}

TEST_F(ModelTest, EventStateFollowsNoticesWithinTheFrame) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    // forced_state is left unset, so the state follows the notices: 1 once "smile" is active, 0
    // once it has ended.
    auto smiler = event("smiler", {"smile"});
    add_events({smiler}, {"smiler"});
    take_log();

    // Activated in the module step, so updated in the event step of the same frame.
    head->set("head", "smiling", true);
    frame();
    EXPECT_EQ(take_log(),
              (Entries{"smiler: activated smile@head", "smiler: get_state=1", "smiler: update", "smiler: get_state=1"}));

    // Fails its update: the deactivation notice comes before the event step, which skips it.
    head->set("head", "smiling", false);
    frame();
    EXPECT_EQ(take_log(), (Entries{"smiler: deactivated smile@head", "smiler: get_state=0"}));
    EXPECT_FALSE(is_active(smiler));
}

// Within a frame the events hear of a gesture and update in the mode's order, whatever order they
// were made and added in (and so wherever they lie in memory); a mode change reorders kept events.
TEST_F(ModelTest, EventsRunInTheModesOrderInEveryFrame) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    head->set("head", "smiling", true);
    std::vector<std::shared_ptr<LoggingEvent>> events;
    for (int round = 0; round < 20; ++round) {
        // Made in an order that changes from round to round, added in yet another.
        std::vector<std::string> names = {"a", "m", "z"};
        // Round 0 makes them as a, m, z, round 1 as m, z, a and round 2 as z, a, m; then the cycle
        // repeats.
        std::rotate(names.begin(), names.begin() + round % 3, names.end());
        std::map<std::string, std::shared_ptr<LoggingEvent>> made;
        for (const auto& name : names) {
            made[name] = event(name, {"smile"});
            events.push_back(made[name]);  // kept, so later rounds get other addresses
        }
        // The last argument lists the model's keys in the order the events are to run. It differs
        // from the a, m, z in which they are added, so running them in the order of adding would
        // fail the test.
        model.switch_events({}, {{"a", made["a"]}, {"m", made["m"]}, {"z", made["z"]}}, {"z", "a", "m"});
        // This frame activates the gesture and logs notices too. Its entries are thrown away so
        // that the next frame shows updates and state queries alone.
        frame();
        take_log();
        frame();
        EXPECT_EQ(take_log(), (Entries{"z: update", "z: get_state=1", "a: update", "a: get_state=1", "m: update",
                                       "m: get_state=1"}))
            << "round " << round;

        // The next mode keeps "m" and "z", adds "b" and lists them otherwise.
        auto b = event("b", {"smile"});
        events.push_back(b);
        // The new order applies to kept events as well: "z" ran before "m" until now and has to
        // run after it, although neither is removed or added again.
        model.switch_events({"a"}, {{"b", b}}, {"m", "b", "z"});
        take_log();
        head->set("head", "smiling", false);
        frame();
        EXPECT_EQ(take_log(), (Entries{"m: deactivated smile@head", "m: get_state=0", "b: deactivated smile@head",
                                       "b: get_state=0", "z: deactivated smile@head", "z: get_state=0"}))
            << "round " << round;
        head->set("head", "smiling", true);
        frame();
        Entries entries = take_log();
        // The three notices, each with its state query, make the first six entries; the updates
        // behind them are cut off. The min() keeps resize() from padding a shorter log with empty
        // strings.
        entries.resize(std::min<std::size_t>(entries.size(), 6));
        EXPECT_EQ(entries, (Entries{"m: activated smile@head", "m: get_state=1", "b: activated smile@head",
                                    "b: get_state=1", "z: activated smile@head", "z: get_state=1"}))
            << "round " << round;
        // The last events leave, and with them the gesture and its module.
        head->set("head", "smiling", false);
        // Ends the running gesture while its events are still there, so the next round starts
        // without an active instance. The switch then drops "smile" and the head module, which is
        // why both are added again, with the script set back to smiling.
        frame();
        model.switch_events({"m", "b", "z"}, {});
        head->set("head", "smiling", true);
        add_head();
        model.add_gesture("head", "smile", {{"smiling", true}});
    }
}

TEST_F(ModelTest, GestureEndingInItsFirstFrameIsAnnouncedTwice) {
    // The class record decides which gesture type its modules create. With OneShotGesture the
    // instance fails its update in the same frame that made it.
    head_class._gesture_class = gesture_class<OneShotGesture>();
    add_head();
    model.add_gesture("head", "nod", {{"nodding", true}});
    auto nodder = event("nodder", {"nod"});
    add_events({nodder}, {"nodder"});
    take_log();

    head->set("head", "nodding", true);
    frame();
    // There is no update entry: both notices come before the event step, and the second has
    // already put the state back to 0.
    EXPECT_EQ(take_log(), (Entries{"nodder: activated nod@head", "nodder: get_state=1", "nodder: deactivated nod@head",
                                   "nodder: get_state=0"}));
    EXPECT_TRUE(model._active_gestures.empty());
}

TEST_F(ModelTest, EventFalseAfterItsUpdateWaitsForTheNextNotice) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    model.add_gesture("head", "blink", {{"blinking", true}});
    auto once = event("once", {"smile", "blink"});
    once->forced_state = true;
    // Runs inside the event's update, so the event is active when its turn comes and false when
    // asked afterwards. The capture is by reference; a copied shared_ptr would make the event own
    // itself and never be freed.
    once->on_update = [&once] { once->forced_state = false; };
    add_events({once}, {"once"});
    take_log();

    frame();
    EXPECT_EQ(take_log(), (Entries{"once: update", "once: get_state=0"}));
    EXPECT_FALSE(is_active(once));
    // An inactive event is not asked for its state, so an event cannot come back on its own.
    frame();
    EXPECT_TRUE(take_log().empty());

    once->forced_state = true;
    // Setting forced_state alone would change nothing. The notice about "blink" makes the model
    // ask again, and the event then gets one more update.
    head->set("head", "blinking", true);
    frame();
    EXPECT_EQ(take_log(),
              (Entries{"once: activated blink@head", "once: get_state=1", "once: update", "once: get_state=0"}));
}

TEST_F(ModelTest, TwoInstancesOfOneGestureAreAnnouncedEachOnItsOwn) {
    add_hand();
    model.add_gesture("hand", "pinch", {{"pinched", true}});
    auto pincher = event("pincher", {"pinch"});
    // Held at false so that the event never becomes active: the log then contains notices and
    // state queries but no updates.
    pincher->forced_state = false;
    add_events({pincher}, {"pincher"});
    hand->set("Left", "pinched", true);
    hand->set("Right", "pinched", true);
    take_log();

    frame();
    Entries entries = take_log();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "pincher: activated pinch@Left"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "pincher: activated pinch@Right"), 1);

    hand->set("Left", "pinched", false);
    frame();
    // Notices go by instance, not by gesture name: Left ends and is announced, while Right stays
    // active and is not mentioned.
    EXPECT_EQ(take_log(), (Entries{"pincher: deactivated pinch@Left", "pincher: get_state=0"}));
    ASSERT_EQ(model._active_gestures.size(), 1u);
    EXPECT_EQ((*model._active_gestures.begin())->get_bodypart_name(), "Right");
}

TEST_F(ModelTest, FailingWorkerIsReportedAndTheFrameGoesOn) {
    add_head();
    add_hand();
    model.add_gesture("head", "smile", {{"smiling", true}});
    model.add_gesture("hand", "pinch", {{"pinched", true}});
    auto pincher = event("pincher", {"pinch"});
    add_events({pincher}, {"pincher"});
    head->set("head", "smiling", true);
    head->fail_with = "face model broke";
    hand->set("Left", "pinched", true);

    ::testing::internal::CaptureStderr();
    // Two modules are present, so the head runs on a worker. An exception there is written to
    // stderr together with the module's name and does not leave process_frame().
    RawData record = frame();
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("head"), std::string::npos) << report;
    EXPECT_NE(report.find("face model broke"), std::string::npos) << report;

    // The head's landmarks added before the failure are kept; its gesture is not created.
    EXPECT_EQ(record.get_bodyparts(), (std::vector<std::string>{"head", "Left"}));
    // The hand module's result is used as in any other frame: its gesture becomes active and
    // "pincher" is notified.
    ASSERT_EQ(model._active_gestures.size(), 1u);
    EXPECT_EQ((*model._active_gestures.begin())->get_name(), "pinch");
    EXPECT_TRUE(is_active(pincher));
}

TEST_F(ModelTest, FailuresOnTheFrameLoopThreadReachTheCaller) {
    add_head();
    model.add_gesture("head", "smile", {{"smiling", true}});
    auto always = event("always", {});
    always->forced_state = true;
    add_events({always}, {"always"});
    head->fail_with = "face model broke";
    take_log();
    // The head is the only module, so it runs on the calling thread, where its exception passes
    // straight through process_frame() instead of being reported.
    EXPECT_THROW(frame(), RuntimeError);
    EXPECT_TRUE(take_log().empty());  // the frame stopped before the event step

    // Two modules writing the same body part cannot be merged.
    head->fail_with.reset();
    head->set("head", "smiling", true);
    // The script is copied after "smiling" was set, so the second detector reports the same body
    // part with the same state. Both workers succeed, and the clash shows only in the merge.
    ModuleClass second_head = make_module_class({"head"}, std::make_shared<DetectorScript>(*head));
    model.add_module("eye", std::make_shared<Module>(second_head));
    model.add_gesture("eye", "stare", {{"smiling", true}});
    EXPECT_THROW(frame(), RuntimeError);
    // The merge fails before the gestures created by the two modules become active, so none of
    // them is left behind.
    EXPECT_TRUE(model._active_gestures.empty());
}

TEST_F(ModelTest, ManyFramesWithManyModules) {
    // Exercises the worker start, join and merge repeatedly (run under a thread sanitizer too).
    std::vector<std::shared_ptr<DetectorScript>> scripts;
    std::vector<ModuleClass> classes;
    // With room for five, push_back() does not move earlier records, so the address of a record
    // that a module was made from stays valid as long as the vector lives.
    classes.reserve(5);
    for (int i = 0; i < 5; ++i) {
        scripts.push_back(std::make_shared<DetectorScript>());
        classes.push_back(make_module_class({"part" + std::to_string(i)}, scripts.back()));
        model.add_module("m" + std::to_string(i), std::make_shared<Module>(classes.back()));
        model.add_gesture("m" + std::to_string(i), "g" + std::to_string(i), {{"on", true}});
    }
    for (int f = 0; f < 200; ++f) {
        // Each part changes every three frames, with neighbours opposite: part0 is on in frames 0
        // to 2 and off in 3 to 5, part1 the other way round. Gestures therefore start and end
        // throughout the run.
        for (int i = 0; i < 5; ++i) scripts[i]->set("part" + std::to_string(i), "on", (f / 3 + i) % 2 == 0);
        RawData record = frame();
        // A part that is off is still detected, so a missing one would mean that a worker's result
        // was lost.
        ASSERT_EQ(record.get_bodyparts().size(), 5u);
    }
    for (const auto& script : scripts) EXPECT_EQ(script->calls, 200);
}

}  // namespace
}  // namespace vexmoro
