// Voice typing on and off through the real voice listener, fed by a scripted recogniser: which
// final phrases reach the keyboard, the overlays, and stopping after the listener ended.
#include <gtest/gtest.h>

#include "gesture_event_handlers/correction_mode.hpp"
#include "gesture_event_handlers/keyboard_fixture.hpp"
#include "gesture_event_handlers/transcription.hpp"
#include "speech_module/listener_fakes.hpp"
#include "support/null_window.hpp"
#include "tools/display_elements/status_labels.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

using testing::eventually;

class TranscriberTest : public testing::KeyboardTest {
protected:
    TranscriberTest() {
        CorrectionMode::_correction_mode_running = false;
        CorrectionMode::_transcription_on = false;
    }
    ~TranscriberTest() override {
        CorrectionMode::_correction_mode_running = false;
        CorrectionMode::_transcription_on = false;
    }

    // Says a final phrase and waits until the listener has handled it.
    void say(const std::string& phrase) { ASSERT_TRUE(listener.say(listener.model->final_text(phrase))); }
    // The text typed so far: characters of key-downs, Enter as a line break.
    std::string typed() const {
        std::string out;
        std::lock_guard<std::recursive_mutex> lock(rec->mutex);
        bool shift = false;
        for (const auto& r : rec->inputs) {
            const bool up = r.ki.dwFlags & platform::KEYEVENTF_KEYUP;
            if (r.ki.wVk == 0x10) shift = !up;
            if (up || r.ki.wVk == 0x10) continue;
            if (r.ki.wVk == 0x0D) out += '\n';
            else if (r.ki.wVk == 0x20) out += ' ';
            else if (r.ki.wVk >= 'A' && r.ki.wVk <= 'Z') out += static_cast<char>(shift ? r.ki.wVk : r.ki.wVk + 32);
            else out += '?';
        }
        return out;
    }
    bool typed_is(const std::string& text) const {
        return eventually([&] { return typed() == text; });
    }
    std::pair<bool, bool> correction_shown() {
        auto* e = dynamic_cast<CorrectionModeElement*>(view.element("correction_element"));
        return e ? std::make_pair(e->_correction_mode.load(), e->_transcriber_required.load()) : std::make_pair(false, false);
    }
    bool transcribing_shown() {
        auto* e = dynamic_cast<TranscribeModeElement*>(view.element("transcribe_element"));
        return e && e->_transcribing;
    }

    testing::ListenerFixture listener;
    View view{true, true, std::make_unique<testing::NullWindow>()};
};

TEST_F(TranscriberTest, FinalPhrasesAreTypedWhileOnAndTheFirstAfterAStartIsDropped) {
    Transcriber transcriber(&view);
    EXPECT_EQ(listener.loads, 1);  // the listener is made by the constructor
    ASSERT_FALSE(Ask_QELO::get().get_is_running());

    ::testing::internal::CaptureStdout();
    transcriber.start_transcribe();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Transcriber sent Keyboard to QELO\n");
    EXPECT_TRUE(transcriber.get_is_running());
    EXPECT_TRUE(CorrectionMode::_transcription_on);
    EXPECT_TRUE(eventually([] { return Ask_QELO::get().get_is_running(); }));
    EXPECT_TRUE(transcribing_shown());
    EXPECT_EQ(correction_shown(), std::make_pair(false, false));

    say("start typing");  // the command's own phrase
    say("hello world");
    EXPECT_TRUE(typed_is("hello world\n")) << typed();
    // A second start hands over to a new keyboard without dropping a phrase.
    transcriber.start_transcribe();
    say("again");
    EXPECT_TRUE(typed_is("hello world\nagain\n")) << typed();

    transcriber.stop_transcribe();
    EXPECT_FALSE(transcriber.get_is_running());
    EXPECT_FALSE(CorrectionMode::_transcription_on);
    EXPECT_FALSE(transcribing_shown());
    EXPECT_TRUE(Ask_QELO::get().get_is_running());  // the listener goes on for the voice commands
    say("not typed");
    // After a stop, a start drops the first phrase again.
    transcriber.start_transcribe();
    say("dropped");
    say("typed");
    EXPECT_TRUE(typed_is("hello world\nagain\ntyped\n")) << typed();
    transcriber.stop_transcribe();
}

