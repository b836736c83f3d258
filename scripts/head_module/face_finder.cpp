#include "head_module/face_finder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <thread>

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv.h>
#include <dlib/serialize.h>
#include <opencv2/imgproc.hpp>

#include "common/inference/model_files.hpp"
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

    // Whether a box of the first level's size centred in `centres` reaches its sub-detector's
    // threshold, `image` scanned as that level.
    bool sees(const cv::Mat& image, const cv::Rect2d& centres) {
        const cv::Rect area = scan_area(model, image.size(), centres, 0);
        if (area.empty()) return false;
        if (features.empty()) features.resize(1);
        extract_features(model, image, area, features[0]);
        const cv::Rect cells = cells_for(model, centres, area);
        Candidates candidates;
        for (std::size_t d = 0; d < model.detectors(); ++d) {
            candidates.clear();
            filter_features(model, features[0], d, 0, area, cells, candidates);
            for (const Candidate& c : candidates)
                if (centred_in(c.box, centres)) return true;
        }
        return false;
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

bool FaceFinder::sees_face_at(const cv::Mat& grey, const FaceRect& face) {
    CV_Assert(grey.type() == CV_8UC1);
    const double size = static_cast<double>(face.right - face.left);
    if (size <= 0) return false;
    const FaceModel& model = impl_->model;
    const double scale = static_cast<double>(model.box_size(0)) / size;
    // Box centres are looked for within the trusted share of the box; the filters read half their
    // window and the cells beside it around those.
    const double reach =
        kTrustedShare * size + static_cast<double>(model.cell * (model.window_cols / 2 + 3)) / scale;
    const cv::Point2d centre((face.left + face.right) / 2.0, (face.top + face.bottom) / 2.0);
    const cv::Rect wanted(
        cv::Point(static_cast<int>(std::floor(centre.x - reach)), static_cast<int>(std::floor(centre.y - reach))),
        cv::Point(static_cast<int>(std::ceil(centre.x + reach)), static_cast<int>(std::ceil(centre.y + reach))));
    const cv::Rect part = wanted & cv::Rect(0, 0, grey.cols, grey.rows);
    if (part.empty()) return false;
    const cv::Size scaled(std::max(1, static_cast<int>(std::lround(part.width * scale))),
                          std::max(1, static_cast<int>(std::lround(part.height * scale))));
    // Halved with smoothing while that stays above the size wanted, then scaled the rest of the way:
    // as smooth as area resampling at a tenth of its cost.
    cv::Mat source = grey(part);
    for (int k = 0; source.cols >= 2 * scaled.width && source.rows >= 2 * scaled.height; k ^= 1) {
        cv::pyrDown(source, halved_[k]);
        source = halved_[k];
    }
    cv::resize(source, part_, scaled, 0, 0, cv::INTER_LINEAR);
    const cv::Point2d at((centre.x - part.x) * scaled.width / part.width,
                         (centre.y - part.y) * scaled.height / part.height);
    return impl_->sees(part_, around(at, kTrustedShare * static_cast<double>(model.box_size(0))));
}

long FaceFinder::smallest_box() const { return impl_->model.box_size(0); }

std::vector<FaceRect> FaceFinder::detect_plain(const cv::Mat& grey) {
    CV_Assert(grey.type() == CV_8UC1);
    dlib::cv_image<unsigned char> img(grey);
    std::vector<FaceRect> result;
    for (const auto& r : impl_->model.detector(img, 0.0)) result.push_back(to_face(r));
    return result;
}

namespace {

FacePoints to_points(const std::vector<dlib::point>& parts) {
    FacePoints points{};
    const std::size_t n = std::min<std::size_t>(parts.size(), 68);
    for (std::size_t i = 0; i < n; ++i) points[i] = {parts[i].x(), parts[i].y()};
    return points;
}

// The model file's bytes as dlib reads them. Read as every data file is: a FIFO or a device in its
// place is refused, not waited on.
std::istringstream model_stream(const std::string& path) {
    return std::istringstream(inference::read_model_file(path, "face model"));
}

}  // namespace

struct ShapePredictor68::Impl {
    struct Split {
        uint32_t first, second;  // the two feature pixels compared
        float threshold;
    };
    struct Tree {
        uint32_t splits;       // index of its first split in Level::splits
        uint32_t split_count;  // its leaves follow in Level::leaves, one shape step each
        uint32_t leaves;       // index of its first leaf value in Level::leaves
    };
    // One level of the cascade: its trees, their splits and their leaves each in one block.
    struct Level {
        std::vector<unsigned long> anchors;
        std::vector<dlib::vector<float, 2>> deltas;
        std::vector<Tree> trees;
        std::vector<Split> splits;
        std::vector<float> leaves;
    };

    dlib::matrix<float, 0, 1> initial_shape;
    std::vector<Level> levels;
    // Per-call buffers.
    std::vector<float> pixels;
    std::vector<const float*> chosen;
    std::unique_ptr<dlib::shape_predictor> plain;  // dlib's own, loaded on first use

    // The file as dlib's shape predictor reads it, its trees laid out flat.
    void load(const std::string& path) {
        int version = 0;
        std::vector<std::vector<dlib::impl::regression_tree>> forests;
        std::vector<std::vector<unsigned long>> anchors;
        std::vector<std::vector<dlib::vector<float, 2>>> deltas;
        std::istringstream in = model_stream(path);
        try {
            dlib::deserialize(in) >> version >> initial_shape >> forests >> anchors >> deltas;
        } catch (const dlib::serialization_error& e) {
            throw dlib::serialization_error("the shape predictor " + path + " cannot be read: " + e.info);
        }
        if (version != 1)
            throw dlib::serialization_error("Unexpected version found while deserializing dlib::shape_predictor.");
        const auto dims = static_cast<std::size_t>(initial_shape.size());
        auto damaged = [&path] { return dlib::serialization_error("the shape predictor " + path + " is damaged"); };
        if (anchors.size() != forests.size() || deltas.size() != forests.size()) throw damaged();
        for (std::size_t l = 0; l < forests.size(); ++l) {
            Level level;
            level.anchors = std::move(anchors[l]);
            level.deltas = std::move(deltas[l]);
            if (level.anchors.size() != level.deltas.size()) throw damaged();
            for (unsigned long a : level.anchors)
                if (a >= dims / 2) throw damaged();
            for (auto& tree : forests[l]) {
                if (tree.leaf_values.size() != tree.splits.size() + 1) throw damaged();
                level.trees.push_back({static_cast<uint32_t>(level.splits.size()),
                                       static_cast<uint32_t>(tree.splits.size()),
                                       static_cast<uint32_t>(level.leaves.size())});
                for (const auto& s : tree.splits) {
                    if (s.idx1 >= level.deltas.size() || s.idx2 >= level.deltas.size()) throw damaged();
                    level.splits.push_back({static_cast<uint32_t>(s.idx1), static_cast<uint32_t>(s.idx2), s.thresh});
                }
                for (const auto& leaf : tree.leaf_values) {
                    if (static_cast<std::size_t>(leaf.size()) != dims) throw damaged();
                    level.leaves.insert(level.leaves.end(), leaf.begin(), leaf.end());
                }
                tree = {};  // the file's copy goes as soon as it is laid out
            }
            levels.push_back(std::move(level));
        }
    }

    // dlib's feature pixels of one level, read through `pixel(x, y)` from an image of `size`; those
    // outside it read 0.
    template <class Pixel>
    void read_pixels(const Pixel& pixel, cv::Size size, const dlib::rectangle& rect,
                     const dlib::matrix<float, 0, 1>& shape, const Level& level) {
        const dlib::matrix<float, 2, 2> tform =
            dlib::matrix_cast<float>(dlib::impl::find_tform_between_shapes(initial_shape, shape).get_m());
        const dlib::point_transform_affine to_image = dlib::impl::unnormalizing_tform(rect);
        const dlib::rectangle area(0, 0, size.width - 1, size.height - 1);
        pixels.resize(level.deltas.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const dlib::point p = to_image(tform * level.deltas[i] + dlib::impl::location(shape, level.anchors[i]));
            pixels[i] = area.contains(p) ? static_cast<float>(pixel(p.x(), p.y())) : 0.0f;
        }
    }

    template <class Pixel>
    std::vector<dlib::point> predict(const Pixel& pixel, cv::Size size, const dlib::rectangle& rect) {
        dlib::matrix<float, 0, 1> shape = initial_shape;
        const auto dims = static_cast<std::size_t>(shape.size());
        float* current = &shape(0);
        for (const Level& level : levels) {
            read_pixels(pixel, size, rect, shape, level);
            // First the leaf of every tree, then their steps in tree order: the leaves' memory is
            // asked for ahead of its use.
            chosen.resize(level.trees.size());
            for (std::size_t t = 0; t < level.trees.size(); ++t) {
                const Tree& tree = level.trees[t];
                const Split* splits = &level.splits[tree.splits];
                uint32_t i = 0;
                while (i < tree.split_count)
                    i = pixels[splits[i].first] - pixels[splits[i].second] > splits[i].threshold ? 2 * i + 1
                                                                                                 : 2 * i + 2;
                chosen[t] = &level.leaves[tree.leaves + (i - tree.split_count) * dims];
            }
            constexpr std::size_t kAhead = 4;
            for (std::size_t t = 0; t < chosen.size(); ++t) {
                if (t + kAhead < chosen.size()) {
                    const char* next = reinterpret_cast<const char*>(chosen[t + kAhead]);
                    for (std::size_t b = 0; b < dims * sizeof(float); b += 64) __builtin_prefetch(next + b);
                }
                const float* step = chosen[t];
                for (std::size_t d = 0; d < dims; ++d) current[d] += step[d];
            }
        }
        const dlib::point_transform_affine to_image = dlib::impl::unnormalizing_tform(rect);
        std::vector<dlib::point> parts(dims / 2);
        for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = to_image(dlib::impl::location(shape, i));
        return parts;
    }
};

ShapePredictor68::ShapePredictor68(const std::string& model_path) : impl_(std::make_unique<Impl>()), path_(model_path) {
    impl_->load(model_path);
}

ShapePredictor68::~ShapePredictor68() = default;

FacePoints ShapePredictor68::predict(const cv::Mat& grey, const FaceRect& face) const {
    CV_Assert(grey.type() == CV_8UC1);
    auto pixel = [&grey](long x, long y) { return grey.ptr<uint8_t>(static_cast<int>(y))[x]; };
    return to_points(impl_->predict(pixel, grey.size(), to_rectangle(face)));
}

FacePoints ShapePredictor68::predict(ContrastEqualiser& equaliser, const FaceRect& face) const {
    auto pixel = [&equaliser](long x, long y) {
        return equaliser.at(static_cast<int>(x), static_cast<int>(y));
    };
    return to_points(impl_->predict(pixel, equaliser.size(), to_rectangle(face)));
}

FacePoints ShapePredictor68::predict_plain(const cv::Mat& grey, const FaceRect& face) const {
    CV_Assert(grey.type() == CV_8UC1);
    if (!impl_->plain) {
        impl_->plain = std::make_unique<dlib::shape_predictor>();
        std::istringstream in = model_stream(path_);
        dlib::deserialize(in) >> *impl_->plain;
    }
    const dlib::full_object_detection shape =
        (*impl_->plain)(dlib::cv_image<unsigned char>(grey), to_rectangle(face));
    std::vector<dlib::point> parts;
    for (unsigned long i = 0; i < shape.num_parts(); ++i) parts.push_back(shape.part(i));
    return to_points(parts);
}

}  // namespace vexmoro
