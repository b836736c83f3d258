// Pose embedding, the sample tables, nearest-neighbour votes and their smoothing; the shipped
// samples against held-out generated poses and a real photograph.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "body_module/classification/classification_hysteresis.hpp"
#include "body_module/classification/classification_smoothing.hpp"
#include "body_module/classification/pose_classification.hpp"
#include "body_module/pose_solution.hpp"
#include "common/errors.hpp"
#include "support/ml_images.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

namespace fs = std::filesystem;
using testing::ScopedDataRoot;

// All 33 landmarks on one point. Such a pose has no extent, so it also serves as the pose that
// can't be scaled.
PoseLandmarks filled(float x, float y, float z = 0) { return PoseLandmarks(33, {x, y, z}); }

// Hips at (-10, 0) and (10, 0), shoulders at (-10, -40) and (10, -40), the rest near the origin.
PoseLandmarks torso_pose() {
    // The hip centre is (0, 0) and the shoulder centre (0, -40), which makes a torso of length 40
    // that the expected embedding values can be worked out from by hand.
    PoseLandmarks p = filled(0, -20);
    p[23] = {-10, 0, 0};
    p[24] = {10, 0, 0};
    p[11] = {-10, -40, 0};
    p[12] = {10, -40, 0};
    return p;
}

// Rows of generated CSV tables: (name, landmarks).
std::vector<std::pair<std::string, PoseLandmarks>> read_table(const std::string& path) {
    std::vector<std::pair<std::string, PoseLandmarks>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string name, v;
        std::getline(fields, name, ',');
        // The landmarks start at zero, and number i goes to landmark i / 3, axis i % 3: number 47
        // is the z of landmark 15. A short row is not reported here; its remaining values stay
        // zero.
        PoseLandmarks lm(33);
        for (int i = 0; i < 99 && std::getline(fields, v, ','); ++i) lm[i / 3][i % 3] = std::stof(v);
        rows.emplace_back(name, lm);
    }
    return rows;
}

// std::to_string writes six decimals, so a value reaches the table rounded to that. The exact
// comparison of a loaded landmark with its source relies on the fixture's values coming through
// unchanged.
std::string row_text(const std::string& name, const PoseLandmarks& lm) {
    std::string out = name;
    for (const auto& r : lm)
        for (float v : r) out += "," + std::to_string(v);
    return out + "\n";
}

// Gives n samples with different names at the very same place, so that their distances tie and
// only their order in the tables decides between them.
std::string repeat_rows(const std::string& name, const PoseLandmarks& lm, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += row_text(name + std::to_string(i), lm);
    return out;
}

// Replaces the sample tables of both modes with the given files (name -> content).
void use_samples(ScopedDataRoot& root, const std::map<std::string, std::string>& no_equipment,
                 const std::map<std::string, std::string>& equipment = {}) {
    for (const auto& [mode, files] : {std::pair{"no_equipment", no_equipment}, std::pair{"equipment", equipment}}) {
        const fs::path folder = fs::path(root.data_dir()) / "ml_models" / "body" / mode;
        // The folder is emptied first, so that samples already there don't mix with the given
        // ones. A mode without files still gets its folder, which is not the same as a folder that
        // doesn't exist.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& [name, text] : files) root.write_file("ml_models/body/" + std::string(mode) + "/" + name, text);
    }
}

// i counts from 0. at() throws if the table is absent or too short, instead of handing back a
// made-up pose.
PoseLandmarks heldout_row(const std::string& mode, const std::string& cls, int i) {
    return read_table(std::string(VEXMORO_FIXTURES) + "/body/heldout/" + mode + "/" + cls + ".csv").at(i).second;
}

// On a tie the first class in iteration order wins, because only a higher count replaces it. Empty
// votes give an empty name, which matches no class.
std::string top_class(const PoseVotes& votes) {
    std::string best;
    int most = -1;
    for (const auto& [name, n] : votes)
        if (n > most) {
            best = name;
            most = n;
        }
    return best;
}

}  // namespace

