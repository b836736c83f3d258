// Speaker identification through the real voice listener, fed by a recogniser that reports speaker
// vectors: the notice, the watcher that shows the locked speaker, which phrases a lock lets through,
// and that its thread sleeps while it waits and ends with the system.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <functional>

#include "gesture_event_handlers/speaker_identification.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "speech_module/listener_fakes.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/display_elements/status_labels.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// Message boxes that run a callback while "open" and close at once.
class WatchedMessageBoxes : public platform::MessageBoxes {
public:
    int message_box(const std::string&, const std::string&, uint32_t) override { return platform::IDOK; }
    int timed_message_box(const std::string& text, const std::string& caption, uint32_t, uint32_t timeout_ms) override {
        shown.push_back(caption + "|" + std::to_string(timeout_ms) + "|" + text);
        if (while_open) while_open();
        return platform::IDTIMEOUT;
    }
    std::vector<std::string> shown;
    std::function<void()> while_open;
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

class SpeakerIdentificationTest : public ::testing::Test {
protected:
    SpeakerIdentificationTest() {
        auto services = platform::make_recording_services(std::make_shared<platform::RecordingBackend>());
        services.message_boxes = boxes;
        scoped.emplace(services);
        // Written by enrolment: a file of this test's own, not a link to the repository's.
        root.write_file("speaker_data.csv", "");
        Ask_QELO::set_up_component();
        Ask_QELO::_speaker_identification = false;
        Ask_QELO::_locked_speaker = -1;
    }

    // A final phrase spoken with a speaker vector.
    void say(const std::string& text, const std::string& vector) {
        ASSERT_TRUE(listener.say(listener.model->answer(true, R"({"text": ")" + text + R"(", "spk": )" + vector + "}")));
    }
    std::pair<bool, bool> shown() {
        auto* id = dynamic_cast<SpeakerIdElement*>(view.element("speaker_identification_element"));
        auto* locked = dynamic_cast<SpeakerLockedElement*>(view.element("speaker_locked_element"));
        return {id && id->_speaker_id, locked && locked->_speaker_locked};
    }
    std::string speaker_table() {
        std::ifstream in(root.file("speaker_data.csv"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testing::ScopedDataRoot root;
    std::shared_ptr<WatchedMessageBoxes> boxes = std::make_shared<WatchedMessageBoxes>();
    std::optional<platform::ScopedServices> scoped;
    testing::ListenerFixture listener;
    View view{true, true, std::make_unique<testing::NullWindow>()};
};

TEST_F(SpeakerIdentificationTest, TheFirstVoiceIsLockedAndOnlyItIsHeardUntilTheStop) {
    SpeakerIdentification identification(&view);
    Ask_QELO::get().start();
    bool running_while_open = true;
    boxes->while_open = [&] { running_while_open = identification.get_is_running(); };
    ::testing::internal::CaptureStderr();
    identification.start_speaker_identification();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The placeholder folder holds no speaker model: said once, and identification runs on.
    EXPECT_NE(printed.find("speaker identification cannot tell voices apart"), std::string::npos) << printed;
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0], std::string("Speaker Identification Process|10000|") + SpeakerIdentification::kNoticeText);
    EXPECT_FALSE(running_while_open);
    EXPECT_TRUE(identification.get_is_running());
    EXPECT_EQ(shown(), std::make_pair(true, false));

    say("hello", "[1.0, 0.0, 0.2]");
    EXPECT_TRUE(eventually([&] { return shown() == std::make_pair(false, true); }));
    EXPECT_EQ(Ask_QELO::_locked_speaker, 0);
    EXPECT_EQ(speaker_table(), "speaker_1,1.0,0.0,0.2\n");
    EXPECT_EQ(Ask_QELO::get().current_phrase(), "hello");
    say("another voice", "[0.0, 1.0, 0.0]");
    EXPECT_EQ(Ask_QELO::get().current_phrase(), "hello");
    say("the same voice", "[0.9, 0.1, 0.2]");
    EXPECT_EQ(Ask_QELO::get().current_phrase(), "the same voice");
    say("no vector", "null");
    EXPECT_EQ(Ask_QELO::get().current_phrase(), "no vector");
    EXPECT_TRUE(identification.get_is_running());

    identification.stop_speaker_identification();
    EXPECT_EQ(shown(), std::make_pair(false, false));
    EXPECT_EQ(Ask_QELO::_locked_speaker, -1);
    EXPECT_FALSE(Ask_QELO::_speaker_identification);
    say("anyone", "[0.0, 1.0, 0.0]");
    EXPECT_EQ(Ask_QELO::get().current_phrase(), "anyone");

    // A known voice is found again, not enrolled twice.
    identification.start_speaker_identification();
    say("me again", "[1.0, 0.05, 0.2]");
    EXPECT_TRUE(eventually([&] { return shown() == std::make_pair(false, true); }));
    EXPECT_EQ(Ask_QELO::_locked_speaker, 0);
    EXPECT_EQ(speaker_table(), "speaker_1,1.0,0.0,0.2\n");
    identification.stop_speaker_identification();
}

TEST_F(SpeakerIdentificationTest, TheWatcherSleepsWhileItWaitsAndEndsWithTheSystem) {
    auto identification = std::make_unique<SpeakerIdentification>(&view);
    identification->start_speaker_identification();
    const double before = cpu_seconds();
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(cpu_seconds() - before, 0.1);
    EXPECT_EQ(shown(), std::make_pair(true, false));

    // A lock set elsewhere is shown too.
    Ask_QELO::_locked_speaker = 5;
    EXPECT_TRUE(eventually([&] { return shown() == std::make_pair(false, true); }));
    EXPECT_TRUE(identification->get_is_running());

    // Two starts, two watchers; the system's stop ends them and identification.
    Ask_QELO::_locked_speaker = -1;
    identification->start_speaker_identification();
    identification->start_speaker_identification();
    const auto start = std::chrono::steady_clock::now();
    identification.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(Ask_QELO::_speaker_identification);
}

TEST_F(SpeakerIdentificationTest, AStopWithoutAStartClearsTheOverlays) {
    SpeakerIdentification identification(&view);
    identification.stop_speaker_identification();
    EXPECT_EQ(shown(), std::make_pair(false, false));
    EXPECT_FALSE(identification.get_is_running());
    EXPECT_TRUE(boxes->shown.empty());
}

}  // namespace
}  // namespace vexmoro
