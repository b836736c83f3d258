// The mode controller: start-up mode, labels, requests, stepping, saving the current mode, modes
// that need a handler the machine lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/model.hpp"
#include "mode_controller.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "platform/unavailable_backend.hpp"
#include "tools/json_editors/mode_editor.hpp"
#include "tools/json_editors/mode_file.hpp"
#include "wiring_fixture.hpp"

using namespace vexmoro;
using namespace vexmoro::testing;

namespace {

class ModeControllerTest : public WiringTest {
protected:
    void SetUp() override {
        WiringTest::SetUp();
        load_mode_controller_settings(true);
    }
    std::string file_mode() { return root_->read_json("mode_controller.json")["current_mode"].as_text(); }
};

TEST_F(ModeControllerTest, StartsInTheFilesModeWithItsLabel) {
    Model model;
    auto view = make_view();
    ModeController controller(context_, model, view.get());
    EXPECT_EQ(controller.current_mode(), "mode_a");
    EXPECT_EQ(FakeEventType::live_labels(), (std::vector<std::string>{"a", "shared"}));
    EXPECT_EQ(label(*view), "Mode A");
    // Both events' gestures came with one head module.
    EXPECT_EQ(model.get_module_names(), std::vector<std::string>{"head"});
    EXPECT_EQ(modules_.counts["head"]->created, 1);

    // A mode without a label shows its own name; the label is updated after each switch.
    controller.set_next_mode(Value("mode_c"));
    controller.change_mode_if_needed();
    EXPECT_EQ(label(*view), "mode_c");
    EXPECT_EQ(FakeEventType::live_labels(), std::vector<std::string>{"c"});
    // No event uses a head gesture any more: the module left the model.
    EXPECT_TRUE(model.get_module_names().empty());
}

TEST_F(ModeControllerTest, WithoutShowModeNameTheViewIsNeverTouched) {
    root_->set_config("general/view/show_mode_name", false);
    load_mode_controller_settings(true);
    Model model;
    auto view = make_view();
    ModeController controller(context_, model, view.get());
    controller.set_next_mode(Value("mode_b"));
    controller.change_mode_if_needed();
    EXPECT_EQ(view->element("active_mode_name"), nullptr);
}

TEST_F(ModeControllerTest, ARequestForTheCurrentModeChangesNothing) {
    Model model;
    auto view = make_view();
    ModeController controller(context_, model, view.get());
    const std::string before = root_->read_file("mode_controller.json");
    auto shared = FakeEventType::live_one("shared");
    controller.set_next_mode(Value("mode_a"));
    controller.change_mode_if_needed();
    EXPECT_EQ(root_->read_file("mode_controller.json"), before);
    EXPECT_EQ(FakeEventType::live_one("shared"), shared);
    EXPECT_EQ(FakeEvent::log()->back(), "set_up shared");
}

TEST_F(ModeControllerTest, StepsFollowTheIterationOrderFromTheCurrentMode) {
    struct Case {
        bool joypad;
        std::vector<Value> requests;
        std::string expected;
    } cases[] = {
        // Two steps before one frame select the same mode; joystick is passed over once.
        {false, {Value(), Value()}, "mode_b"},
        {true, {Value()}, "joystick"},
        // A named request is always taken, joystick included.
        {false, {Value("joystick")}, "joystick"},
        // The last request wins; a step is counted from the current mode, not the pending one.
        {false, {Value("mode_c"), Value()}, "mode_b"},
        {true, {Value(), Value("mode_c")}, "mode_c"},
    };
    for (const auto& c : cases) {
        root_->write_file("mode_controller.json", kWiringModes);
        root_->set_config("general/joypad-enabled", c.joypad);
        load_mode_controller_settings(true);
        Model model;
        ModeController controller(context_, model, nullptr);
        for (const auto& r : c.requests) controller.set_next_mode(r);
        controller.change_mode_if_needed();
        EXPECT_EQ(controller.current_mode(), c.expected) << "joypad " << c.joypad;
        controller.close();
    }
}

TEST_F(ModeControllerTest, SharedEventsStayAndOthersAreReplaced) {
    Model model;
    ModeController controller(context_, model, nullptr);
    auto shared = FakeEventType::live_one("shared");
    auto a = FakeEventType::live_one("a");
    FakeEvent::log()->clear();

    controller.set_next_mode(Value("mode_b"));
    controller.change_mode_if_needed();
    EXPECT_EQ(FakeEventType::live_one("shared"), shared);
    EXPECT_TRUE(a->deactivated);
    EXPECT_EQ(FakeEventType::live_labels(), (std::vector<std::string>{"b", "shared"}));
    // The new event is built and bound before the old one is switched out.
    EXPECT_EQ(*FakeEvent::log(), (std::vector<std::string>{"construct b", "bind b", "force_deactivate a", "set_up b"}));
    EXPECT_EQ(file_mode(), "mode_b");

    // Going back builds a new object for event_a.
    controller.set_next_mode(Value("mode_a"));
    controller.change_mode_if_needed();
    EXPECT_NE(FakeEventType::live_one("a"), a);
}

TEST_F(ModeControllerTest, TriggersRequestModesForTheNextFrame) {
    Model model;
    ModeController controller(context_, model, nullptr);
    FakeEventType::live_one("a")->fire("fire");
    EXPECT_EQ(controller.current_mode(), "mode_a");
    EXPECT_EQ(controller.next_mode(), "mode_b");
    controller.change_mode_if_needed();
    EXPECT_EQ(controller.current_mode(), "mode_b");
    // event_b steps on through the iteration order.
    FakeEventType::live_one("b")->fire("fire");
    controller.change_mode_if_needed();
    EXPECT_EQ(controller.current_mode(), "mode_c");
}

// A mode whose module cannot be made here (its model files are missing) runs without it; like a
// mode that cannot be used at all, it is not stored as the mode to start in.
TEST_F(ModeControllerTest, AModeThatRunsWithoutAModuleIsUsedButNotStored) {
    Model model;
    ModeController controller(context_, model, nullptr);
    controller.set_next_mode(Value("mode_c"));
    controller.change_mode_if_needed();
    ASSERT_EQ(file_mode(), "mode_c");

    modules_.counts["head"]->files_missing = true;
    controller.set_next_mode(Value("mode_b"));
    ::testing::internal::CaptureStderr();
    controller.change_mode_if_needed();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "The module 'head' is not available. its model files are missing\n"
                   "The mode mode_b is in use but not stored for the next start: it runs without the module 'head' "
                   "here\n");
    EXPECT_EQ(controller.current_mode(), "mode_b");
    EXPECT_EQ(controller.modules_missing(), NameList{"head"});
    EXPECT_EQ(file_mode(), "mode_c");