// Embeddings are scaled to a pose size of 100. The torso of 40 counts 2.5 times, giving a size of
// 100, so the shoulder centre stays at -40. A landmark farther out than that sets the size
// instead: with the wrist 150 away, -40 * 100 / 150 = -26.6667.
TEST(PoseEmbedding, ScalesToTheTorsoOrTheFarthestLandmark) {
    FullBodyPoseEmbedder embed;
    PoseLandmarks pose = torso_pose();
    auto e = embed(pose);
    ASSERT_TRUE(e);
    EXPECT_NEAR((*e)[0][0], 0, 1e-4);
    EXPECT_NEAR((*e)[0][1], -40, 1e-4);
    EXPECT_EQ((*e)[7], (*e)[18]) << "the ankle pair appears twice";

    pose[15] = {0, -150, 0};  // a wrist far above: the pose size becomes 150
    e = embed(pose);
    EXPECT_NEAR((*e)[0][1], -26.6667, 1e-3);
    EXPECT_EQ(pose[15][1], -150) << "the caller's array is unchanged";
}

TEST(PoseEmbedding, IgnoresPlaceAndSizeButFollowsDepth) {
    FullBodyPoseEmbedder embed;
    const PoseLandmarks pose = heldout_row("no_equipment", "squat_down", 0);
    const PoseEmbedding base = *embed(pose);
    auto transformed = [&](float scale, float dx, float z_factor) {
        PoseLandmarks p = pose;
        // The shift has a different sign in y than in x, so the pose moves diagonally. The three
        // pairs below try a shift alone, a scale alone, and both together.
        for (auto& r : p) r = {r[0] * scale + dx, r[1] * scale - dx, r[2] * scale * z_factor + dx};
        return *embed(p);
    };
    for (auto [scale, dx] : {std::pair{1.0f, 37.0f}, {2.5f, 0.0f}, {0.4f, -120.0f}}) {
        const PoseEmbedding moved = transformed(scale, dx, 1);
        for (int r = 0; r < kEmbeddingRows; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(moved[r][c], base[r][c], 2e-3) << scale << " " << dx;
    }
    // Only depth is stretched. x staying the same while z triples shows that the pose size is
    // measured in x and y; if z took part, a deeper pose would shrink in all directions.
    const PoseEmbedding deeper = transformed(1, 0, 3);
    for (int r = 0; r < kEmbeddingRows; ++r) {
        EXPECT_NEAR(deeper[r][0], base[r][0], 1e-3);
        EXPECT_NEAR(deeper[r][2], base[r][2] * 3, 1e-3);
    }
}

TEST(PoseEmbedding, APoseWithoutSizeHasNoEmbedding) {
    FullBodyPoseEmbedder embed;
    EXPECT_FALSE(embed(filled(5, 5, 1)));
    PoseLandmarks nan = torso_pose();
    // Landmark 3 is neither a hip nor a shoulder, yet a single NaN there is enough to leave the
    // pose without a usable size.
    nan[3][0] = std::nanf("");
    EXPECT_FALSE(embed(nan));
    // With 28 landmarks the index 28 is absent, and that is reported as an error although these
    // equal points have no size either. 29 landmarks, indices 0 to 28, are enough, as the last
    // check shows.
    EXPECT_THROW(embed(PoseLandmarks(28, {1, 2, 3})), IndexError);
    const PoseLandmarks full = torso_pose();
    EXPECT_TRUE(embed(PoseLandmarks(full.begin(), full.begin() + 29)));
}

// Within a row the distance is Euclidean, with z multiplied by 0.2: a depth difference of 1 counts
// 0.2, and (3, 4, 0) counts 5. The result is not divided by the number of rows, or one differing
// row would give less than 5.
TEST(PoseClassification, DistanceWeighsDepthByAFifth) {
    PoseEmbedding a{}, b{};
    b[4][2] = 1;
    EXPECT_NEAR(PoseClassification::distance(a, b), 0.2, 1e-6);
    b = {};
    b[7] = {3, 4, 0};
    EXPECT_NEAR(PoseClassification::distance(a, b), 5, 1e-6);
}

TEST(PoseClassification, TablesNamesAndCalibratedVariants) {
    ScopedDataRoot root;
    const PoseLandmarks pose = heldout_row("no_equipment", "idle", 0);
    use_samples(root,
                {{"A.csv", repeat_rows("a", pose, 3)},
                 {"A_calibrated.csv", repeat_rows("ac", pose, 2)},
                 {"B_calibrated_left.csv", repeat_rows("b", pose, 1)},
                 {"C.CSV", repeat_rows("c", pose, 1)},
                 {"C.csv.bak", repeat_rows("c", pose, 1)}},
                {{"\"quoted\".csv", "\"name, with comma\"" + row_text("", pose)}});
    ::testing::internal::CaptureStdout();
    PoseClassification classifier;
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Only names ending in lower-case .csv are tables, so both C files are left out. The printed
    // list holds each table's name and then each one again with _calibrated added. The samples are
    // 3 + 2 + 1 = 6.
    EXPECT_EQ(out,
              "Pose Classes for no_equipment mode: ['A', 'A_calibrated', 'B_calibrated_left', 'A_calibrated', "
              "'A_calibrated_calibrated', 'B_calibrated_left_calibrated']\n"
              "Number of samples for no_equipment mode: 6\n"
              "Pose Classes for equipment mode: ['\"quoted\"', '\"quoted\"_calibrated']\n"
              "Number of samples for equipment mode: 1\n");
    // _calibrated is cut out of the class name wherever it stands: the 3 samples of A and the 2 of
    // A_calibrated share class A, and B_calibrated_left becomes B_left.
    std::map<std::string, int> classes;
    for (const auto& s : classifier._no_equipment_pose_samples) classes[s.class_name]++;
    EXPECT_EQ(classes, (std::map<std::string, int>{{"A", 5}, {"B_left", 1}}));
    // The quotes keep the comma inside the name. Split at that comma, the row would have one field
    // too many and be refused.
    EXPECT_EQ(classifier._equipment_pose_samples.at(0).name, "name, with comma");
    EXPECT_EQ(classifier._no_equipment_pose_samples[0].landmarks[32], pose[32]);

    ::testing::internal::CaptureStdout();
    PoseClassification only_a(std::set<std::string>{"A"});
    ::testing::internal::GetCapturedStdout();
    // Three, not five: asking for A takes its own table and not A_calibrated, although the samples
    // of both carry class A when everything is loaded.
    EXPECT_EQ(only_a._no_equipment_pose_samples.size(), 3u);
}

TEST(PoseClassification, BadTablesNameTheFileAndRow) {
    ScopedDataRoot root;
    const std::string good = row_text("ok", heldout_row("no_equipment", "idle", 0));
    // Cuts at the last comma, which removes the last number together with the line break. That
    // leaves 98 numbers, and the cases add the line break again themselves.
    const std::string short_row = good.substr(0, good.rfind(','));
    // Rows and fields count from 1, and the name is field 1. An empty line is a row too, with 0
    // values. In the fourth case find(',', 3) skips the comma after "ok" and finds the one behind
    // the first number, so that x takes this number's place in field 2. A pose without size is
    // refused in a table, whereas classifying one merely gives no votes.
    struct Case {
        std::string content;
        std::string message;
    } cases[] = {
        {good + short_row + "\n", "A.csv, row 2: expected a name and 99 numbers, found 98 values"},
        {good + short_row + ",1,2\n", "A.csv, row 2: expected a name and 99 numbers, found 100 values"},
        {good + "\n" + good, "A.csv, row 2: expected a name and 99 numbers, found 0 values"},
        {"name," + std::string("x") + good.substr(good.find(',', 3)), "A.csv, row 1, field 2: 'x"},
        {row_text("flat", filled(3, 3)), "A.csv, row 1: the pose has no size"},
    };
    for (const auto& c : cases) {
        use_samples(root, {{"A.csv", c.content}});
        ::testing::internal::CaptureStdout();
        try {
            PoseClassification classifier;
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ValueError& e) {
            // Searched for, not compared whole, since the message may carry the folder in front of
            // the file name.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        ::testing::internal::GetCapturedStdout();
    }
    // Large tables are read in parts side by side: the row named is still the first faulty one of
    // the first faulty table.
    std::string large;
    // Index 6000 is row 6001. Row 8001 and the whole of C.csv are faulty as well, so the check
    // below fails if whichever part finishes first gets to report its error.
    for (int i = 0; i < 9000; ++i) large += i == 6000 || i == 8000 ? short_row + "\n" : good;
    use_samples(root, {{"A.csv", good}, {"B.csv", large}, {"C.csv", short_row + "\n"}});
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(
        try { PoseClassification classifier; } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("B.csv, row 6001: expected"), std::string::npos) << e.what();
            // Thrown again so that the surrounding EXPECT_THROW still sees the exception after its
            // message has been checked.
            throw;
        },
        ValueError);
    ::testing::internal::GetCapturedStdout();
    fs::remove_all(fs::path(root.data_dir()) / "ml_models" / "body" / "equipment");
    use_samples(root, {{"A.csv", good}});
    // use_samples creates the folders of both modes, so the equipment folder can only be taken
    // away after that call.
    fs::remove_all(fs::path(root.data_dir()) / "ml_models" / "body" / "equipment");
    ::testing::internal::CaptureStdout();
    try {
        PoseClassification classifier;
        ADD_FAILURE();
    } catch (const FileNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("pose sample folder not found: "), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("equipment"), std::string::npos);
    }
    ::testing::internal::GetCapturedStdout();
}

