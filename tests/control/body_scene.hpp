#pragma once
// A person's poses played to the program as camera frames, one frame per program step.
#include <array>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tools/camera.hpp"

namespace vexmoro::testing {

using namespace std::chrono_literals;

using Pose = std::vector<std::array<float, 3>>;

// A pose table: one row per frame, a name then 33 x, y, z.
inline std::vector<Pose> read_sequence(const std::string& path) {
    std::vector<Pose> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string v;
        std::getline(fields, v, ',');
        Pose pose(33);
        for (int i = 0; i < 99 && std::getline(fields, v, ','); ++i) pose[i / 3][i % 3] = std::stof(v);
        rows.push_back(pose);
    }
    return rows;
}

// A camera that hands out the next frame only when the test allows it, so the frame loop sees
// every frame however slow the machine is. A read that waits too long goes on anyway, so the
// camera can always be closed; the frame it takes counts as allowed, so one slow program step
// (the body module's set-up on a loaded machine) costs the scene one frame, not a wait on every
// later one.
class LockstepCamera : public CaptureFactory {
public:
    explicit LockstepCamera(std::vector<cv::Mat> frames) : frames_(std::move(frames)) {}
    std::unique_ptr<CaptureDevice> open(int) override { return std::make_unique<Device>(this); }
    // More frames after those given at the start, for a scene that follows what the program did.
    void add(const cv::Mat& frame) {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(frame);
    }
    void allow(int frames) {
        std::lock_guard<std::mutex> lock(mutex_);
        allowed_ += frames;
        cv_.notify_all();
    }

private:
    struct Device : CaptureDevice {
        explicit Device(LockstepCamera* c) : camera(c) {}
        bool isOpened() const override { return true; }
        bool read(cv::Mat& frame) override {
            std::unique_lock<std::mutex> lock(camera->mutex_);
            if (!camera->cv_.wait_for(lock, 2s, [this] { return camera->next_ < camera->allowed_; }))
                camera->allowed_ = camera->next_ + 1;
            if (camera->next_ >= camera->frames_.size()) return false;
            frame = camera->frames_[camera->next_++].clone();
            return true;
        }
        bool set(int, double) override { return true; }
        void release() override {}
        LockstepCamera* camera;
    };
    std::vector<cv::Mat> frames_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t next_ = 0, allowed_ = 0;
};

}  // namespace vexmoro::testing
