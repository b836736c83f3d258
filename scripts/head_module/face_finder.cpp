#include "head_module/face_finder.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv.h>
#include <dlib/serialize.h>

namespace vexmoro {

namespace {

using Detector = dlib::frontal_face_detector;
using Scanner = Detector::image_scanner_type;
using Pyramid = Scanner::pyramid_type;
using Filterbank = Scanner::fhog_filterbank;
using Features = dlib::array<dlib::array2d<float>>;
using Grey = dlib::array2d<unsigned char>;

FaceRect to_face(const dlib::rectangle& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

// A small task pool for one detection: tasks may add further tasks (a level's features, once
// made, add that level's filter tasks); run() returns when every task has finished and
// rethrows the first failure.
class TaskPool {
public:
    void push(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
        ++pending_;
        ready_.notify_one();
    }
    // No task is added from outside any more; tasks may still add tasks.
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [&] { return !queue_.empty() || (closed_ && pending_ == 0); });
                if (queue_.empty()) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                task();
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0 && closed_) ready_.notify_all();
        }
    }
    void rethrow() {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    int pending_ = 0;
    bool closed_ = false;
    std::exception_ptr failure_;
};

}  // namespace

struct FaceFinder::Impl {
    Detector detector = dlib::get_frontal_face_detector();
    std::vector<Filterbank> filterbanks;
    std::vector<double> thresholds;
    // Per-call buffers, kept to avoid reallocating every frame.
    std::vector<Grey> levels;
    std::vector<Features> features;

    Impl() {
        const Scanner& scanner = detector.get_scanner();
        for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
            const auto& w = detector.get_w(i);
            filterbanks.push_back(scanner.build_fhog_filterbank(w));
            thresholds.push_back(w(scanner.get_num_dimensions()));
        }
    }

    std::vector<FaceRect> detect(const cv::Mat& grey, unsigned threads) {
        const Scanner& scanner = detector.get_scanner();
        const long cell = static_cast<long>(scanner.get_cell_size());
        const long win_h = static_cast<long>(scanner.get_fhog_window_height());
        const long win_w = static_cast<long>(scanner.get_fhog_window_width());
        const long pad = static_cast<long>(scanner.get_padding());
        Pyramid pyr;

        // The same level count as the scanner's own pyramid.
        unsigned long level_count = 0;
        dlib::rectangle rect(0, 0, grey.cols - 1, grey.rows - 1);
        do {
            rect = pyr.rect_down(rect);
            ++level_count;
        } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
                 rect.height() >= scanner.get_min_pyramid_layer_height() &&
                 level_count < scanner.get_max_pyramid_levels());

        // Level images: level 0 is the image itself, each further one is downsampled from the
        // one before, exactly as the scanner does. The levels are made on this thread while the
        // helpers already extract features from the finished ones and filter those.
        dlib::cv_image<unsigned char> base(grey);
        levels.resize(level_count);
        features.resize(level_count);
        const auto& fe = scanner.get_feature_extractor();
        const std::size_t detectors = filterbanks.size();
        // Candidates per (detector, level), read back below in dlib's order.
        std::vector<std::vector<std::pair<double, dlib::rectangle>>> found(detectors * level_count);

        TaskPool pool;
        auto filter = [&](std::size_t l, std::size_t d) {
            dlib::array2d<float> saliency;
            const dlib::rectangle area = dlib::impl::apply_filters_to_fhog(filterbanks[d], features[l], saliency);
            auto& out = found[d * level_count + l];
            for (long r = area.top(); r <= area.bottom(); ++r) {
                for (long c = area.left(); c <= area.right(); ++c) {
                    if (saliency[r][c] >= thresholds[d]) {
                        dlib::rectangle box = fe.feats_to_image(
                            dlib::centered_rect(dlib::point(c, r), win_w - 2 * pad, win_h - 2 * pad), cell, win_h, win_w);
                        box = pyr.rect_up(box, l);
                        out.emplace_back(saliency[r][c], box);
                    }
                }
            }
        };
        auto extract = [&](std::size_t l) {
            if (l == 0)
                fe(base, features[0], cell, win_h, win_w);
            else
                fe(levels[l], features[l], cell, win_h, win_w);
            for (std::size_t d = 0; d < detectors; ++d) pool.push([&filter, l, d] { filter(l, d); });
        };
        std::vector<std::thread> helpers;
        if (threads > 1) {
            pool.push([&extract] { extract(0); });
            for (unsigned t = 1; t < threads; ++t) helpers.emplace_back([&pool] { pool.work(); });
        }
        try {
            if (level_count > 1) {
                pyr(base, levels[1]);
                if (threads > 1) pool.push([&extract] { extract(1); });
                for (unsigned long l = 2; l < level_count; ++l) {
                    pyr(levels[l - 1], levels[l]);
                    if (threads > 1) pool.push([&extract, l] { extract(l); });
                }
            }
        } catch (...) {
            pool.close();
            for (auto& t : helpers) t.join();
            throw;
        }
        if (threads <= 1) {
            for (unsigned long l = 0; l < level_count; ++l) pool.push([&extract, l] { extract(l); });
        }
        pool.close();
        pool.work();
        for (auto& t : helpers) t.join();
        pool.rethrow();

        std::vector<dlib::rect_detection> accumulated;
        for (std::size_t d = 0; d < detectors; ++d) {
            std::vector<std::pair<double, dlib::rectangle>> dets;
            for (unsigned long l = 0; l < level_count; ++l) {
                const auto& part = found[d * level_count + l];
                dets.insert(dets.end(), part.begin(), part.end());
            }
            std::sort(dets.rbegin(), dets.rend(), dlib::impl::compare_pair_rect);
            for (const auto& [score, box] : dets) {
                dlib::rect_detection det;
                det.detection_confidence = score - thresholds[d];
                det.weight_index = d;
                det.rect = box;
                accumulated.push_back(det);
            }
        }
        if (detectors > 1) std::sort(accumulated.rbegin(), accumulated.rend());
        const auto& overlaps = detector.get_overlap_tester();
        std::vector<FaceRect> result;
        std::vector<dlib::rectangle> kept;
        for (const auto& det : accumulated) {
            bool covered = false;
            for (const auto& k : kept) {
                if (overlaps(k, det.rect)) {
                    covered = true;
                    break;
                }
            }
            if (covered) continue;
            kept.push_back(det.rect);
            result.push_back(to_face(det.rect));
        }
        return result;
    }
};