TEST(PoseClassification, VotesOfTheTenNearestAmongTheUsedClasses) {
    ScopedDataRoot root;
    const PoseLandmarks standing = heldout_row("no_equipment", "idle", 1);
    const PoseLandmarks squat = heldout_row("no_equipment", "squat_down", 1);
    const PoseLandmarks arms = heldout_row("no_equipment", "arms_up", 1);
    // Without a used set the ten nearest come from all 16 samples of the mode. With one, the pool
    // is the used classes plus idle, and a pool below ten gives fewer votes: squat and idle have 3
    // + 2 = 5 here. idle's samples are raised arms, so its votes come from its place in the pool
    // and not from likeness.
    use_samples(root,
                {{"a.csv", repeat_rows("a", standing, 9)},
                 {"b.csv", repeat_rows("b", standing, 2)},
                 {"idle.csv", repeat_rows("i", arms, 2)},
                 {"squat.csv", repeat_rows("s", squat, 3)}},
                {{"squat.csv", repeat_rows("s", squat, 2)}, {"idle.csv", repeat_rows("i", standing, 1)}});
    ::testing::internal::CaptureStdout();
    PoseClassification classify;
    ::testing::internal::GetCapturedStdout();

    struct Case {
        PoseLandmarks pose;
        std::set<std::string> used;
        bool given;
        PoseVotes votes;
    } cases[] = {
        // Ties at distance 0 keep the earlier sample: nine of a, then the first of b.
        {standing, {}, false, {{"a", 9}, {"b", 1}}},
        {squat, {"squat"}, true, {{"squat", 3}, {"idle", 2}}},
        {standing, {"b"}, true, {{"b", 2}, {"idle", 2}}},
        {standing, {}, true, {{"idle", 2}}},
        {standing, {"nothing"}, true, {{"idle", 2}}},
    };
    for (auto& c : cases) {
        PoseVotes votes = c.given ? classify(c.pose, "no_equipment", &c.used) : classify(c.pose, "no_equipment");
        EXPECT_EQ(votes, c.votes);
        if (c.given) {
            // The caller's set is changed: classify adds idle to it. Code that uses one set for
            // several calls must expect this.
            EXPECT_TRUE(c.used.count("idle"));
        }
    }
    EXPECT_TRUE(classify(filled(1, 1), "no_equipment").empty()) << "a pose without size gets no votes";

    // Any mode other than exactly "equipment" uses the samples without equipment, a different
    // capital included. The counts tell the two apart: 3 squat samples there, 2 among the
    // equipment ones.
    for (const char* mode : {"Equipment", "other", "no_equipment"}) {
        EXPECT_EQ(classify(squat, mode).at("squat"), 3) << mode;
    }
    EXPECT_EQ(classify(squat, "equipment"), (PoseVotes{{"squat", 2}, {"idle", 1}}));
}

