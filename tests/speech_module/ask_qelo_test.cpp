// The voice listener on a fake microphone and a scripted recogniser: one process-wide listener, its
// thread's life, what reaches current_phrase and a writer, and how failures end the loop.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/errors.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "speech_module/listener_fakes.hpp"
#include "support/data_root.hpp"
#include "support/personal_data_folder.hpp"

namespace vexmoro {
namespace {

using testing::eventually;

class RecordingWriter : public PhraseWriter {
public:
    void type_write(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (fail) throw RuntimeError("writer broke");
        texts.push_back(text);
    }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }
    bool fail = false;

private:
    std::mutex mutex;
    std::vector<std::string> texts;
};

class ListenerTest : public ::testing::Test {
protected:
    Ask_QELO& started() {
        Ask_QELO& listener = Ask_QELO::get();
        listener.start();
        EXPECT_TRUE(eventually([&] { return listener.get_is_running(); }));
        return listener;
    }
    // A block whose answer changes nothing: once the recogniser has it, every earlier step is done.
    void settle() { ASSERT_TRUE(fx.say(fx.model->answer(false, "{}"))); }

    testing::ScopedDataRoot root;
    testing::ListenerFixture fx;
};

TEST_F(ListenerTest, OneListenerPerProcessWithItsModelLoadedOnce) {
    fx.mic->rate = 44100.9;
    Ask_QELO& first = Ask_QELO::get();
    Ask_QELO& second = Ask_QELO::get();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(fx.loads, 1);
    EXPECT_EQ(first.samplerate(), 44100);
    EXPECT_EQ(fx.model->recogniser_rate, 44100);
    EXPECT_EQ(fx.last_request.vosk_folder, root.data_dir() + "/ml_models/speech/vosk-model-small-en-us-0.15");
    EXPECT_EQ(fx.last_request.pocketsphinx_folder, root.data_dir() + "/ml_models/speech/pocketsphinx-en-us");
    EXPECT_DOUBLE_EQ(fx.last_request.rejection, 1e-12);
    EXPECT_FALSE(first.get_is_running());
    EXPECT_EQ(first.current_phrase(), "");
}

TEST_F(ListenerTest, AFailedConstructionKeepsNothingAndALaterOneTriesAgain) {
    fx.mic->fail_query = "Device unavailable";
    try {
        Ask_QELO::get();
        ADD_FAILURE() << "no error";
    } catch (const AudioError& e) {
        EXPECT_STREQ(e.what(), "Device unavailable");
    }
    EXPECT_EQ(Ask_QELO::existing(), nullptr);
    fx.mic->fail_query.clear();
    EXPECT_NO_THROW(Ask_QELO::get());
    EXPECT_EQ(fx.loads, 1);
}

TEST_F(ListenerTest, PhrasesFollowTheRecogniserAndSurviveTheEndOfTheLoop) {
    Ask_QELO& listener = started();
    EXPECT_EQ(fx.mic->opened_block, 8000);
    EXPECT_EQ(fx.mic->opened_rate, 16000);
    const std::pair<std::vector<int16_t>, std::string> steps[] = {
        {fx.model->partial("next"), "next"},
        {fx.model->answer(false, "{}"), "next"},  // an empty map changes nothing
        {fx.model->final_text("next mode"), "next mode"},
        {fx.model->partial(""), ""},
        {fx.model->final_text("click"), "click"},
    };
    for (const auto& [block, said] : steps) {
        const std::string& phrase = said;  // clang 14 lets no lambda capture a structured binding
        ASSERT_TRUE(fx.say(block));
        EXPECT_TRUE(eventually([&] { return listener.take_phrase() == phrase; })) << phrase;
    }
    listener.end();
    EXPECT_FALSE(listener.get_is_running());
    EXPECT_TRUE(eventually([&] { return !fx.mic->open(); }));
    EXPECT_EQ(listener.current_phrase(), "click");

    // Started again, the same listener listens on a new stream.
    Ask_QELO& again = started();
    EXPECT_EQ(&again, &listener);
    ASSERT_TRUE(fx.say(fx.model->partial("pause")));
    EXPECT_TRUE(eventually([&] { return listener.current_phrase() == "pause"; }));
    EXPECT_EQ(fx.mic->opens, 2);
}

// Blocks often come two at a time, so the partial after a command can be recognised before the
// frame loop looks: the command stays until the frame loop has taken it once.
TEST_F(ListenerTest, AFinalTextWaitsForTheFrameLoopToTakeIt) {
    Ask_QELO& listener = started();
    for (const auto& block : {fx.model->final_text("scroll mode"), fx.model->partial(""), fx.model->partial("ne")}) {
        ASSERT_TRUE(fx.say(block));
    }
    settle();
    EXPECT_EQ(listener.current_phrase(), "scroll mode");
    EXPECT_EQ(listener.take_phrase(), "scroll mode");
    EXPECT_EQ(listener.take_phrase(), "scroll mode");  // nothing new came since
    ASSERT_TRUE(fx.say(fx.model->partial("next")));
    settle();
    EXPECT_EQ(listener.take_phrase(), "next");
    // A newer final replaces an untaken one.
    ASSERT_TRUE(fx.say(fx.model->final_text("next mode")));
    ASSERT_TRUE(fx.say(fx.model->final_text("click")));
    ASSERT_TRUE(fx.say(fx.model->partial("")));
    settle();
    EXPECT_EQ(listener.take_phrase(), "click");
}

TEST_F(ListenerTest, AWriterGetsFinalTextsButTheFirstAfterConnecting) {
    Ask_QELO& listener = started();
    auto writer = std::make_shared<RecordingWriter>();
    auto other = std::make_shared<RecordingWriter>();
    listener.connect_to_writer(writer);
    for (const auto& block : {fx.model->final_text(""), fx.model->partial("hel"), fx.model->final_text("hello"),
                              fx.model->final_text("")}) {
        ASSERT_TRUE(fx.say(block));
    }
    settle();
    EXPECT_EQ(writer->seen(), (std::vector<std::string>{"hello", ""}));

    // A second connection replaces the writer and skips nothing.
    listener.connect_to_writer(other);
    ASSERT_TRUE(fx.say(fx.model->final_text("one")));
    // After a disconnect, the next connection skips its first text again.
    listener.disconnect_from_writer();
    ASSERT_TRUE(fx.say(fx.model->final_text("lost")));
    listener.connect_to_writer(other);
    ASSERT_TRUE(fx.say(fx.model->final_text("skipped")));
    ASSERT_TRUE(fx.say(fx.model->final_text("two")));
    settle();
    EXPECT_EQ(other->seen(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(writer->seen().size(), 2u);
}

TEST_F(ListenerTest, ABlockWithAnOverflowIsReportedAndStillRecognised) {
    Ask_QELO& listener = started();
    ::testing::internal::CaptureStderr();
    AudioBlockStatus overflow;
    overflow.input_overflow = true;
    overflow.input_underflow = true;
    ASSERT_TRUE(fx.say(fx.model->partial("scroll"), overflow));
    settle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Speech Module] input overflow, input underflow\n"), std::string::npos) << err;
    EXPECT_EQ(listener.current_phrase(), "scroll");
}

// The loop reports why it ended and no longer claims to run, so the next client starts it again.
TEST_F(ListenerTest, AFailedStreamOrStepEndsTheLoopAndLowersTheFlag) {
    auto backend = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services(platform::make_recording_services(backend));
    Ask_QELO& listener = Ask_QELO::get();

    fx.mic->fail_open = "Device unavailable";
    ::testing::internal::CaptureStderr();
    listener.start();
    // The flag rises when the thread begins and falls once the stream has failed.
    EXPECT_TRUE(eventually([&] { return fx.mic->open_attempts == 1 && !listener.get_is_running(); }));
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(listener.get_is_running());
    EXPECT_NE(out.find("[Speech Module] the microphone could not be opened, so voice commands are off: "
                       "Device unavailable\n"),
              std::string::npos)
        << out;

    fx.mic->fail_open.clear();
    started();
    ASSERT_TRUE(fx.say(fx.model->partial("zoom")));
    ASSERT_TRUE(fx.say(fx.model->failure()));
    EXPECT_TRUE(eventually([&] { return !listener.get_is_running(); }));
    EXPECT_TRUE(eventually([&] { return !fx.mic->open(); }));
    ASSERT_EQ(backend->message_boxes.size(), 1u);
    EXPECT_EQ(backend->message_boxes[0].rfind("Error|There was a problem with QELO.\nPlease restart Vexmoro app.|", 0), 0u)
        << backend->message_boxes[0];
    EXPECT_EQ(listener.current_phrase(), "zoom");

    // A writer that fails ends the loop too, without a message box.
    started();
    auto writer = std::make_shared<RecordingWriter>();
    writer->fail = true;
    listener.connect_to_writer(writer);
    listener.disconnect_from_writer();
    listener.connect_to_writer(writer);
    ASSERT_TRUE(fx.say(fx.model->final_text("skipped")));
    ASSERT_TRUE(fx.say(fx.model->final_text("typed")));
    EXPECT_TRUE(eventually([&] { return !listener.get_is_running(); }));
    EXPECT_EQ(backend->message_boxes.size(), 1u);
}

// The speaker table is the shipped one until a speaker is enrolled: setting the component up
// checks the shipped table and writes nothing into the person's own data folder.
TEST(SpeechComponent, TheSpeakerTableIsNotCopiedBeforeASpeakerIsEnrolled) {
    testing::PersonalDataFolder folders;
    if (!folders.found()) GTEST_SKIP() << "no shipped data folder beside the tests";
    Ask_QELO::set_up_component();
    EXPECT_EQ(Ask_QELO::paths().SPEAKER_DATA_PATH, folders.shipped("speaker_data.csv"));
    EXPECT_FALSE(std::filesystem::exists(folders.personal()));
}

TEST(SpeechComponent, SpeakerFilesAreCheckedOnlyWhenSpeechIsEnabled) {
    testing::ScopedDataRoot root;
    root.remove_file("speaker_data.csv");
    try {
        Ask_QELO::set_up_component();
        ADD_FAILURE() << "no error";
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "[Speech Module] " + root.data_dir() + "/speaker_data.csv not found");
    }
    root.set_config("modules/speech/enabled", Value(false));
    EXPECT_NO_THROW(Ask_QELO::set_up_component());

    testing::ScopedDataRoot fresh;
    fresh.set_config("modules/speech/language", Value("no such model"));
    EXPECT_NO_THROW(Ask_QELO::set_up_component());
    EXPECT_EQ(Ask_QELO::paths().SPEECH_PATH, fresh.data_dir() + "/ml_models/speech/no such model");
    fresh.set_config("modules/speech/speaker_id", Value("no such speaker model"));
    try {
        Ask_QELO::set_up_component();
        ADD_FAILURE() << "no error";
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "[Speech Module] " + fresh.data_dir() + "/ml_models/speech/no such speaker model not found");
    }
}

}  // namespace
}  // namespace vexmoro
