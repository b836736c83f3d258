/*
 * Classifies a body pose by letting the most similar recorded samples vote for their class. At
 * construction the CSV tables of each exercise mode are read in parallel, split into lines, parsed
 * and embedded into samples, and put into one search index per mode. For a live pose, the call
 * operator embeds the landmarks in the same way, picks the index and counts the classes of the
 * nearest samples. Worker threads write into slots of their own and keep their errors there, so
 * the order of samples and the reported error do not depend on timing.
 */
#include "body_module/classification/pose_classification.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

#include <opencv2/core/utility.hpp>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"
#include "common/paths.hpp"
#include "common/value.hpp"

namespace vexmoro {

namespace {

constexpr int kLandmarkCount = 33;
// 33 landmarks with three values each make 99 numbers, so a valid row has 100 fields with its
// name.
constexpr int kValuesPerRow = kLandmarkCount * 3;
const std::string kCsv = ".csv";
const std::string kCalibrated = "_calibrated";

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Removes the ending wherever it occurs, so "squat_calibrated" and "squat" become one class and
// their samples vote together.
std::string class_name_of(std::string stem) {
    for (std::size_t at = stem.find(kCalibrated); at != std::string::npos; at = stem.find(kCalibrated, at))
        stem.erase(at, kCalibrated.size());
    return stem;
}

// The fields of one CSV line: "," between fields, a field may be enclosed in double quotes (a
// doubled quote inside stands for one). An empty line has no field.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields;
    if (line.empty()) return fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote may also open in the middle of a field: a"b,c"d is the single field ab,cd.
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            // A string that has been moved from has no defined content, so it is emptied before
            // the next field.
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so a line ending in a comma yields one more, empty
    // field. A quote left open runs to the end of the line.
    fields.push_back(std::move(field));
    return fields;
}

// A decimal number with optional blanks around it, as float() reads it.
std::optional<float> parse_number(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return std::nullopt;
    const std::size_t end = text.find_last_not_of(" \t\r");
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (*first == '+') ++first;
    double value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Text left over after the number, as in "1.5x", is refused, and so is a value beyond the
    // range of a double.
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return static_cast<float>(value);
}

// The fields of a line as views: into the line itself where no field is quoted (the rows the
// recorder and the generators write), else into `unquoted`, which holds them decoded.
void split_fields(std::string_view line, std::vector<std::string>& unquoted, std::vector<std::string_view>& fields) {
    // The views hold only while the line and `unquoted` stay unchanged, so the fields must be used
    // before the next call with the same buffers.
    fields.clear();
    if (line.find('"') != std::string_view::npos) {
        unquoted = csv_fields(std::string(line));
        fields.assign(unquoted.begin(), unquoted.end());
        return;
    }
    if (line.empty()) return;
    for (std::size_t at = 0;;) {
        const std::size_t comma = line.find(',', at);
        // A trailing comma gives an empty last field here too, so quoted and unquoted lines are
        // counted alike.
        fields.push_back(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) return;
        at = comma + 1;
    }
}

PoseLandmarks landmarks_of_row(const std::vector<std::string_view>& fields, const std::string& path, int row) {
    // A function, so that the text is put together only when a row is refused.
    const auto where = [&] { return path + ", row " + std::to_string(row); };
    // An empty line has no field and fails here as well; blank lines are not skipped, not even at
    // the end of a table.
    if (fields.size() != static_cast<std::size_t>(kValuesPerRow + 1))
        throw ValueError(where() + ": expected a name and " + std::to_string(kValuesPerRow) + " numbers, found " +
                         std::to_string(fields.empty() ? 0 : fields.size() - 1) + " values");
    PoseLandmarks landmarks(kLandmarkCount);
    for (int i = 0; i < kValuesPerRow; ++i) {
        const std::string_view text = fields[static_cast<std::size_t>(i + 1)];
        std::optional<float> v = parse_number(text);
        // Fields are counted from 1 with the name as the first, so the number at i = 0 is reported
        // as field 2.
        if (!v)
            throw ValueError(where() + ", field " + std::to_string(i + 2) + ": " + Value(std::string(text)).repr() +
                             " is not a number");
        // Number 7, counted from 0, goes to landmark 2, axis 1: 7 / 3 = 2 with 1 left over.
        landmarks[static_cast<std::size_t>(i / 3)][static_cast<std::size_t>(i % 3)] = *v;
    }
    return landmarks;
}

std::vector<std::string> csv_files(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw FileNotFoundError("pose sample folder not found: " + folder);
    std::vector<std::string> names;
    // increment with an error code is used because ++ would throw a filesystem error. A failure
    // ends the loop and is reported after it as an OSError.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (ends_with(name, kCsv)) names.push_back(name);
    }
    if (ec) throw OSError("cannot list the pose sample folder " + folder + ": " + ec.message());
    // One order on every machine, so ties between equal distances always break the same way.
    std::sort(names.begin(), names.end());
    return names;
}