TEST(PoseClassification, ShippedSamplesLabelHeldOutGeneratedPoses) {
    ScopedDataRoot root;
    ::testing::internal::CaptureStdout();
    PoseClassification classify;
    ::testing::internal::GetCapturedStdout();
    int total = 0, wrong = 0;
    for (const std::string mode : {"no_equipment", "equipment"}) {
        std::set<std::string> classes;
        for (const auto& e : fs::directory_iterator(std::string(VEXMORO_FIXTURES) + "/body/heldout/" + mode))
            classes.insert(e.path().stem().string());
        for (const auto& cls : classes) {
            for (const auto& [name, pose] :
                 read_table(std::string(VEXMORO_FIXTURES) + "/body/heldout/" + mode + "/" + cls + ".csv")) {
                // A fresh copy for each pose, because classify may insert idle into the set it is
                // given, and classes is being looped over at the same time.
                std::set<std::string> used = classes;
                const std::string got = top_class(classify(pose, mode, &used));
                ++total;
                if (got != cls) {
                    ++wrong;
                    ADD_FAILURE() << mode << " " << name << " labelled " << got;
                }
            }
        }
    }
    // Without this, empty or absent fixture tables would pass with nothing tested.
    EXPECT_GT(total, 90);
    EXPECT_EQ(wrong, 0);
}