    // With the module there again, the next mode is stored.
    modules_.counts["head"]->files_missing = false;
    controller.set_next_mode(Value("mode_a"));
    controller.change_mode_if_needed();
    EXPECT_TRUE(controller.modules_missing().empty());
    EXPECT_EQ(file_mode(), "mode_a");
}

TEST_F(ModeControllerTest, IdleModesAreNotRemembered) {
    Model model;
    auto view = make_view();
    ModeController controller(context_, model, view.get());
    controller.set_next_mode(Value("idle_mode"));
    controller.change_mode_if_needed();
    EXPECT_EQ(FakeEventType::live_labels(), std::vector<std::string>{"c"});
    EXPECT_EQ(label(*view), "idle_mode");
    EXPECT_EQ(file_mode(), "mode_a");
}

// The controller owns the mode: it publishes each mode before that mode's events are set up, so
// they see the mode they are set up for; a switch that fails leaves the mode it stayed in.
TEST_F(ModeControllerTest, PublishesEachModeBeforeItsEventsAreSetUp) {
    Model model;
    ModeController controller(context_, model, nullptr);
    EXPECT_EQ(context_.mode(), "mode_a");
    EXPECT_EQ(FakeEventType::live_one("a")->mode_at_set_up, "mode_a");

    controller.set_next_mode(Value("mode_b"));
    controller.change_mode_if_needed();
    EXPECT_EQ(context_.mode(), "mode_b");
    EXPECT_EQ(FakeEventType::live_one("b")->mode_at_set_up, "mode_b");

    controller.set_next_mode(Value("broken"));
    EXPECT_THROW(controller.change_mode_if_needed(), KeyError);
    EXPECT_EQ(context_.mode(), "mode_b");

    controller.set_next_mode(Value("idle_mode"));
    controller.change_mode_if_needed();
    EXPECT_EQ(context_.mode(), "idle_mode");
    EXPECT_FALSE(context_.mode_traits().stored);
    EXPECT_EQ(FakeEventType::live_one("c")->mode_at_set_up, "idle_mode");
}