// The lines of a file as a line-by-line reader gives them: a last line needs no line end, and
// a carriage return before one is dropped.
std::vector<std::string_view> lines_of(const std::string& content) {
    // The lines are views into `content`, which must outlive them. "a\r\nb" gives a and b; an
    // empty line in between is kept, so row numbers match the file.
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < content.size();) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string_view line(content.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Per thread, so that the rows of a table reuse the same storage for their fields.
struct FieldBuffers {
    std::vector<std::string> unquoted;
    // May point into `unquoted` of the same buffers, or into the line being read.
    std::vector<std::string_view> fields;
};

PoseSample sample_of_line(std::string_view line, const std::string& path, int row, const std::string& class_name,
                          const FullBodyPoseEmbedder& pose_embedder, FieldBuffers& buffers) {
    split_fields(line, buffers.unquoted, buffers.fields);
    PoseLandmarks landmarks = landmarks_of_row(buffers.fields, path, row);
    std::optional<PoseEmbedding> embedding = pose_embedder(landmarks);
    if (!embedding)
        throw ValueError(path + ", row " + std::to_string(row) +
                         ": the pose has no size (all landmarks on one point), so it cannot be compared");
    // The name is copied into a string of its own, because the fields are reused for the next row
    // and the table's bytes go away after loading. Field 0 exists, as landmarks_of_row has checked
    // the count.
    return {std::string(buffers.fields[0]), std::move(landmarks), class_name, *embedding};
}

// One sample table: its path, the class of its rows, its bytes and their lines.
struct SampleTable {
    std::string path;
    std::string class_name;
    std::string content;
    // Views into `content`: once they are set, the table must not be moved or copied and its
    // content must not change.
    std::vector<std::string_view> lines;
};

// Where work on the tables failed. Of several faulty rows, the first in load order is the one
// reported, as reading the tables one after another would report it.
struct Failure {
    // The highest possible number makes a slot without an error sort behind the real failures.
    std::size_t table = SIZE_MAX;
    std::size_t row = 0;
    std::exception_ptr error;
    bool before(const Failure& other) const { return table < other.table || (table == other.table && row < other.row); }
};

void rethrow_first(const std::vector<Failure>& failures) {
    const auto first = std::min_element(failures.begin(), failures.end(),
                                        [](const Failure& a, const Failure& b) { return a.before(b); });
    // The smallest entry has no error only when nothing failed; with no slots at all the search
    // returns the end.
    if (first != failures.end() && first->error) std::rethrow_exception(first->error);
}

// The tables' bytes, read side by side.
void read_tables(std::vector<SampleTable>& tables) {
    // One slot per table, so the threads need no lock. Errors are caught inside the loop body and
    // thrown again on the calling thread.
    std::vector<Failure> failures(tables.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(tables.size())), [&](const cv::Range& range) {
        for (int t = range.start; t < range.end; ++t) {
            SampleTable& table = tables[static_cast<std::size_t>(t)];
            try {
                // Read as every data file is: a FIFO or a device in its place is refused, not waited on.
                table.content = inference::read_model_file(table.path, "pose sample file");
                table.lines = lines_of(table.content);
            } catch (...) {
                failures[static_cast<std::size_t>(t)] = {static_cast<std::size_t>(t), 0, std::current_exception()};
            }
        }
    });
    rethrow_first(failures);
}

