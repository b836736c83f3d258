#pragma once
// Test cameras: short FFV1 videos and PNG sequences written to a temporary folder, and devices that
// open but never deliver.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "tools/camera.hpp"

namespace vexmoro::testing {

// Frame `i` of a test clip: a level that identifies the frame, and a marker in the top-left corner
// so a mirrored frame differs from the original.
cv::Mat clip_frame(int i, int width = 640, int height = 480);

class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

// Writes frames 0..count-1 of clip_frame as an FFV1 video; returns its path.
std::string write_ffv1(const TempDir& dir, const std::string& name, int count, int width = 640, int height = 480);
// Writes frames 0..count-1 as PNG files; returns the sequence pattern.
std::string write_png_sequence(const TempDir& dir, const std::string& stem, int count);

// Index -> device: files through VideoFileCaptureFactory, plus indexes that open but never read.
class TestCaptureFactory : public CaptureFactory {
public:
    explicit TestCaptureFactory(std::chrono::microseconds interval = std::chrono::milliseconds(20))
        : files_(interval) {}
    void add_file(int index, const std::string& path) { files_.add_source(index, path); }
    // `delay` is how long each failing read blocks; a dead device may answer at once.
    void add_unreadable(int index, std::chrono::milliseconds delay = std::chrono::milliseconds(5)) {
        unreadable_.emplace_back(index, delay);
    }
    std::unique_ptr<CaptureDevice> open(int index) override;
    std::chrono::microseconds frame_interval() const override { return files_.frame_interval(); }
    std::vector<int> opened;  // every index asked for, in order
    std::shared_ptr<std::atomic<int>> failed_reads = std::make_shared<std::atomic<int>>(0);

private:
    VideoFileCaptureFactory files_;
    std::vector<std::pair<int, std::chrono::milliseconds>> unreadable_;
};

// Which clip frame an image shows when mirrored (-1 when none of the first `count`).
int mirrored_clip_index(const cv::Mat& image, int count);

bool same_image(const cv::Mat& a, const cv::Mat& b);



inline cv::Mat clip_frame(int i, int width, int height) {
    cv::Mat frame(height, width, CV_8UC3, cv::Scalar(20 + 7 * i, 100, 200 - 5 * i));
    cv::rectangle(frame, cv::Rect(0, 0, 40, 30), cv::Scalar(255, 255, 255), cv::FILLED);
    cv::line(frame, {0, height - 1}, {width / 3, height / 2}, cv::Scalar(0, 0, 0), 3);
    return frame;
}

inline TempDir::TempDir() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("vexmoro_view_" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
}

inline TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

inline std::string write_ffv1(const TempDir& dir, const std::string& name, int count, int width, int height) {
    std::string path = dir.path(name + ".avi");
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), 30,
                           cv::Size(width, height));
    for (int i = 0; i < count; ++i) writer.write(clip_frame(i, width, height));
    writer.release();
    return path;
}

inline std::string write_png_sequence(const TempDir& dir, const std::string& stem, int count) {
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%03d.png", stem.c_str(), i);
        cv::imwrite(dir.path(name), clip_frame(i));
    }
    return dir.path(stem + "_%03d.png");
}

namespace detail {
class UnreadableDevice : public CaptureDevice {
public:
    UnreadableDevice(std::chrono::milliseconds delay, std::shared_ptr<std::atomic<int>> reads)
        : delay_(delay), reads_(std::move(reads)) {}
    bool isOpened() const override { return open_; }
    bool read(cv::Mat&) override {
        ++*reads_;
        std::this_thread::sleep_for(delay_);
        return false;
    }
    bool set(int, double) override { return false; }
    void release() override { open_ = false; }

private:
    std::chrono::milliseconds delay_;
    std::shared_ptr<std::atomic<int>> reads_;
    bool open_ = true;
};
}  // namespace detail

inline std::unique_ptr<CaptureDevice> TestCaptureFactory::open(int index) {
    opened.push_back(index);
    for (const auto& [u, delay] : unreadable_)
        if (u == index) return std::make_unique<detail::UnreadableDevice>(delay, failed_reads);
    return files_.open(index);
}

inline int mirrored_clip_index(const cv::Mat& image, int count) {
    for (int i = 0; i < count; ++i) {
        cv::Mat mirrored;
        cv::flip(clip_frame(i, image.cols, image.rows), mirrored, 1);
        if (same_image(image, mirrored)) return i;
    }
    return -1;
}

inline bool same_image(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    return cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace vexmoro::testing