namespace {

// The votes of the exercise mode's classes for the person in a photograph (the pose model's
// still-image mode).
void votes_for_photo(const cv::Mat& photo, PoseVotes& votes) {
    PoseOptions still;
    still.static_image_mode = true;
    PoseResult r = PoseSolution(still).process(photo);
    ASSERT_TRUE(r.pose_landmarks);
    PoseLandmarks pose;
    // The solution gives x and y as fractions of the picture, while the samples are in pixels.
    // Without this the picture's shape would distort the pose: in a wide photograph one step in x
    // is longer than the same step in y. z is passed on as it is.
    for (const auto& l : *r.pose_landmarks)
        pose.push_back({static_cast<float>(l.x * photo.cols), static_cast<float>(l.y * photo.rows), static_cast<float>(l.z)});

    ScopedDataRoot root;
    ::testing::internal::CaptureStdout();
    PoseClassification classify;
    ::testing::internal::GetCapturedStdout();
    // idle is not listed, since classify adds it by itself; that is what lets the tests below
    // expect it.
    std::set<std::string> used = {"squat_down", "jumping_jack_open", "arms_up", "walking_left", "walking_right"};
    votes = classify(pose, "no_equipment", &used);
}

}  // namespace

TEST(PoseClassification, TheAstronautPhotographIsStanding) {
    cv::Mat photo = test_images::astronaut_photo();
    ASSERT_FALSE(photo.empty()) << "astronaut.png (package python3-skimage) is missing: run tools/setup.sh";
    PoseVotes votes;
    // An ASSERT in the helper leaves only the helper. This wrapper ends the test as well, so that
    // the checks below don't run on empty votes.
    ASSERT_NO_FATAL_FAILURE(votes_for_photo(photo, votes));
    EXPECT_EQ(top_class(votes), "idle");
    // The operator creates a count of 0 if idle got no votes, so the check fails plainly instead
    // of throwing. Eight of ten leaves room for two stray neighbours.
    EXPECT_GE(votes["idle"], 8);
}

TEST(PoseClassification, AManCatchingABallIsNotExercising) {
    // A real person, head to feet, arms out in front: the pose that a camera below shoulder
    // height once mistook for raised arms.
    cv::Mat photo = test_images::ball_catch_photo();
    ASSERT_FALSE(photo.empty()) << "basketball1.png (package opencv-doc) is missing: run tools/setup.sh";
    PoseVotes votes;
    ASSERT_NO_FATAL_FAILURE(votes_for_photo(photo, votes));
    EXPECT_GE(votes["idle"], 8) << "votes: " << votes.size();
}