// The samples of every table's lines, tables and rows in their order, parsed and embedded in
// stripes across the threads.
std::vector<PoseSample> samples_of(const std::vector<SampleTable>& tables, const FullBodyPoseEmbedder& pose_embedder) {
    // Running totals of the rows: tables of 2048, 0 and 500 lines give 0, 2048, 2048 and 2548.
    // Entry t is the first row of table t, and the last entry is the total.
    std::vector<std::size_t> first_of_table{0};
    for (const auto& table : tables) first_of_table.push_back(first_of_table.back() + table.lines.size());
    const std::size_t total = first_of_table.back();
    std::vector<PoseSample> samples(total);
    constexpr std::size_t kRowsAStripe = 2048;
    // Rounded up so that the last, shorter stripe is counted: 5000 rows make 3 stripes, and no
    // rows make none.
    const int stripes = static_cast<int>((total + kRowsAStripe - 1) / kRowsAStripe);
    std::vector<Failure> failures(static_cast<std::size_t>(stripes));
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        FieldBuffers buffers;
        for (int stripe = range.start; stripe < range.end; ++stripe) {
            const std::size_t begin = static_cast<std::size_t>(stripe) * kRowsAStripe;
            const std::size_t end = std::min(total, begin + kRowsAStripe);
            // Finds the table that holds the stripe's first row. With the starts 0, 2048, 2048 and
            // 2548, row 2048 belongs to table 2; the empty table 1 is passed over.
            std::size_t t = static_cast<std::size_t>(
                std::upper_bound(first_of_table.begin(), first_of_table.end(), begin) - first_of_table.begin() - 1);
            // A stripe may run across several tables, so t moves on whenever row i lies beyond the
            // current one, past empty tables as well.
            for (std::size_t i = begin; i < end; ++i) {
                while (i >= first_of_table[t + 1]) ++t;
                const SampleTable& table = tables[t];
                const std::size_t row = i - first_of_table[t];
                try {
                    // Each row has its place in the list beforehand, so the samples keep the load
                    // order whichever thread finishes first.
                    samples[i] = sample_of_line(table.lines[row], table.path, static_cast<int>(row + 1),
                                                table.class_name, pose_embedder, buffers);
                } catch (...) {
                    // Later rows of this stripe cannot come before this one, so the stripe stops.
                    // Other stripes go on, as one of them may hold an earlier fault.
                    failures[static_cast<std::size_t>(stripe)] = {t, row, std::current_exception()};
                    break;
                }
            }
        }
    });
    rethrow_first(failures);
    return samples;
}

}  // namespace

std::string PoseClassification::sample_folder(const std::string& exercise_mode) {
    std::string path = data_path();
    for (const char* part : {"ml_models", "body"}) path = join_path(path, part);
    return join_path(path, exercise_mode);
}

// The equipment samples are loaded last, and load_samples starts its class lists anew, so
// afterwards these lists describe the equipment set.
PoseClassification::PoseClassification(const std::optional<std::set<std::string>>& used_exercises) {
    _no_equipment_pose_samples = load_samples("no_equipment", _pose_embedder, used_exercises);
    _equipment_pose_samples = load_samples("equipment", _pose_embedder, used_exercises);
    _no_equipment_index = build_index(_no_equipment_pose_samples);
    _equipment_index = build_index(_equipment_pose_samples);
}

std::vector<PoseSample> PoseClassification::load_samples(const std::string& exercise_mode,
                                                         const FullBodyPoseEmbedder& pose_embedder,
                                                         const std::optional<std::set<std::string>>& used_exercises) {
    const std::string folder = sample_folder(exercise_mode);
    std::vector<std::string> kept;
    for (const auto& name : csv_files(folder)) {
        const std::string stem = name.substr(0, name.size() - kCsv.size());
        // The whole file stem is compared, ending included: a set that names only "squat" leaves
        // out squat_calibrated.csv.
        if (!used_exercises || used_exercises->count(stem)) kept.push_back(name);
    }
    selected_pose_classes_calibrated.clear();
    selected_pose_classes.clear();
    for (const auto& name : kept) {
        selected_pose_classes.push_back(name.substr(0, name.size() - kCsv.size()));
        // Added for each kept file, whether or not a calibrated table exists. The plain names fill
        // the first half of the joined list and these the second.
        selected_pose_classes_calibrated.push_back(selected_pose_classes.back() + kCalibrated);
    }
    selected_pose_classes.insert(selected_pose_classes.end(), selected_pose_classes_calibrated.begin(),
                                 selected_pose_classes_calibrated.end());
    ValueList shown;
    for (const auto& c : selected_pose_classes) shown.emplace_back(c);
    std::cout << "Pose Classes for " << exercise_mode << " mode: " << Value::list(shown).repr() << std::endl;

    // The list must be complete before read_tables: growing it later would move the contents that
    // the line views point into.
    std::vector<SampleTable> tables;
    for (const auto& name : kept)
        tables.push_back({join_path(folder, name), class_name_of(name.substr(0, name.size() - kCsv.size())), {}, {}});
    read_tables(tables);
    std::vector<PoseSample> samples = samples_of(tables, pose_embedder);
    std::cout << "Number of samples for " << exercise_mode << " mode: " << samples.size() << std::endl;
    return samples;
}

