#include "head_module/face_finder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv.h>
#include <dlib/serialize.h>

#include "head_module/face_detection.hpp"
#include "head_module/worker_pool.hpp"

namespace vexmoro {

using namespace face_detection;

namespace {

FaceRect to_face(const dlib::rectangle& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

dlib::rectangle to_rectangle(const FaceRect& f) { return {f.left, f.top, f.right, f.bottom}; }

std::vector<FaceRect> to_faces(const std::vector<dlib::rectangle>& rects) {
    std::vector<FaceRect> faces;
    faces.reserve(rects.size());
    for (const auto& r : rects) faces.push_back(to_face(r));
    return faces;
}

// The part of a level to scan for boxes centred in `centres` (image pixels): the centres mapped
// down to the level, widened by half the filter window and a few cells more, so that every feature
// a filter there reads is that of the whole level (features within a few cells of a part's edge see
// that edge), with the left and top on the cell grid. Empty when nothing of it lies on the level.
// `centres` (image pixels) on pyramid level `level`, in its pixels.
cv::Rect2d to_level(const cv::Rect2d& centres, unsigned long level) {
    const Pyramid pyramid;
    const dlib::dpoint tl = pyramid.point_down(dlib::dpoint(centres.x, centres.y), level);
    const dlib::dpoint br = pyramid.point_down(dlib::dpoint(centres.x + centres.width, centres.y + centres.height), level);
    return {tl.x(), tl.y(), br.x() - tl.x(), br.y() - tl.y()};
}

cv::Rect scan_area(const FaceModel& model, const cv::Size& level_size, const cv::Rect2d& centres,
                   unsigned long level) {
    const cv::Rect2d on_level = to_level(centres, level);
    const dlib::dpoint tl(on_level.x, on_level.y), br(on_level.x + on_level.width, on_level.y + on_level.height);
    constexpr long kEdgeCells = 2;
    const double mx = static_cast<double>(model.cell * (model.window_cols / 2 + kEdgeCells));
    const double my = static_cast<double>(model.cell * (model.window_rows / 2 + kEdgeCells));
    auto down = [&](double v) { return static_cast<long>(std::floor(v / model.cell)) * model.cell; };
    auto up = [&](double v) { return static_cast<long>(std::ceil(v / model.cell)) * model.cell; };
    const long left = std::max(0L, down(tl.x() - mx)), top = std::max(0L, down(tl.y() - my));
    const long right = std::min<long>(level_size.width, up(br.x() + mx));
    const long bottom = std::min<long>(level_size.height, up(br.y() + my));
    if (right <= left || bottom <= top) return {};
    return cv::Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                    static_cast<int>(bottom - top));
}

bool centred_in(const dlib::rectangle& box, const cv::Rect2d& centres) {
    const double cx = (box.left() + box.right()) / 2.0, cy = (box.top() + box.bottom()) / 2.0;
    return cx >= centres.x && cx <= centres.x + centres.width && cy >= centres.y && cy <= centres.y + centres.height;
}

cv::Rect2d around(const cv::Point2d& centre, double reach) {
    return {centre.x - reach, centre.y - reach, 2 * reach, 2 * reach};
}

// Box centres are searched for within this share of the face's size around the searched centre, and
// trusted within the smaller share: a box nearer the edge may be the rim of a face that moved beyond.
constexpr double kSearchShare = 0.35;
constexpr double kTrustedShare = 0.25;

}  // namespace

struct FaceFinder::Impl {
    explicit Impl(unsigned helpers) : pool(helpers, "face finder") {}

    FaceModel model;
    WorkerPool pool;
    // Per-call buffers, kept to avoid reallocating every frame.
    PyramidLevels levels;
    std::vector<Features> features;
    std::vector<Candidates> found;

    void start(const cv::Mat& grey, unsigned long level_count) {
        levels.reset(grey, level_count);
        if (features.size() < level_count) features.resize(level_count);
        found.assign(model.detectors() * level_count, {});
    }

    // Every level, every sub-detector. The levels are made on this thread while the pool already
    // extracts features from the finished ones and filters those.
    std::vector<FaceRect> detect(const cv::Mat& grey) {
        const unsigned long count = PyramidLevels::count(model, grey.rows, grey.cols);
        start(grey, count);
        auto filter = [this, count](unsigned long l, std::size_t d) {
            const cv::Mat level = levels.level(l);
            filter_features(model, features[l], d, l, cv::Rect(0, 0, level.cols, level.rows), {}, found[d * count + l]);
        };
        WorkerPool::Batch batch(pool);
        auto extract = [this, &batch, &filter](unsigned long l) {
            const cv::Mat level = levels.level(l);
            extract_features(model, level, cv::Rect(0, 0, level.cols, level.rows), features[l]);
            for (std::size_t d = 0; d < model.detectors(); ++d) batch.push([&filter, l, d] { filter(l, d); });
        };
        for (unsigned long l = 0; l < count; ++l) {
            levels.make_up_to(l);
            batch.push([&extract, l] { extract(l); });
        }
        batch.finish();
        return to_faces(suppress(model, merge(model, found, count)));
    }