// The newest frame weighs 1 and the one before it 0.7, and the sum is divided by all weights.
// After a = 5 and then b = 10, a scores 5 * 0.7 / 1.7, about 2.06, and b scores 10 / 1.7, about
// 5.88. A class absent from a frame counts as 0 there, so a frame without votes still lowers the
// others: 6 becomes 4.2 / 1.7, about 2.47.
TEST(EMASmoothing, WeighsTheLastTenFramesByAge) {
    struct Step {
        PoseVotes in;
        PoseScores out;
    };
    const std::vector<std::vector<Step>> scripts = {
        {{{{"a", 5}}, {{"a", 5.0}}}, {{{"b", 10}}, {{"a", 3.5 / 1.7}, {"b", 10 / 1.7}}}},
        {{{{"a", 6}}, {{"a", 6.0}}}, {{}, {{"a", 4.2 / 1.7}}}},
        {{{}, {}}},
    };
    for (const auto& script : scripts) {
        // The window lives in the object, so each script needs its own smoother.
        EMASmoothing smooth;
        for (const auto& step : script) {
            PoseScores got = smooth(step.in);
            ASSERT_EQ(got.size(), step.out.size());
            for (const auto& [k, v] : step.out) EXPECT_NEAR(got.at(k), v, 1e-9) << k;
        }
    }
    EMASmoothing steady;
    // Fifteen calls go past the window's length: a constant input must keep its value while the
    // window fills and also once old frames drop out.
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(steady({{"a", 4}}).at("a"), 4.0, 1e-12);

    EMASmoothing window;
    window({{"first", 10}});
    // Calls 2 to 10 still have the first frame in the window of ten; the eleventh pushes it out,
    // and the class vanishes from the scores instead of staying at 0.
    for (int i = 2; i <= 10; ++i) EXPECT_TRUE(window({{"x", 1}}).count("first")) << i;
    EXPECT_FALSE(window({{"x", 1}}).count("first")) << "gone from the eleventh call on";
    EXPECT_EQ(window.window_data.size(), 10u);
}

// Entering needs a score above the entry threshold, and staying needs one above the exit. With 6
// and 3, a held class survives 3.01 but not 3.0, and afterwards 5.9 does not bring it back while
// 6.1 does. With a band, a class that enters displaces the one held, even if that one is still
// above its exit. With equal thresholds there is no band, and several classes can be held at once.
TEST(ClassificationHysteresis, EntersOnceLeavesAtTheExitAndHoldsOneClassAtATime) {
    struct Script {
        const char* what;
        double entry, exit;
        std::vector<PoseScores> frames;
        std::vector<std::string> in;  // the classes held after each frame, joined by "+"
        // A frame that may not enter can still end a stay. In the fifth script b = 9 does not
        // displace a in frame 2 but does in frame 3, where entering is allowed; in frame 5 a = 8
        // is refused.
        std::vector<bool> may_enter = {};  // per frame; none: every frame may enter
    };
    const Script scripts[] = {
        {"a score wavering around the entry threshold is one stay",
         6, 3,
         {{{"a", 6.5}}, {{"a", 5.9}}, {{"a", 6.2}}, {{"a", 5.5}}, {{"a", 3.01}}, {{"a", 3.0}}, {{"a", 5.9}}, {{"a", 6.1}}},
         {"a", "a", "a", "a", "a", "", "", "a"}},
        {"a class that rises above the entry threshold takes over",
         6, 3,
         {{{"a", 7}, {"b", 3}}, {{"a", 3.5}, {"b", 6.5}}, {{"a", 6.5}, {"b", 3.5}}},
         {"a", "b", "a"}},
        {"a class gone from the scores is left", 6, 3, {{{"a", 7}}, {{"b", 2}}}, {"a", ""}},
        {"without a band every class stands on its own score",
         4, 4,
         {{{"a", 5}, {"b", 5}}, {{"a", 4}, {"b", 6}}, {{"a", 4.1}}},
         {"a+b", "b", "a"}},
        {"a frame that may not enter holds what was held and enters nothing",
         6, 3,
         {{{"a", 9}}, {{"a", 8}}, {{"a", 5}, {"b", 9}}, {{"a", 5}, {"b", 9}}, {{"b", 2}}, {{"a", 8}}},
         {"", "a", "a", "b", "", ""},
         {false, true, false, true, true, false}},
        {"the same without a band", 4, 4, {{{"a", 5}}, {{"a", 5}}}, {"", "a"}, {false, true}},
    };
    for (const auto& script : scripts) {
        // What is held carries over from frame to frame, so each script starts with a new object.
        ClassificationHysteresis hysteresis;
        for (std::size_t f = 0; f < script.frames.size(); ++f) {
            std::string held;
            const bool may_enter = script.may_enter.empty() || script.may_enter[f];
            for (const auto& [name, in] : hysteresis(script.frames[f], script.entry, script.exit, may_enter))
                if (in) held += (held.empty() ? "" : "+") + name;
            EXPECT_EQ(held, script.in[f]) << script.what << ", frame " << f;
        }
    }
}

}  // namespace vexmoro
