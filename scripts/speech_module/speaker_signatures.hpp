#pragma once
// The speakers that speaker identification knows: one signature (the speaker vector Vosk's speaker
// model gives for an utterance) per row of "speaker_data.csv", as "<name>,<v1>,<v2>,...". A new
// voice is enrolled as a new row; a voice is the same speaker as a signature when the cosine
// distance between their vectors is below a limit.
#include <memory>
#include <string>
#include <vector>

namespace vexmoro {

class DataFile;

class SpeakerSignatures {
public:
    // The table's name in the data folder.
    static constexpr const char* kTableName = "speaker_data.csv";

    // Reads the table of the data folder (the person's copy merged with the shipped table); an
    // empty or missing table holds no speaker. A row that is not a name followed by numbers is
    // named on the console and left out.
    explicit SpeakerSignatures(std::shared_ptr<DataFile> table);
    // The same for the table at `csv_path`, read and written directly.
    explicit SpeakerSignatures(const std::string& csv_path);

    // The index of the nearest signature whose distance to `vector` is below `limit`; -1 when none.
    int identify(const std::vector<double>& vector, double limit) const;
    // Adds `vector` as a new speaker, stores the table with its row at the end, and returns its
    // index. A table that cannot be written is named on the console; the speaker is still known
    // until the end.
    int enrol(const std::vector<double>& vector);
    // Distance between signature `index` and `vector`; infinite when there is no such index.
    double distance(int index, const std::vector<double>& vector) const;

    std::size_t size() const { return signatures_.size(); }
    const std::string& name(std::size_t index) const { return names_.at(index); }

    // 1 - cos(angle): 0 for the same direction, 2 for the opposite one; infinite (no match at any
    // limit) when either is all zeros or their lengths differ.
    static double cosine_distance(const std::vector<double>& a, const std::vector<double>& b);

private:
    std::shared_ptr<DataFile> table_;
    std::string text_;  // the table as read, with the rows enrolled since
    std::vector<std::string> names_;
    std::vector<std::vector<double>> signatures_;
};

}  // namespace vexmoro
