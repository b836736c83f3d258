// The known speakers' table and Vosk's speaker model folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "common/errors.hpp"
#include "speech_module/speaker_signatures.hpp"
#include "speech_module/vosk_recogniser.hpp"
#include "tools/json_editors/data_file.hpp"

namespace vexmoro {
namespace {

// Writes small speaker tables into a temporary folder named after the process, loads them through
// SpeakerSignatures and checks whom identify() picks and what enrol() saves. The tests share the
// path in dir, but the folder exists only once write() or the test itself has created it. TearDown
// removes it with all it holds, so each test starts without a table.
class SpeakerTable : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& text) {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "speaker_data.csv") << text;
        return (dir / "speaker_data.csv").string();
    }
    std::string read() {
        std::ifstream in(dir / "speaker_data.csv");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vexmoro_spk_" + std::to_string(::getpid()));
};

TEST_F(SpeakerTable, IdentifiesTheNearestKnownVoiceWithinTheLimit) {
    ::testing::internal::CaptureStderr();
    // Three rows survive, numbered without gaps: anna 0, bob 1, carl 2. The row with a bad number,
    // the text line and the blank line take no index, and a CRLF ending is accepted.
    SpeakerSignatures table(write("anna,1,0,0\r\nnot a row\nbob,0,1,0\n\nbad,1,x\ncarl,0.7,0.7,0\n"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("line 2 of"), std::string::npos);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.name(2), "carl");
    const struct {
        std::vector<double> voice;
        double limit;
        int who;
    } cases[] = {
        {{1, 0, 0}, 0.1, 0},     {{0.95, 0.1, 0}, 0.1, 0}, {{0.5, 0.5, 0}, 0.1, 2}, {{0, 0, 1}, 0.5, -1},
        {{0, 0, 1}, 1.01, 0},    {{1, 0}, 2.5, -1},        {{0, 0, 0}, 2.5, -1},     {{-1, 0, 0}, 1.5, 1},
    };
    // Distances are cosine distances, from 0 to 2. {0.5, 0.5, 0} points the same way as carl, so
    // its distance is 0. {0, 0, 1} is 1 away from everyone: a limit of 0.5 finds nobody, and 1.01
    // gives the tie to the first row. A voice of another length or of zeros matches no one, even
    // at 2.5.
    for (const auto& c : cases) EXPECT_EQ(table.identify(c.voice, c.limit), c.who);
    EXPECT_DOUBLE_EQ(SpeakerSignatures::cosine_distance({1, 0}, {-1, 0}), 2.0);
    EXPECT_TRUE(std::isinf(table.distance(7, {1, 0, 0})));
}

TEST_F(SpeakerTable, ANewVoiceIsAppendedAndReadBack) {
    const std::string path = write("");
    SpeakerSignatures table(path);
    // enrol() returns the new row's index, while the generated name counts from 1.
    EXPECT_EQ(table.enrol({0.25, -1e-05, 3}), 0);
    EXPECT_EQ(table.enrol({1, 2, 3}), 1);
    EXPECT_EQ(read(), "speaker_1,0.25,-1e-05,3.0\nspeaker_2,1.0,2.0,3.0\n");
    SpeakerSignatures again(path);
    EXPECT_EQ(again.identify({0.25, -1e-05, 3}, 1e-9), 0);
    EXPECT_EQ(again.name(1), "speaker_2");
}

// With a person's own data folder, an enrolled voice goes to their copy, never to the shipped table.
TEST_F(SpeakerTable, AnEnrolledVoiceGoesToThePersonsCopyOnly) {
    const std::string shipped = write("anna,1,0,0\n");
    const std::string home = (dir / "home").string();
    SpeakerSignatures table(std::make_shared<DataFile>("speaker_data.csv", dir.string(), home));
    // The number in the name follows the row's place in the table, so the first voice enrolled
    // after anna is speaker_2.
    EXPECT_EQ(table.enrol({0, 1, 0}), 1);
    EXPECT_EQ(read(), "anna,1,0,0\n");
    std::ifstream copy(home + "/speaker_data.csv");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "anna,1,0,0\nspeaker_2,0.0,1.0,0.0\n");
    SpeakerSignatures again(std::make_shared<DataFile>("speaker_data.csv", dir.string(), home));
    EXPECT_EQ(again.identify({0, 1, 0}, 1e-9), 1);
}

TEST_F(SpeakerTable, AFifoInPlaceOfTheTableIsRefusedAndNotWaitedOn) {
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "speaker_data.csv").string();
    // Opening a FIFO for reading blocks until a writer comes, and none does here, so a missing
    // type check would hang the test.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    try {
        SpeakerSignatures table(path);
        FAIL() << "no error";
    } catch (const OSError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read " + path + ": it is a FIFO, not a regular file");
    }
    // A missing table is no error: it counts as empty.
    EXPECT_EQ(SpeakerSignatures((dir / "missing.csv").string()).size(), 0u);
}

TEST_F(SpeakerTable, AFolderWithoutASpeakerModelIsAClearError) {
    std::filesystem::create_directories(dir / "spk");
    std::ofstream(dir / "spk" / "mfcc.conf") << "";
    try {
        load_vosk_speaker_model((dir / "spk").string());
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()), "no Vosk speaker model in " + (dir / "spk").string() + " (final.ext.raw is missing)");
    }
}

}  // namespace
}  // namespace vexmoro