// Within a frame the events run in the order their mode lists them, and so do the handler calls
// they make, the same in every run: here each event presses a key as it updates.
TEST_F(ModeControllerTest, HandlerCallsWithinAFrameComeInTheModesOrder) {
    const std::pair<const char*, const char*> keys[] = {{"esc", "escape"}, {"enter", "enter"}, {"space", "space"}};
    for (const auto& [event, function] : keys) {
        root_->set("events.json", std::string("key_") + event,
                   Value::map({{"type", Value("FakeEvent")},
                               {"args", Value::map({{"label", Value(event)}, {"active", Value(true)}})},
                               {"triggers", Value::map({{"fire", Value::list({Value("Keyboard"), Value(function)})}})},
                               {"bodypart_names_to_type", Value::map({{"head", Value("part")}})}}));
    }
    root_->set("mode_controller.json", "modes/keys_a",
               Value::list({Value("key_space"), Value("key_esc"), Value("key_enter")}));
    root_->set("mode_controller.json", "modes/keys_b",
               Value::list({Value("key_enter"), Value("key_space"), Value("key_esc")}));
    root_->set("mode_controller.json", "current_mode", Value("keys_a"));
    auto backend = std::make_shared<platform::RecordingBackend>();
    backend->cursor = {50, 50};
    platform::ScopedServices services(platform::make_recording_services(backend));
    // The virtual keys pressed (key downs) since the last call.
    auto pressed = [&backend] {
        std::vector<int> vks;
        for (const auto& r : backend->inputs)
            if (r.type == platform::INPUT_KEYBOARD && !(r.ki.dwFlags & platform::KEYEVENTF_KEYUP)) vks.push_back(r.ki.wVk);
        backend->inputs.clear();
        return vks;
    };
    const cv::Mat frame(4, 4, CV_8UC3, cv::Scalar(0));
    const int esc = 0x1B, enter = 0x0D, space = 0x20;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        Model model;
        ModeController controller(context_, model, nullptr);
        pressed();
        model.process_frame(frame);
        EXPECT_EQ(pressed(), (std::vector<int>{space, esc, enter}));
        // The next mode keeps every event and lists them otherwise: they run in its order.
        controller.set_next_mode(Value("keys_b"));
        controller.change_mode_if_needed();
        model.process_frame(frame);
        EXPECT_EQ(pressed(), (std::vector<int>{enter, space, esc}));
        controller.close();
        root_->set("mode_controller.json", "current_mode", Value("keys_a"));
    }
}

TEST_F(ModeControllerTest, CloseRemovesTheCurrentModesEventsEvenWithAChangePending) {
    Model model;
    ModeController controller(context_, model, nullptr);
    controller.set_next_mode(Value("mode_c"));
    controller.close();
    EXPECT_TRUE(FakeEventType::live_labels().empty());
    EXPECT_EQ(file_mode(), "mode_a");
}

