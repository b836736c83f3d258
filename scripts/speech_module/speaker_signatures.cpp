/*
 * Recognises speakers by comparing voice vectors with the rows of a table, and adds new speakers
 * to it. Loading fills names_ and signatures_ in step, so one index serves both. text_ holds the
 * table's text as read, including rows that were left out, and enrol appends to it and writes the
 * whole back. Nothing here locks, so calls from several threads need a lock outside.
 */
#include "speech_module/speaker_signatures.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>

#include "common/formatting.hpp"
#include "tools/json_editors/data_file.hpp"

namespace vexmoro {

namespace {

// "<name>,<numbers>..." -> name and numbers; false for anything else.
bool parse_row(const std::string& line, std::string& name, std::vector<double>& vector) {
    std::stringstream in(line);
    std::string cell;
    if (!std::getline(in, name, ',') || name.empty()) return false;
    vector.clear();
    while (std::getline(in, cell, ',')) {
        double v = 0;
        const char* end = cell.data() + cell.size();
        auto [ptr, ec] = std::from_chars(cell.data(), end, v);
        // The whole cell must be a number: "0.5x", a leading space or an empty cell between commas
        // rejects the row.
        if (ec != std::errc() || ptr != end) return false;
        vector.push_back(v);
    }
    return !vector.empty();
}

}  // namespace

SpeakerSignatures::SpeakerSignatures(const std::string& csv_path)
    : SpeakerSignatures(std::make_shared<DataFile>(std::filesystem::path(csv_path).filename().string(),
                                                   std::filesystem::path(csv_path).parent_path().string(), std::nullopt)) {}

SpeakerSignatures::SpeakerSignatures(std::shared_ptr<DataFile> table)
    : table_(std::move(table)), text_(table_->read_table()) {
    const std::string source = table_->source();
    std::istringstream in(text_);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank lines count too, so the number reported matches the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::string name;
        std::vector<double> vector;
        if (!parse_row(line, name, vector)) {
            std::cerr << "[Speech Module] line " << number << " of " << source
                      << " is not a speaker signature (a name, then numbers): left out" << std::endl;
            continue;
        }
        names_.push_back(name);
        signatures_.push_back(std::move(vector));
    }
}

// Compares direction, not length: (1, 0) and (3, 0) are 0 apart, (1, 0) and (0, 2) are 1, opposite
// vectors 2. Vectors that cannot be compared are infinitely far apart, so they match under no
// limit.
double SpeakerSignatures::cosine_distance(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size() || a.empty()) return std::numeric_limits<double>::infinity();
    double dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    if (na == 0 || nb == 0) return std::numeric_limits<double>::infinity();
    return 1 - dot / std::sqrt(na * nb);
}

int SpeakerSignatures::identify(const std::vector<double>& vector, double limit) const {
    int best = -1;
    // Starting from the limit makes it exclusive: a distance equal to it gives -1. Between equal
    // distances the earlier row wins.
    double best_distance = limit;
    for (std::size_t i = 0; i < signatures_.size(); ++i) {
        const double d = cosine_distance(signatures_[i], vector);
        if (d < best_distance) {
            best_distance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

double SpeakerSignatures::distance(int index, const std::vector<double>& vector) const {
    // Takes the -1 of identify as well, and answers with infinity.
    if (index < 0 || static_cast<std::size_t>(index) >= signatures_.size()) return std::numeric_limits<double>::infinity();
    return cosine_distance(signatures_[static_cast<std::size_t>(index)], vector);
}

int SpeakerSignatures::enrol(const std::vector<double>& vector) {
    // With two signatures held, the new one is "speaker_3" and the returned index is 2.
    const std::string name = "speaker_" + std::to_string(signatures_.size() + 1);
    names_.push_back(name);
    signatures_.push_back(vector);
    // Without this, a table lacking its final line break would have the new row glued to its last
    // one.
    if (!text_.empty() && text_.back() != '\n') text_ += '\n';
    text_ += name;
    for (double v : vector) text_ += "," + format_float(v);
    text_ += '\n';
    // A failed write is only reported: the speaker stays known in memory, and the row stays in
    // text_, so the next enrolment tries to write it again.
    try {
        table_->write(text_);
    } catch (const std::exception& e) {
        std::cerr << "[Speech Module] the new speaker could not be written to " << table_->path() << ": " << e.what()
                  << std::endl;
    }
    return static_cast<int>(signatures_.size() - 1);
}

}  // namespace vexmoro
