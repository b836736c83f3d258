#include "head_module/face_finder.hpp"

#include <algorithm>
#include <atomic>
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

// Runs body(i) for i in [0, count) on up to `threads` threads, items taken in order.
template <typename Body>
void parallel_for(unsigned threads, std::size_t count, Body body) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) body(i);
    };
    unsigned extra = std::min<std::size_t>(threads, count) > 0 ? std::min<std::size_t>(threads, count) - 1 : 0;
    std::vector<std::thread> pool;
    pool.reserve(extra);
    for (unsigned t = 0; t < extra; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
}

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
        // one before, exactly as the scanner does.
        dlib::cv_image<unsigned char> base(grey);
        levels.resize(level_count);
        features.resize(level_count);
        if (level_count > 1) {
            pyr(base, levels[1]);
            for (unsigned long l = 2; l < level_count; ++l) pyr(levels[l - 1], levels[l]);
        }

        const auto& fe = scanner.get_feature_extractor();
        parallel_for(threads, level_count, [&](std::size_t l) {
            if (l == 0)
                fe(base, features[0], cell, win_h, win_w);
            else
                fe(levels[l], features[l], cell, win_h, win_w);
        });

        // Candidates per (detector, level), filled in parallel, then read back in dlib's order.
        const std::size_t detectors = filterbanks.size();
        std::vector<std::vector<std::pair<double, dlib::rectangle>>> found(detectors * level_count);
        parallel_for(threads, found.size(), [&](std::size_t job) {
            // Level-major order so the large level-0 jobs start first.
            const std::size_t l = job / detectors;
            const std::size_t d = job % detectors;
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
        });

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