    std::vector<FaceRect> detect_near(const cv::Mat& grey, const FaceSearch& search) {
        const unsigned long count = PyramidLevels::count(model, grey.rows, grey.cols);
        start(grey, count);
        const cv::Rect2d centres = around(search.centre, kSearchShare * search.size);
        std::vector<double> best(count, -std::numeric_limits<double>::infinity());  // per level scanned
        // One level: a task of its own, writing only that level's entries.
        auto scan = [&](unsigned long l) {
            const cv::Mat level = levels.level(l);
            const cv::Rect area = scan_area(model, level.size(), centres, l);
            if (area.empty()) return;
            extract_features(model, level, area, features[l]);
            const cv::Rect cells = cells_for(model, to_level(centres, l), area);
            Candidates candidates;
            for (std::size_t d = 0; d < model.detectors(); ++d) {
                candidates.clear();
                filter_features(model, features[l], d, l, area, cells, candidates);
                for (const Candidate& c : candidates) {
                    if (!centred_in(c.box, centres)) continue;
                    best[l] = std::max(best[l], c.score - model.thresholds[d]);
                    found[d * count + l].push_back(c);
                }
            }
        };
        // The face's own level and one either side, side by side on the pool (the frame waits for
        // them), then outwards while the best box lies on the outermost level scanned on that side.
        const unsigned long nearest = nearest_level(search.size, count);
        unsigned long lo = nearest > 0 ? nearest - 1 : 0, hi = std::min(nearest + 1, count - 1);
        {
            WorkerPool::Batch batch(pool);
            for (unsigned long l = lo; l <= hi; ++l) {
                levels.make_up_to(l);
                batch.push([&scan, l] { scan(l); });
            }
            batch.finish();
        }
        for (;;) {
            const auto top = std::max_element(best.begin() + lo, best.begin() + hi + 1) - best.begin();
            if (std::isinf(best[top])) break;
            unsigned long next;
            if (static_cast<unsigned long>(top) == lo && lo > 0) {
                next = --lo;
            } else if (static_cast<unsigned long>(top) == hi && hi + 1 < count) {
                next = ++hi;
            } else {
                break;
            }
            levels.make_up_to(next);
            scan(next);
        }
        std::vector<FaceRect> faces = to_faces(suppress(model, merge(model, found, count)));
        if (!faces.empty() && !centred_in(to_rectangle(faces.front()), around(search.centre, kTrustedShare * search.size)))
            faces.clear();
        return faces;
    }

    // The level whose boxes come nearest to `size`.
    unsigned long nearest_level(double size, unsigned long count) const {
        unsigned long nearest = 0;
        double distance = std::numeric_limits<double>::infinity();
        for (unsigned long l = 0; l < count; ++l) {
            const double d = std::abs(std::log(static_cast<double>(model.box_size(l)) / std::max(size, 1.0)));
            if (d < distance) distance = d, nearest = l;
        }
        return nearest;
    }
};

FaceFinder::FaceFinder(unsigned threads) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    threads_ = threads;
    impl_ = std::make_unique<Impl>(threads - 1);
}

FaceFinder::~FaceFinder() = default;

std::vector<FaceRect> FaceFinder::detect(const cv::Mat& grey) {
    CV_Assert(grey.type() == CV_8UC1);
    return impl_->detect(grey);
}

std::vector<FaceRect> FaceFinder::detect_near(const cv::Mat& grey, const FaceSearch& search) {
    CV_Assert(grey.type() == CV_8UC1);
    return impl_->detect_near(grey, search);
}

std::vector<FaceRect> FaceFinder::detect_plain(const cv::Mat& grey) {
    CV_Assert(grey.type() == CV_8UC1);
    dlib::cv_image<unsigned char> img(grey);
    std::vector<FaceRect> result;
    for (const auto& r : impl_->model.detector(img, 0.0)) result.push_back(to_face(r));
    return result;
}

struct ShapePredictor68::Impl {
    dlib::shape_predictor model;
};

ShapePredictor68::ShapePredictor68(const std::string& model_path) : impl_(std::make_unique<Impl>()) {
    dlib::deserialize(model_path) >> impl_->model;
}

ShapePredictor68::~ShapePredictor68() = default;

FacePoints ShapePredictor68::predict(const cv::Mat& grey, const FaceRect& face) const {
    CV_Assert(grey.type() == CV_8UC1);
    dlib::cv_image<unsigned char> img(grey);
    const dlib::full_object_detection shape =
        impl_->model(img, dlib::rectangle(face.left, face.top, face.right, face.bottom));
    FacePoints points{};
    const unsigned long n = std::min<unsigned long>(shape.num_parts(), 68);
    for (unsigned long i = 0; i < n; ++i) points[i] = {shape.part(i).x(), shape.part(i).y()};
    return points;
}

}  // namespace vexmoro