// Lays the embedding out as one row, with row 2, axis 1 in slot 7. build_index and classify both
// use it, so stored and live poses carry the same axis weights.
PoseSampleIndex::Row PoseClassification::weighted(const PoseEmbedding& embedding) {
    PoseSampleIndex::Row row{};
    for (int r = 0; r < kEmbeddingRows; ++r)
        for (int c = 0; c < 3; ++c)
            row[static_cast<std::size_t>(r * 3 + c)] = embedding[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] * kAxesWeights[c];
    return row;
}

PoseSampleIndex PoseClassification::build_index(const std::vector<PoseSample>& samples) {
    std::vector<PoseSampleIndex::Row> rows;
    std::vector<int> class_of;
    std::vector<std::string> classes;
    rows.reserve(samples.size());
    for (const auto& sample : samples) {
        rows.push_back(weighted(sample.embedding));
        auto found = std::find(classes.begin(), classes.end(), sample.class_name);
        // insert returns the place of the new entry, so `found` is valid even if the list had to
        // grow. Class numbers follow the first appearance of each name.
        if (found == classes.end()) found = classes.insert(classes.end(), sample.class_name);
        class_of.push_back(static_cast<int>(found - classes.begin()));
    }
    // Row i and class_of[i] belong to samples[i], so a sample number found by the search leads to
    // its class.
    return PoseSampleIndex(rows, std::move(class_of), std::move(classes));
}

// The Euclidean distance with each axis difference weighted first: weighted differences of 3 and
// 4, with the rest 0, give 5.
float PoseClassification::distance(const PoseEmbedding& a, const PoseEmbedding& b) {
    double sum = 0;
    for (int r = 0; r < kEmbeddingRows; ++r)
        for (int c = 0; c < 3; ++c) {
            const double d = (a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] -
                              b[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) *
                             static_cast<double>(kAxesWeights[c]);
            sum += d * d;
        }
    return static_cast<float>(std::sqrt(sum));
}

PoseVotes PoseClassification::operator()(const PoseLandmarks& pose_landmarks, const std::string& exercise_set,
                                         std::set<std::string>* used_primitives) const {
    // Any name other than "equipment" selects the samples without equipment; an unknown one is not
    // an error.
    const bool equipment = exercise_set == "equipment";
    std::optional<PoseEmbedding> live = _pose_embedder(pose_landmarks);
    // Done before the size check, so the caller's set gains "idle" even when the pose cannot be
    // embedded, and before classify, so that idle samples may vote.
    if (used_primitives) used_primitives->insert("idle");
    if (!live) return {};
    return classify(equipment ? _equipment_index : _no_equipment_index, *live, used_primitives);
}

PoseVotes PoseClassification::classify(const PoseSampleIndex& index, const PoseEmbedding& live,
                                       const std::set<std::string>* used) const {
    const std::vector<std::string>& classes = index.classes();
    // One flag per class number. Without a `used` set every class may vote. The flags go into the
    // search itself and are not applied to its result.
    std::vector<char> allowed(classes.size(), 1);
    if (used)
        for (std::size_t c = 0; c < classes.size(); ++c) allowed[c] = used->count(classes[c]) ? 1 : 0;
    PoseVotes votes;
    // Each neighbour adds one vote: 7 squat and 3 idle samples give squat 7 and idle 3. A class
    // without a neighbour is absent from the result, not listed with 0.
    for (const auto& n : index.nearest(weighted(live), allowed, kTopN))
        votes[classes[static_cast<std::size_t>(index.class_of(n.sample))]] += 1;
    return votes;
}

}  // namespace vexmoro
