#pragma once
// Stand-ins for the microphone and the recogniser, so the real listener can be driven block by
// block: the test pushes blocks into the open stream (acting as the audio thread), and each block
// tells the scripted recogniser what to answer.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "speech_module/ask_qelo.hpp"

namespace vexmoro::testing {

class FakeMicrophone : public AudioInput {
public:
    double default_sample_rate() override {
        if (!fail_query.empty()) throw AudioError(fail_query);
        return rate;
    }
    std::unique_ptr<AudioStream> open_default_input(int sample_rate, int frames_per_block,
                                                    AudioBlockCallback callback) override {
        ++open_attempts;
        if (!fail_open.empty()) throw AudioError(fail_open);
        std::lock_guard<std::mutex> lock(mutex_);
        opened_rate = sample_rate;
        opened_block = frames_per_block;
        ++opens;
        callback_ = std::move(callback);
        return std::make_unique<Stream>(this);
    }
    bool open() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<bool>(callback_);
    }
    // Delivers a block to the open stream; false when none is open.
    bool push(const std::vector<int16_t>& block, AudioBlockStatus status = {}) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!callback_) return false;
        callback_(block.data(), block.size(), status);
        return true;
    }

    double rate = 16000;
    std::string fail_query;
    std::string fail_open;
    std::atomic<int> open_attempts{0};
    int opens = 0;
    int opened_rate = 0;
    int opened_block = 0;

private:
    struct Stream : AudioStream {
        explicit Stream(FakeMicrophone* mic) : mic_(mic) {}
        ~Stream() override {
            std::lock_guard<std::mutex> lock(mic_->mutex_);
            mic_->callback_ = nullptr;
        }
        FakeMicrophone* mic_;
    };
    mutable std::mutex mutex_;
    AudioBlockCallback callback_;
};

// The recogniser answers each block from the script the block names: block[0] is an index into
// `answers`. An answer {"fail": ...} makes the step fail.
class ScriptedModel : public SpeechModel {
public:
    struct Answer {
        bool ended;
        std::string json;
    };
    std::unique_ptr<SpeechRecogniser> make_recogniser(int sample_rate) override {
        recogniser_rate = sample_rate;
        return std::make_unique<Recogniser>(this);
    }
    // A block that makes the recogniser answer with partial or final `words`.
    std::vector<int16_t> partial(const std::string& words) { return add({false, "{\"partial\": \"" + words + "\"}"}); }
    std::vector<int16_t> final_text(const std::string& words) { return add({true, "{\"text\": \"" + words + "\"}"}); }
    std::vector<int16_t> answer(bool ended, const std::string& json) { return add({ended, json}); }
    std::vector<int16_t> failure() { return add({false, "fail"}); }

    std::atomic<int> blocks{0};
    int recogniser_rate = 0;
    std::vector<Answer> answers;

private:
    std::vector<int16_t> add(Answer a) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers.push_back(std::move(a));
        return {static_cast<int16_t>(answers.size() - 1)};
    }
    struct Recogniser : SpeechRecogniser {
        explicit Recogniser(ScriptedModel* m) : model(m) {}
        bool accept_waveform(const int16_t* samples, std::size_t) override {
            Answer a;
            {
                std::lock_guard<std::mutex> lock(model->mutex_);
                a = model->answers.at(static_cast<std::size_t>(samples[0]));
            }
            ++model->blocks;
            if (a.json == "fail") throw RuntimeError("scripted failure");
            last = a.json;
            return a.ended;
        }
        std::string result() override { return last; }
        std::string partial_result() override { return last; }
        ScriptedModel* model;
        std::string last;
    };
    std::mutex mutex_;
};

// Waits up to `limit` for `condition`.
inline bool eventually_for(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline bool eventually(const std::function<bool()>& condition) {
    return eventually_for(std::chrono::seconds(5), condition);
}

// Fresh listener with fake microphone and scripted model for the life of the object.
class ListenerFixture {
public:
    ListenerFixture()
        : mic(std::make_shared<FakeMicrophone>()),
          model(std::make_shared<ScriptedModel>()),
          audio_(mic),
          loader_([this](const SpeechModelRequest& request) {
              ++loads;
              last_request = request;
              return model;
          }) {
        Ask_QELO::shut_down();
    }
    ~ListenerFixture() { Ask_QELO::shut_down(); }

    // Pushes a block once the stream is open, then waits until the recogniser has taken it.
    bool say(const std::vector<int16_t>& block, AudioBlockStatus status = {}) {
        const int before = model->blocks.load();
        if (!eventually([&] { return mic->open(); })) return false;
        mic->push(block, status);
        return eventually([&] { return model->blocks.load() > before; });
    }

    std::shared_ptr<FakeMicrophone> mic;
    std::shared_ptr<ScriptedModel> model;
    int loads = 0;
    SpeechModelRequest last_request;

private:
    ScopedAudioInput audio_;
    ScopedSpeechModelLoader loader_;
};

}  // namespace vexmoro::testing