FaceFinder::FaceFinder(unsigned threads) : impl_(std::make_unique<Impl>()) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    threads_ = threads;
}

FaceFinder::~FaceFinder() = default;

std::vector<FaceRect> FaceFinder::detect(const cv::Mat& grey) {
    CV_Assert(grey.type() == CV_8UC1);
    return impl_->detect(grey, threads_);
}

std::vector<FaceRect> FaceFinder::detect_plain(const cv::Mat& grey) {
    CV_Assert(grey.type() == CV_8UC1);
    dlib::cv_image<unsigned char> img(grey);
    std::vector<FaceRect> result;
    for (const auto& r : impl_->detector(img, 0.0)) result.push_back(to_face(r));
    return result;
}

struct ShapePredictor68::Impl {
    dlib::shape_predictor model;
};

ShapePredictor68::ShapePredictor68(const std::string& model_path) : impl_(std::make_unique<Impl>()) {
    dlib::deserialize(model_path) >> impl_->model;
}

ShapePredictor68::~ShapePredictor68() = default;

std::array<std::array<long, 2>, 68> ShapePredictor68::predict(const cv::Mat& grey, const FaceRect& face) const {
    CV_Assert(grey.type() == CV_8UC1);
    dlib::cv_image<unsigned char> img(grey);
    const dlib::full_object_detection shape =
        impl_->model(img, dlib::rectangle(face.left, face.top, face.right, face.bottom));
    std::array<std::array<long, 2>, 68> points{};
    const unsigned long n = std::min<unsigned long>(shape.num_parts(), 68);
    for (unsigned long i = 0; i < n; ++i) points[i] = {shape.part(i).x(), shape.part(i).y()};
    return points;
}

}  // namespace vexmoro