TEST_F(ModeControllerTest, AnUnknownOrBrokenModeFailsOnceAndIsDropped) {
    Model model;
    ModeController controller(context_, model, nullptr);
    // The refusal names the mode file, and for an event the file lacks, the mode that names it.
    const std::string modes = root_->file("mode_controller.json");
    const std::pair<std::string, std::string> cases[] = {
        {"no_such_mode", "'no_such_mode' is not a mode of " + modes},
        {"broken", modes + ": modes/broken names the event \"no_such_event\", which " + root_->file("events.json") +
                       " lacks"},
    };
    for (const auto& [bad, message] : cases) {
        controller.set_next_mode(Value(bad));
        try {
            controller.change_mode_if_needed();
            ADD_FAILURE() << bad;
        } catch (const KeyError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(controller.current_mode(), "mode_a");
        EXPECT_NO_THROW(controller.change_mode_if_needed()) << bad;
        EXPECT_EQ(FakeEventType::live_labels(), (std::vector<std::string>{"a", "shared"}));
        EXPECT_EQ(file_mode(), "mode_a");
    }
    // The controller carries on normally afterwards.
    controller.set_next_mode(Value("mode_b"));
    controller.change_mode_if_needed();
    EXPECT_EQ(controller.current_mode(), "mode_b");
}

TEST_F(ModeControllerTest, SavingTheCurrentModeKeepsModesOtherEditorsSaved) {
    Model model;
    ModeController controller(context_, model, nullptr);
    {
        // Another writer (a host, the gesture recorder) adds a mode after the controller read the file.
        ModeEditor other;
        other.add("modes", "recorded");
        other.save();
    }
    controller.set_next_mode(Value("mode_b"));
    controller.change_mode_if_needed();
    Value saved = root_->read_json("mode_controller.json");
    EXPECT_EQ(saved["current_mode"], Value("mode_b"));
    EXPECT_TRUE(saved["modes"].contains("recorded"));
    EXPECT_EQ(controller.mode_file()->last_stored_mode(), std::optional<std::string>("mode_b"));
}

// The stored mode only decides where the next start begins: a mode file that cannot take it leaves
// the change in force with one line naming the file, and the change after it is stored again once
// the file is mended.
TEST_F(ModeControllerTest, AModeFileThatCannotTakeTheModeLeavesTheChangeInForce) {
    namespace fs = std::filesystem;
    const std::string file = root_->file("mode_controller.json");
    const std::string original = root_->read_file("mode_controller.json");
    const std::string kept = " is in use but not stored for the next start: ";
    struct Case {
        std::string name;
        std::function<void()> spoil;
        std::string line_start;  // what the line says up to its advice
        std::string advice;
    } cases[] = {
        {"read-only", [&] { fs::permissions(file, fs::perms::owner_write | fs::perms::group_write |
                                                      fs::perms::others_write, fs::perm_options::remove); },
         "The mode mode_b" + kept + "Cannot write " + file + ": Permission denied",
         " (make the file writable: the next mode change is stored)\n"},
        {"removed", [&] { root_->remove_file("mode_controller.json"); },
         "The mode mode_b" + kept + "Missing data file: " + file,
         " (mend the file: the next mode change is stored)\n"},
        {"spoilt", [&] { root_->write_file("mode_controller.json", "{\"modes\": "); },
         "The mode mode_b" + kept + file, " (mend the file: the next mode change is stored)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root_->write_file("mode_controller.json", original);
        Model model;
        auto view = make_view();
        ModeController controller(context_, model, view.get());
        c.spoil();
        const std::string spoilt = fs::exists(file) ? root_->read_file("mode_controller.json") : "";
        const auto mode_before = fs::exists(file) ? fs::status(file).permissions() : fs::perms::none;

        controller.set_next_mode(Value("mode_b"));
        ::testing::internal::CaptureStderr();
        EXPECT_NO_THROW(controller.change_mode_if_needed());
        const std::string out = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.rfind(c.line_start, 0), 0u) << out;
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), c.advice.size())), c.advice) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(controller.current_mode(), "mode_b");
        EXPECT_EQ(context_.mode(), "mode_b");
        EXPECT_EQ(label(*view), "Mode B");
        EXPECT_EQ(FakeEventType::live_labels(), (std::vector<std::string>{"b", "shared"}));
        EXPECT_EQ(controller.mode_file()->last_stored_mode(), std::nullopt);
        EXPECT_EQ(fs::exists(file) ? root_->read_file("mode_controller.json") : "", spoilt);
        if (fs::exists(file)) {
            EXPECT_EQ(fs::status(file).permissions(), mode_before);
        }

        // Mended while the program runs: the next change is stored.
        fs::remove(file);
        root_->write_file("mode_controller.json", original);
        controller.set_next_mode(Value("mode_c"));
        controller.change_mode_if_needed();
        EXPECT_EQ(file_mode(), "mode_c");
        controller.close();
    }
}

TEST_F(ModeControllerTest, ConstructionFailsForAStartModeThatIsNoMode) {
    root_->set("mode_controller.json", "current_mode", Value("gone"));
    Model model;
    EXPECT_THROW(ModeController(context_, model, nullptr), KeyError);
    EXPECT_TRUE(FakeEventType::live_labels().empty());
}

TEST_F(ModeControllerTest, AStepFromAModeWithoutANextOneNamesTheMissingEntry) {
    root_->set("mode_controller.json", "iteration_order", Value::map());
    Model model;
    ModeController controller(context_, model, nullptr);
    try {
        controller.set_next_mode();
        ADD_FAILURE() << "stepped to " << controller.next_mode();
    } catch (const KeyError& e) {
        EXPECT_EQ(std::string(e.what()), root_->file("mode_controller.json") + ": iteration_order/mode_a is missing");
    }
    EXPECT_EQ(controller.next_mode(), "mode_a");
    controller.close();
}

}  // namespace