TEST_F(TranscriberTest, StoppingWorksAfterTheListenerEnded) {
    Transcriber transcriber(&view);
    transcriber.start_transcribe();
    say("first");
    Ask_QELO::get().end();  // a mode without voice ends the listener
    ASSERT_TRUE(eventually([] { return !Ask_QELO::get().get_is_running(); }));
    transcriber.stop_transcribe();
    EXPECT_FALSE(transcriber.get_is_running());
    EXPECT_FALSE(transcribing_shown());
    // The listener back on (a voice mode again): nothing is typed any more.
    Ask_QELO::get().start();
    say("after the stop");
    say("still nothing");
    EXPECT_EQ(typed(), "");
    // A stop with nothing on changes nothing.
    transcriber.stop_transcribe();
    EXPECT_FALSE(transcriber.get_is_running());
}

TEST_F(TranscriberTest, CorrectionStateAcrossStartsAndStops) {
    Transcriber transcriber(&view);
    CorrectionMode correction(&view);
    correction.start_correction_mode();  // needs transcription
    EXPECT_EQ(correction_shown(), std::make_pair(false, true));
    transcriber.start_transcribe();
    EXPECT_EQ(correction_shown(), std::make_pair(false, false));  // the hint goes
    correction.start_correction_mode();
    EXPECT_TRUE(correction.get_is_correction_running());
    say("dropped");
    say("twenty one plus two");
    EXPECT_TRUE(typed_is("?? ? ?")) << typed();  // "21 + 2": digits and symbols show as ?; no Enter
    transcriber.stop_transcribe();
    EXPECT_EQ(correction_shown(), std::make_pair(false, false));
    EXPECT_TRUE(correction.get_is_correction_running());  // a stop leaves correction mode on
    transcriber.start_transcribe();
    EXPECT_EQ(correction_shown(), std::make_pair(true, false));
    transcriber.stop_transcribe();
}

// A listener that cannot be made (no recogniser model, say) is named with its reason and what to
// do, when voice typing is set up and each time it is started.
TEST_F(TranscriberTest, AListenerThatCannotBeMadeIsNamedWithWhatToDo) {
    ScopedSpeechModelLoader no_model([](const SpeechModelRequest&) -> std::shared_ptr<SpeechModel> {
        throw FileNotFoundError("no pocketsphinx model in /data/ml_models/speech/nothing");
    });
    ::testing::internal::CaptureStderr();
    Transcriber transcriber(&view);
    transcriber.start_transcribe();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Speech Module] Voice typing is off: the voice listener could not be created (no pocketsphinx model in "
              "/data/ml_models/speech/nothing); mend that and start Vexmoro again to have it\n"
              "[Speech Module] Voice typing does not start: the voice listener could not be created (no pocketsphinx "
              "model in /data/ml_models/speech/nothing); mend that and start it again\n");
    EXPECT_FALSE(transcriber.get_is_running());
    EXPECT_FALSE(transcribing_shown());
}

TEST_F(TranscriberTest, WithSpeechDisabledAStartDoesNothing) {
    root.set_config("modules/speech/enabled", false);
    Transcriber transcriber(&view);
    EXPECT_EQ(listener.loads, 1);
    root.set_config("modules/speech/enabled", true);  // read once, at construction
    transcriber.start_transcribe();
    EXPECT_FALSE(transcriber.get_is_running());
    EXPECT_FALSE(Ask_QELO::get().get_is_running());
    EXPECT_EQ(view.element("transcribe_element"), nullptr);
}

}  // namespace
}  // namespace vexmoro
