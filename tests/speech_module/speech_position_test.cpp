// The speech position's matching and the one-frame life of speech gestures, on a model with a speech
// module that hears what the test says.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/errors.hpp"
#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"
#include "speech_module/speech_gesture.hpp"
#include "speech_module/speech_position.hpp"
#include "support/speech_scene.hpp"

namespace vexmoro {
namespace {

// The phrase travels as the name of the map's only landmark and the coordinates stay at their
// defaults. An empty phrase still gives a map with one entry, named "", which is a different input
// from the null map used further down.
LandmarkMapPtr heard(const std::string& phrase) {
    auto map = std::make_shared<LandmarkMap>();
    map->set(phrase, Landmark{});
    return map;
}

TEST(SpeechPosition, TheLongestUsedNameInThePhraseIsTheOneTruePrimitive) {
    // In `matched`, nullptr and "" mean different things: no name matches, or the empty name is
    // the match.
    struct Case {
        const char* phrase;
        NameSet used;
        const char* matched;  // nullptr: none
    } cases[] = {
        {"open the mouse menu", {"open", "mouse menu"}, "mouse menu"},  // longer wins, though later
        {"please open mouse", {"open", "open mouse", "mouse"}, "open mouse"},
        {"book", {"ok"}, "ok"},                                          // inside a word
        {"next mode", {"Next Mode"}, nullptr},                            // case matters
        {"anything", {"", "nothing"}, ""},                                // empty name in every phrase
        {"", {"", "click"}, ""},
        {"", {"click"}, nullptr},                                         // empty phrase
        {"zoom in", {"zoom in", "zoom out"}, "zoom in"},
        {"café au lait", {"café", "cafe au"}, "café"},                    // length in characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phrase);
        SpeechPosition position(heard(c.phrase), c.used);
        for (const auto& name : c.used) {
            // The null check comes first because comparing a std::string with a null pointer is
            // undefined.
            const bool is_match = c.matched && name == c.matched;
            // Names that lose are expected to be absent, not false. For "please open mouse" only
            // "open mouse" is true, while "open" and "mouse" give nullopt although the phrase
            // contains both.
            EXPECT_EQ(position.get_primitive(name), is_match ? PrimitiveState(true) : std::nullopt) << name;
        }
        EXPECT_EQ(position.get_primitive("never used"), std::nullopt);
        EXPECT_EQ(position.get_primitives_names(), c.used);
    }
}

TEST(SpeechPosition, WithoutRawDataOrUsedNames) {
    SpeechPosition nothing(nullptr, NameSet{"click"});
    EXPECT_EQ(nothing.get_primitive("click"), std::nullopt);
    EXPECT_FALSE(nothing.current_phrase());
    // Missing raw data is accepted above, but missing used names must already fail in the
    // constructor.
    EXPECT_THROW(SpeechPosition(heard("click"), std::nullopt), TypeError);
    EXPECT_THROW(nothing.get_landmark("click"), NotImplementedError);
}

TEST(SpeechGesture, TrueOnlyAtItsFirstUpdateAndStoresEveryPosition) {
    auto tracker = std::make_shared<PositionTracker>("speech", position_class<SpeechPosition>());
    // The condition returns true every time, so the false results of the second and third update
    // can only come from the gesture's own one-frame rule.
    SpeechGesture gesture("click", [](const PositionPtr&) { return true; }, tracker);
    EXPECT_TRUE(gesture.update());
    EXPECT_FALSE(gesture.update());
    EXPECT_FALSE(gesture.update());
    // The two updates that returned false must have stored their positions too.
    EXPECT_EQ(gesture.get_frames_stored(), 3);
}

// The run context of the events made here, which keep none of its state.
RunContext context;

std::shared_ptr<GestureEvent> event_for(const std::string& phrase) {
    return GestureEvents::get_event("SpeechEvent")(Value::map({{"phrase", Value(phrase)}}), context);
}

// Frame numbers of each phrase's trigger calls.
std::vector<std::pair<int, std::string>> fired(const testing::SpeechScene& scene) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& call : scene.calls) out.emplace_back(call.frame, call.trigger);
    // Sorting by frame and then by trigger keeps the comparison independent of the order of calls
    // within one frame.
    std::sort(out.begin(), out.end());
    return out;
}

// With open, close and open mouse used: one activation each time a name becomes the matched command.
TEST(SpeechModuleFrames, ACommandActivatesOncePerAppearance) {
    testing::SpeechScene scene;
    for (const char* name : {"open", "close", "open mouse"}) {
        scene.add_gesture(name);
        scene.add_event(name, event_for(name), {name});
    }
    // Frames count from 1. Frame 3 repeats "open" and stays silent, frame 4 passes the match to
    // the longer "open mouse", and the empty frame 5 lets "open" fire again at 6. The extra word
    // in frame 8 does not prevent the match.
    for (const char* phrase : {"", "open", "open", "open mouse", "", "open", "open", "open mouse please", "close"}) {
        scene.frame(phrase);
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {2, "open"}, {4, "open mouse"}, {6, "open"}, {8, "open mouse"}, {9, "close"}};
    EXPECT_EQ(fired(scene), expected);
}

TEST(SpeechModuleFrames, GesturesThatNeedMoreThanOneTrueCommandNeverActivate) {
    testing::SpeechScene scene;
    // An unmatched name has no value rather than false, so a primitive that requires false is not
    // met even by "hello".
    scene.add_gesture("not click", {Primitive{"click", false}});
    scene.add_gesture("both", {Primitive{"copy", true}, Primitive{"paste", true}});
    scene.add_gesture("click");
    for (const char* name : {"not click", "both", "click"}) scene.add_event(name, event_for(name), {name});
    // "copy paste" contains both names, but only the longer "paste" becomes true, which leaves
    // "both" without its "copy".
    for (const char* phrase : {"", "copy paste", "paste", "hello", "click"}) scene.frame(phrase);
    const std::vector<std::pair<int, std::string>> expected = {{5, "click"}};
    EXPECT_EQ(fired(scene), expected);
}

TEST(SpeechModuleFrames, ANewNameFiresAtOnceWhenThePhraseAlreadyHoldsIt) {
    testing::SpeechScene scene;
    scene.add_gesture("click");
    scene.add_event("click", event_for("click"), {"click"});
    scene.frame("click");  // the module's first frame
    // No gesture uses "zoom in" yet, so frame 2 triggers nothing.
    scene.frame("zoom in");
    scene.add_gesture("zoom in");
    scene.add_event("zoom in", event_for("zoom in"), {"zoom in"});
    // The phrase is unchanged since frame 2, but the name is new among the used ones, so it fires
    // here at frame 3 and not again at frame 4.
    scene.frame("zoom in");
    scene.frame("zoom in");
    const std::vector<std::pair<int, std::string>> expected = {{1, "click"}, {3, "zoom in"}};
    EXPECT_EQ(fired(scene), expected);
}

}  // namespace
}  // namespace vexmoro