namespace {

// Mode names are texts however they look: a name of digits or with a full stop is stored as that
// text, and the next start begins in that mode.
TEST_F(ModeControllerTest, ModeNamesThatLookLikeNumbersAreSavedAsText) {
    for (const std::string name : {"2", "v1.2", "true", "[1]"}) {
        root_->set("mode_controller.json", "modes/" + name, Value::list({Value("event_b")}));
        {
            Model model;
            ModeController controller(context_, model, nullptr);
            controller.set_next_mode(Value(name));
            controller.change_mode_if_needed();
            EXPECT_EQ(controller.current_mode(), name);
            controller.close();
        }
        EXPECT_EQ(root_->read_json("mode_controller.json")["current_mode"], Value(name)) << name;
        Model model;
        ModeController restarted(context_, model, nullptr);
        EXPECT_EQ(restarted.current_mode(), name);
        restarted.close();
        root_->set("mode_controller.json", "current_mode", Value("mode_a"));
    }
}

}  // namespace

namespace {

// A mode that binds the game controller, on a machine without one (no /dev/uinput): the mode is
// refused with a console line and the frames go on, rather than stopping the program.
class UnavailableHandlerTest : public ModeControllerTest {
protected:
    void SetUp() override {
        ModeControllerTest::SetUp();
        root_->set("events.json", "event_pad",
                   Value::map({{"type", Value("FakeEvent")},
                               {"args", Value::map({{"label", Value("pad")}})},
                               {"triggers", Value::map({{"fire", Value::list({Value("GamingJoystick"),
                                                                              Value("press_action")})}})},
                               {"bodypart_names_to_type", Value::map({{"head", Value("part")}})}}));
        root_->set("mode_controller.json", "modes/joystick", Value::list({Value("event_pad"), Value("event_c")}));
    }
    platform::Services without_controller() {
        platform::Services services = platform::make_recording_services(std::make_shared<platform::RecordingBackend>());
        services.game_controller = std::make_shared<platform::UnavailableGameControllerBus>();
        return services;
    }
};

TEST_F(UnavailableHandlerTest, ASwitchIntoTheModeIsRefusedAndTheCurrentModeStays) {
    platform::ScopedServices services(without_controller());
    struct Case {
        bool joypad;
        Value request;
    } cases[] = {{false, Value("joystick")}, {true, Value()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.joypad);
        root_->set_config("general/joypad-enabled", c.joypad);
        load_mode_controller_settings(true);
        Model model;
        auto view = make_view();
        ModeController controller(context_, model, view.get());
        const auto a = FakeEventType::live_one("a");
        controller.set_next_mode(c.request);
        ::testing::internal::CaptureStderr();
        EXPECT_NO_THROW(controller.change_mode_if_needed());
        const std::string out = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "The mode joystick cannot be used: no game controller can be made here; staying in mode_a\n");
        EXPECT_EQ(controller.current_mode(), "mode_a");
        EXPECT_EQ(context_.mode(), "mode_a");
        EXPECT_EQ(controller.next_mode(), "mode_a") << "the request is dropped, not tried every frame";
        EXPECT_EQ(FakeEventType::live_one("a"), a);
        EXPECT_FALSE(a->deactivated);
        EXPECT_EQ(FakeEventType::live_labels(), (std::vector<std::string>{"a", "shared"}));
        EXPECT_EQ(label(*view), "Mode A");
        EXPECT_EQ(file_mode(), "mode_a");
        // Other modes still switch in.
        controller.set_next_mode(Value("mode_c"));
        controller.change_mode_if_needed();
        EXPECT_EQ(controller.current_mode(), "mode_c");
        controller.close();
        root_->set("mode_controller.json", "current_mode", Value("mode_a"));
    }
}

TEST_F(UnavailableHandlerTest, AStartInTheModeStartsInTheModeAfterIt) {
    platform::ScopedServices services(without_controller());
    root_->set("mode_controller.json", "current_mode", Value("joystick"));
    {
        Model model;
        auto view = make_view();
        ::testing::internal::CaptureStderr();
        ModeController controller(context_, model, view.get());
        const std::string out = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("The mode joystick cannot be used: no game controller can be made here"), std::string::npos)
            << out;
        EXPECT_NE(out.find("; starting in mode_b\n"), std::string::npos) << out;
        EXPECT_EQ(controller.current_mode(), "mode_b");
        EXPECT_EQ(context_.mode(), "mode_b");
        EXPECT_EQ(controller.next_mode(), "mode_b");
        EXPECT_EQ(label(*view), "Mode B");
        EXPECT_EQ(FakeEventType::live_labels(), (std::vector<std::string>{"b", "shared"}));
        controller.close();
    }
    // A mode without a follower cannot give way: the start fails with the reason.
    root_->erase("mode_controller.json", "iteration_order/joystick");
    Model model;
    EXPECT_THROW(ModeController(context_, model, nullptr), HandlerUnavailableError);
    EXPECT_TRUE(FakeEventType::live_labels().empty());
}

}  // namespace
