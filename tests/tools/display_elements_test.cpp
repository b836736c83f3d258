// Each overlay drawn on an in-memory frame and compared with the drawing it must produce.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "support/data_root.hpp"
#include "core/mode_traits.hpp"
#include "support/error_message.hpp"
#include "tools/camera_notice_frames.hpp"
#include "tools/display_element.hpp"
#include "tools/display_elements/area_and_nose.hpp"
#include "tools/display_elements/camera_notices.hpp"
#include "tools/display_elements/exercise_overlays.hpp"
#include "tools/display_elements/face_overlays.hpp"
#include "tools/display_elements/in_air_keyboard_overlay.hpp"
#include "tools/display_elements/mode_notices.hpp"
#include "tools/display_elements/status_labels.hpp"

namespace vexmoro {
namespace {

using testing::ScopedDataRoot;

// Expected pictures and elements both start from this colour. It is none of the colours in the
// table below, so their solid strokes change a pixel wherever they land, and its three channels
// differ, so a mix-up of channels would show too. The common pattern is to send arguments through
// update(), let update_display() paint a fresh frame, paint the expected strokes with plain OpenCV
// calls on a second fresh frame, and demand equality to the bit.
const cv::Scalar kGround(60, 70, 80);

cv::Mat ground(int w = 640, int h = 480) { return cv::Mat(h, w, CV_8UC3, kGround); }

// The size test has to come first, because cv::norm throws on matrices of different sizes.
// NORM_INF is the largest difference in a channel, so zero means that no pixel is off by even one
// level.
bool same(const cv::Mat& a, const cv::Mat& b) { return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0; }

// Anti-aliased strokes of thickness 1 are the default. Callers that expect the exercise lines pass
// LINE_8 and thickness 2 themselves, and a wrong line type alone is enough to fail an exact
// comparison.
void text(cv::Mat& m, const std::string& t, cv::Point o, double scale, cv::Scalar c, int thick = 1,
          int line = cv::LINE_AA) {
    cv::putText(m, t, o, cv::FONT_HERSHEY_SIMPLEX, scale, c, thick, line);
}

// The default frame is built anew on each call, so no drawing is left over from an earlier one. A
// cv::Mat passed by value still shares its pixels with the caller's, so a test that needs its
// picture afterwards must pass a clone.
cv::Mat drawn(DisplayElement& e, cv::Mat image = ground()) {
    e.update_display(image);
    return image;
}

// Where any channel of `image` differs from `before`.
cv::Rect changed_box(const cv::Mat& image, const cv::Mat& before) {
    // Comparing two three-channel images gives a three-channel mask of 0 and 255, but boundingRect
    // wants one channel, so the planes are split and joined with OR. When nothing differs the
    // rectangle is empty.
    cv::Mat c[3];
    cv::split(image != before, c);
    return cv::boundingRect(c[0] | c[1] | c[2]);
}

Value pair(double x, double y) { return Value::tuple({x, y}); }
Value ipair(int x, int y) { return Value::tuple({x, y}); }

// Channels are in OpenCV's order of blue, green, red, so red is (0, 0, 255) and orange is (0, 165,
// 255).
const cv::Scalar kRed(0, 0, 255), kBlue(255, 0, 0), kGreen(0, 255, 0), kWhite(255, 255, 255), kBlack(0, 0, 0),
    kOrange(0, 165, 255);

// ---- base ----

TEST(DisplayElementBase, FontColoursAndAbstractOperations) {
    DisplayElement base;
    cv::Mat image = ground();
    EXPECT_THROW(base.update({}), NotImplementedError);
    EXPECT_THROW(base.update_display(image), NotImplementedError);
    EXPECT_EQ(base._font, cv::FONT_HERSHEY_SIMPLEX);
    EXPECT_EQ(base._colour_dict.size(), 6u);
    EXPECT_EQ(base._colour_dict.at("orange"), kOrange);

    // Changing an entry in one element must not reach another. A table shared between elements
    // would make the last check see (1, 2, 3).
    DisplayElement other;
    other._colour_dict["orange"] = cv::Scalar(1, 2, 3);
    EXPECT_EQ(base._colour_dict.at("orange"), kOrange) << "each element has its own table";
}

TEST(DisplayElementBase, ArgumentNamesAreChecked) {
    TranscribeModeElement e;
    // The flag is set to true first so that the failed updates below can be told from successful
    // ones: both must leave it as it is.
    e.update({{"transcribing", true}});
    try {
        e.update({});
        FAIL();
    } catch (const TypeError& err) {
        EXPECT_STREQ(err.what(), "update() missing 1 required positional argument: 'transcribing'");
    }
    try {
        // The known argument is valid here and carries the opposite value. All names therefore
        // have to be checked before anything is stored, or the flag would be false by the time it
        // is examined.
        e.update({{"transcribing", false}, {"colour", "red"}});
        FAIL();
    } catch (const TypeError& err) {
        EXPECT_STREQ(err.what(), "update() got an unexpected keyword argument 'colour'");
    }
    EXPECT_TRUE(e._transcribing) << "a failed update stores nothing";
    // With two names missing, the message switches to the plural and joins the quoted names with
    // "and".
    CorrectionModeElement c;
    try {
        c.update({});
        FAIL();
    } catch (const TypeError& err) {
        EXPECT_STREQ(err.what(),
                     "update() missing 2 required positional arguments: 'correction_mode' and 'transcriber_required'");
    }
}

TEST(DisplayElementBase, SolidTextMatchesDirectDrawing) {
    cv::Mat background(480, 640, CV_8UC3);
    // The upper bound of randu is exclusive, so the blue channel is at most 254 while the text's
    // is 255. Each pixel of a stroke therefore differs from the background, and one that the
    // cached drawing leaves out cannot go unnoticed.
    cv::randu(background, 0, 255);
    // The texts bring descenders, tall brackets, a single wide letter and the empty string. The
    // origins put text inside the frame and across its edges, down to a baseline of 490 on a
    // picture 480 high, so clipping is compared as well.
    const std::string texts[] = {"Ag|(j]", "squats: 12", "W", ""};
    const cv::Point origins[] = {{10, 55}, {300, 200}, {630, 10}, {-5, 470}, {600, 490}};
    for (const auto& t : texts)
        for (double scale : {0.4, 0.8, 1.7})
            for (int thickness : {1, 2, 4})
                for (auto origin : origins) {
                    cv::Mat direct = background.clone(), cached = background.clone();
                    cv::putText(direct, t, origin, cv::FONT_HERSHEY_SIMPLEX, scale, kBlue, thickness, cv::LINE_8);
                    for (int twice = 0; twice < 2; ++twice) {  // built, then from the cache
                        // The background is restored before each pass. Solid text painted over the
                        // same solid text looks the same, so without this the second pass could
                        // draw nothing and still match.
                        cached = background.clone();
                        display::put_solid_text(cached, t, origin, cv::FONT_HERSHEY_SIMPLEX, scale, kBlue, thickness);
                        EXPECT_TRUE(same(direct, cached)) << t << " " << scale << " " << thickness << " " << origin;
                    }
                }
}

// ---- status labels ----

TEST(StatusLabels, TextsAndPlaces) {
    // The factory gives each row its own element, so no state passes from row to row. An expected
    // text is its string, the left end of its baseline, its scale and its colour; an empty list
    // means that the frame stays untouched.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DisplayElement>()> make;
        ElementArgs args;
        std::vector<std::tuple<std::string, cv::Point, double, cv::Scalar>> texts;
    };
    // Flags are judged by truth and not by type: the number 1 switches a label on and a none value
    // leaves it off. In the "correction both" row the two texts share baseline 440 and overlap, so
    // they are listed in the order in which they must be painted.
    std::vector<Case> cases = {
        {"frame rate", [] { return std::make_unique<DrawFPSElement>(); }, {{"fps", "30"}},
         {{"30", {590, 455}, 0.7, kBlack}}},
        {"transcribe", [] { return std::make_unique<TranscribeModeElement>(); }, {{"transcribing", true}},
         {{"Transcribe mode on", {10, 440}, 0.7, kRed}}},
        {"transcribe, a number counts as set", [] { return std::make_unique<TranscribeModeElement>(); },
         {{"transcribing", 1}}, {{"Transcribe mode on", {10, 440}, 0.7, kRed}}},
        {"transcribe off", [] { return std::make_unique<TranscribeModeElement>(); }, {{"transcribing", Value()}}, {}},
        {"correction off", [] { return std::make_unique<CorrectionModeElement>(); },
         {{"correction_mode", false}, {"transcriber_required", false}}, {}},
        {"correction on", [] { return std::make_unique<CorrectionModeElement>(); },
         {{"correction_mode", true}, {"transcriber_required", false}},
         {{"Correction mode on", {453, 440}, 0.5, kBlue}}},
        {"correction needs transcription", [] { return std::make_unique<CorrectionModeElement>(); },
         {{"correction_mode", false}, {"transcriber_required", true}},
         {{"Please first activate Transcribe mode", {335, 440}, 0.5, kBlue}}},
        {"correction both", [] { return std::make_unique<CorrectionModeElement>(); },
         {{"correction_mode", true}, {"transcriber_required", true}},
         {{"Correction mode on", {453, 440}, 0.5, kBlue},
          {"Please first activate Transcribe mode", {335, 440}, 0.5, kBlue}}},
        {"speaker locked", [] { return std::make_unique<SpeakerLockedElement>(); }, {{"speaker_locked", true}},
         {{"Speaker Locked", {480, 45}, 0.5, kOrange}}},
    };
    for (auto& c : cases) {
        auto e = c.make();
        EXPECT_TRUE(same(drawn(*e), ground())) << c.name << ": nothing before the first update";
        e->update(c.args);
        cv::Mat expected = ground();
        for (auto& [t, o, s, col] : c.texts) text(expected, t, o, s, col);
        EXPECT_TRUE(same(drawn(*e), expected)) << c.name;
        EXPECT_TRUE(same(drawn(*e), expected)) << c.name << ": again on the next frame";
    }
}

// The label is learnt over the first frames and then stamped: on every frame, whatever the camera
// shows, it must come out as drawn anew, to the bit; a new label, distance or frame size is learnt
// afresh and never stamps the old one.
TEST(StatusLabels, ModeLabelStampedEqualsTheLabelDrawn) {
    const std::string two_lines = "Exercise: squats, jumping jacks, arm raises and walking on the spot";
    // The label is a borrowed pointer. For the second step it points into two_lines, which
    // therefore has to outlive this array.
    struct Step {
        const char* label;
        bool far;
        cv::Size size;
    } steps[] = {{"Hands", false, {640, 480}}, {two_lines.c_str(), false, {640, 480}},
                 {"Body: walking", true, {640, 480}}, {"Body: walking", true, {320, 240}}};
    // One element goes through all the steps, so whatever it learnt for one label, distance or
    // size is still there when the next begins. The last two steps differ in nothing but the frame
    // size, which singles out that cause of learning afresh.
    ActiveModeNameElement stamped;
    cv::RNG rng(48);
    for (const auto& [label, far, size] : steps) {
        SCOPED_TRACE(label);
        stamped.update({{"name", label}, {"far", far}});
        // The count must stay above the number of learning frames. With fewer, only direct drawing
        // would be compared and the stamping would never run.
        for (int frame = 0; frame < 40; ++frame) {  // learnt in 33
            SCOPED_TRACE(frame);
            cv::Mat picture(size, CV_8UC3);
            rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
            ActiveModeNameElement fresh;  // a first frame is always drawn
            fresh.update({{"name", label}, {"far", far}});
            // Each element gets its own clone, since drawing writes into the shared pixels. With
            // one picture for both, the second label would be painted over the first and the
            // comparison would prove nothing.
            ASSERT_TRUE(same(drawn(stamped, picture.clone()), drawn(fresh, picture.clone())));
        }
    }
}

// A none value and an empty string mean different things: none leaves the stored text alone, while
// the empty string replaces it and so clears the picture. After "" followed by none, the stored
// text is still "".
TEST(StatusLabels, NoneKeepsTheShownLabel) {
    ActiveModeNameElement mode;
    mode.update({{"name", "Hands"}});
    const cv::Mat hands = drawn(mode);
    EXPECT_FALSE(same(hands, ground()));
    mode.update({{"name", Value()}});
    EXPECT_TRUE(same(drawn(mode), hands));
    mode.update({{"name", ""}});
    mode.update({{"name", Value()}});
    EXPECT_EQ(mode._active_mode_text, std::optional<std::string>(""));
    EXPECT_TRUE(same(drawn(mode), ground()));

    DrawFPSElement fps;
    fps.update({{"fps", "12"}});
    fps.update({{"fps", Value()}});
    EXPECT_EQ(fps._fps, std::optional<std::string>("12"));
}

// The mode label on whatever the camera shows: light strokes edged in dark, at its place, left of
// "Press ? for help" and clear of the camera notices' texts; a shipped label whole, at a size that
// reads; a label too long for any size cut after a word.
TEST(StatusLabels, ModeLabelReadsOnAnyFrameAndFitsBesideTheHelpNotice) {
    ScopedDataRoot root;
    std::vector<std::string> labels = {"Nose mouse"};
    const Value modes = root.read_json("mode_controller.json");
    // The labels come from the data file, so a label added there is held to the same limits
    // without a change to this test.
    for (const auto& [mode, label] : modes["mode_labels"].as_map()) labels.push_back(label.as_text());
    std::string rambling;
    while (rambling.size() < 300) rambling += "a mode that says far more than one line can hold ";
    // The sentence has 49 characters, so the loop stops after seven rounds with 343. That is more
    // than two lines can hold, which forces the cut.
    labels.push_back(rambling);

    // A word too long for the room is cut within.
    const auto word = ActiveModeNameElement::fit(std::string(60, 'W'), 430);
    ASSERT_EQ(word.lines.size(), 1u);
    EXPECT_EQ(word.lines[0], std::string(word.lines[0].size() - 3, 'W') + "...");
    EXPECT_GT(word.lines[0].size(), 20u);

    // The clone is taken while the picture is still black. A plain assignment would share the
    // pixels, and the two notices drawn next would land on top of each other.
    cv::Mat no_camera = cv::Mat::zeros(480, 640, CV_8UC3), sources = no_camera.clone();
    draw_camera_sources(no_camera, {});
    draw_camera_sources(sources, {0, 2});
    struct Frame {
        const char* name;
        cv::Mat image;
        bool notice;  // black but for the notice's texts
    } frames[] = {{"black", cv::Mat::zeros(480, 640, CV_8UC3), false},
                  {"white", cv::Mat(480, 640, CV_8UC3, kWhite), false},
                  {"grey", ground(), false},
                  {"no camera notice", no_camera, true},
                  {"camera sources notice", sources, true}};
    // Where any channel of a three-channel mask is set.
    auto any_channel = [](const cv::Mat& mask) {
        cv::Mat c[3];
        cv::split(mask, c);
        // The OR of the planes is a lazy matrix expression, so it is turned into a real cv::Mat
        // before the local planes go away. One channel is needed because countNonZero accepts no
        // more.
        return cv::Mat(c[0] | c[1] | c[2]);
    };
    for (const auto& label : labels) {
        SCOPED_TRACE(label);
        const auto fitted = ActiveModeNameElement::fit(label, 430);
        EXPECT_GE(fitted.scale, 0.4);
        std::string shown;
        // Joining the lines with single spaces undoes a split between words, so the result can be
        // compared with the label however it was broken.
        for (const auto& line : fitted.lines) shown += (shown.empty() ? "" : " ") + line;
        if (label != rambling) {
            EXPECT_EQ(shown, label) << "a shipped label is shown whole";
        } else {
            EXPECT_EQ(fitted.lines.size(), 2u);
            // The cut text must be a true beginning of the label. Everything before the last three
            // characters is compared with the same number of characters from the label, and the
            // dots make up the rest.
            EXPECT_EQ(shown, rambling.substr(0, shown.size() - 3) + "...");
        }
        for (const auto& [name, frame, notice] : frames) {
            SCOPED_TRACE(name);
            ActiveModeNameElement element;
            element.update({{"name", label}});
            const cv::Mat image = drawn(element, frame.clone());
            // The mask holds only pixels that the label altered. The later counts are limited to
            // it, so light or dark areas that were already in the frame do not count as part of
            // the label.
            const cv::Mat changed = any_channel(image != frame);
            const cv::Rect box = cv::boundingRect(changed);
            ASSERT_FALSE(box.empty());
            EXPECT_GE(box.x, 5);
            EXPECT_LT(box.br().x, 450) << "runs into \"Press ? for help\"";
            EXPECT_LE(box.br().y, 40) << "the last line stays on the label's baseline, 30";
            // The least height depends on the number of lines: 10 pixels for one and 22 for two. A
            // single bound would be too lax for two lines or impossible for one.
            EXPECT_GE(box.height, fitted.lines.size() == 1 ? 10 : 22) << "big enough to read";
            if (notice) {  // the strokes of the notice's letters, not the soft edge that smooths them
                // Pixels of 128 or more in some channel stand for the notice's letters, and the
                // label may not alter a single one of them.
                EXPECT_EQ(cv::countNonZero(changed & any_channel(frame >= 128)), 0) << "covers the notice's text";
            }
            // Light strokes with a dark edge, whatever lies under them.
            cv::Mat grey;
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
            cv::Mat light = grey >= 200, dark = grey <= 60, dark_near;
            // Dilating with a 3 by 3 square marks the dark pixels and their eight neighbours. A
            // light pixel inside that area touches a dark one, which is what an edged stroke looks
            // like.
            cv::dilate(dark, dark_near, cv::Mat::ones(3, 3, CV_8U));
            const int edged = cv::countNonZero(light & dark_near & changed);
            // The demand grows with the text: a label of ten characters needs 80 such pixels. On
            // the white frame a pixel that ends up pure white equals the frame and is not counted,
            // so there the softened pixels of the strokes have to reach the number.
            EXPECT_GE(edged, 8 * static_cast<int>(shown.size())) << "hard to read";
        }
    }
}

// In the modes used from 1.6 to 3.5 m (those whose events watch the body), the label is on one line,
// whole, taller and bolder than the exercise counters below it and clear of them; a label too long
// for that size is cut after a word rather than made small.
TEST(StatusLabels, FromAfarTheLabelIsLargerThanTheCountersAndClearOfThem) {
    ScopedDataRoot root;
    const Value document = root.read_json("mode_controller.json");
    const Value events = root.read_json("events.json");
    std::vector<std::string> labels;
    // A mode counts as used from afar when at least one body part of at least one of its events
    // has the type "body". The label is then looked up under the same mode name.
    for (const auto& [mode, names] : document["modes"].as_map()) {
        bool body = false;
        for (const Value& name : names.as_list())
            for (const auto& [part, type] : events[name.as_text()]["bodypart_names_to_type"].as_map())
                body = body || type == Value("body");
        if (body) labels.push_back(document["mode_labels"][mode].as_text());
    }
    // The exact number keeps the loop from passing on an empty or shrunken list, for instance when
    // a key in the data is renamed. Adding or removing a mode that watches the body means changing
    // it.
    ASSERT_EQ(labels.size(), 7u);
    std::string rambling;
    while (rambling.size() < 100) rambling += "walk and steer ";
    labels.push_back(rambling);

    // One repetition row is enough, because the rows are stacked downwards and the first is the
    // nearest to the label. Its changed box gives the top edge that the label must stay above.
    ExerciseDisplayElement counters;
    counters.update({{"exericses_repeats_dict", Value::map({{"jumping_jack", 12}})}});
    const cv::Rect counter_box = changed_box(drawn(counters), ground());
    for (const auto& label : labels) {
        SCOPED_TRACE(label);
        const auto fitted = ActiveModeNameElement::fit(label, 430, true);
        ASSERT_EQ(fitted.lines.size(), 1u);
        // The counters are drawn at 0.8, so this is the smallest scale allowed from afar. A label
        // that fits whole must have exactly 1.0, and only one that is too long may fall between
        // the two.
        EXPECT_GE(fitted.scale, 0.8) << "smaller than the counters";
        if (label != rambling) {
            EXPECT_EQ(fitted.lines[0], label);
            EXPECT_EQ(fitted.scale, 1.0);
        } else {
            EXPECT_EQ(fitted.lines[0], rambling.substr(0, fitted.lines[0].size() - 3) + "...");
        }
        ActiveModeNameElement element;
        element.update({{"name", label}, {"far", true}});
        const cv::Mat image = drawn(element);
        const cv::Rect box = changed_box(image, ground());
        // The top row of the frame must stay unchanged. A box that starts at 0 could belong to
        // letters that go on above the picture.
        EXPECT_GE(box.y, 1) << "cut at the top";
        EXPECT_LT(box.br().x, 450) << "runs into \"Press ? for help\"";
        // The lower edge of a cv::Rect is exclusive, so equality still means that label and
        // counter share no row.
        EXPECT_LE(box.br().y, counter_box.y) << "runs into the first counter";
        if (label == rambling) continue;  // cut at the counters' own size
        // The same words as a counter line: the label's letters are taller.
        ExerciseDisplayElement same_words;
        // Using the label as the name of an exercise makes the counter show the same letters, so
        // the heights are compared between equal words and not between different ascenders and
        // descenders.
        same_words.update({{"exericses_repeats_dict", Value::map({{fitted.lines[0], 0}})}});
        cv::Mat light, blue;
        // Matching pure white and pure blue exactly picks out the strokes themselves. The label's
        // dark edge would otherwise add to its height and make it win too easily.
        cv::inRange(image, kWhite, kWhite, light);
        cv::inRange(drawn(same_words), kBlue, kBlue, blue);
        EXPECT_GT(cv::boundingRect(light).height, cv::boundingRect(blue).height) << "letters no taller than the counters'";
    }
    // Near the screen (an update without "far") the label keeps its size.
    ActiveModeNameElement label;
    label.update({{"name", labels.front()}, {"far", true}});
    const int far_height = changed_box(drawn(label), ground()).height;
    // Leaving "far" out resets it to false and does not keep the value of the update before. This
    // differs from the name, for which a none value keeps the old one.
    label.update({{"name", labels.front()}});
    EXPECT_FALSE(label._far);
    EXPECT_LT(changed_box(drawn(label), ground()).height, far_height);
}

TEST(StatusLabels, SpeakerIdentificationReportsEveryUpdate) {
    SpeakerIdElement e;
    ::testing::internal::CaptureStdout();
    // The second update changes nothing and must still print its line, so the output follows the
    // calls and not the changes of state. The values are spelt True and False with capitals.
    e.update({{"speaker_identification", true}});
    e.update({{"speaker_identification", true}});
    e.update({{"speaker_identification", false}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "speakerID_element:  True\nspeakerID_element:  True\nspeakerID_element:  False\n");
    EXPECT_TRUE(same(drawn(e), ground()));
    ::testing::internal::CaptureStdout();
    // The output is captured only to keep the printed line out of the test log. The capture has to
    // be closed again, since googletest allows one at a time.
    e.update({{"speaker_identification", true}});
    ::testing::internal::GetCapturedStdout();
    cv::Mat expected = ground();
    text(expected, "Speaker Identification on", {440, 45}, 0.5, kOrange);
    EXPECT_TRUE(same(drawn(e), expected));
}

TEST(StatusLabels, SmallFramesClipWithoutFailing) {
    DrawFPSElement fps;
    fps.update({{"fps", "30"}});
    TranscribeModeElement t;
    t.update({{"transcribing", true}});
    // On a frame of 320 by 240 the baselines at 455 and 440 lie far below the last row, so the
    // right result is an untouched picture and no exception.
    cv::Mat small = ground(320, 240);
    fps.update_display(small);
    t.update_display(small);
    EXPECT_TRUE(same(small, ground(320, 240)));
}

// ---- camera notices ----

class ConfiguredTest : public ::testing::Test {
protected:
    // The settings are written before a test body runs because some elements read theirs when they
    // are constructed. The fixture, and the data root with it, is made anew for each test, so
    // changes inside one test do not reach the next.
    void SetUp() override {
        root.set_config("general/view/low_light_indicator_on", true);
        root.set_config("general/view/brightness_threshold", 50);
        root.set_config("events/keyboard/default_transparency", 1.0);
        root.set_config("events/fps_mode_keys/aoi_coordinates/x", 20);
        root.set_config("events/fps_mode_keys/aoi_coordinates/y", -10);
    }
    ScopedDataRoot root;
};

// The black pass must come first: it is the wider one and would cover the white strokes if the
// order were turned round. The rim left visible is what the thicker line adds on both sides.
cv::Mat outlined(cv::Mat m, const std::string& t, cv::Point o, double s, int rim) {
    text(m, t, o, s, kBlack, rim);
    text(m, t, o, s, kWhite, 1);
    return m;
}

TEST(CameraNotices, CameraSwitchNotice) {
    ChangeCameraElement e;
    EXPECT_TRUE(same(drawn(e), ground()));
    // Being switched on is not enough, as the notice needs a camera number too. The number 0 sent
    // next is a real camera and must not be taken for a missing one.
    e.update({{"display", true}, {"index", Value()}});
    EXPECT_TRUE(same(drawn(e), ground())) << "no camera number yet";
    e.update({{"display", Value()}, {"index", 0}});
    cv::Mat expected = outlined(outlined(ground(), "Camera Switch Mode On", {30, 375}, 1, 2), "Current Camera: 0",
                                {30, 400}, 0.8, 2);
    EXPECT_TRUE(same(drawn(e), expected)) << "none keeps the flag";
    e.update({{"display", true}, {"index", Value()}});
    EXPECT_TRUE(same(drawn(e), expected)) << "none keeps the number";
    e.update({{"display", false}, {"index", 0}});
    EXPECT_TRUE(same(drawn(e), ground()));
}

TEST(CameraNotices, HelpHintShowsForTenSeconds) {
    HelpMessageElement e;
    double now = 1000;
    // The element asks this function for the time, so the test moves ten seconds by setting a
    // variable. The start time is set by hand to the same scale, since the real clock has nothing
    // to do with these numbers.
    e._clock = [&] { return now; };
    e._start_time = 1000;
    cv::Mat expected = outlined(ground(), "Press ? for help", {450, 25}, 0.7, 3);
    now = 1010.0;
    e.update({});
    EXPECT_TRUE(same(drawn(e), expected)) << "ten seconds exactly still shows";
    now = 1010.001;
    e.update({});
    EXPECT_TRUE(same(drawn(e), ground()));
    // Going back to half a second after the start would make a plain comparison of times show the
    // hint again. It has to stay hidden, so the element must remember that it has expired.
    now = 1000.5;  // never shows again
    e.update({});
    EXPECT_TRUE(same(drawn(e), ground()));
    EXPECT_THROW(e.update({{"x", 1}}), TypeError);
}

TEST_F(ConfiguredTest, LowLightWarning) {
    LowLightIndicatorElement e;
    auto warning = [](cv::Mat m) {
        text(m, "Your camera may be disconnected", {160, 230}, 0.6, kWhite);
        text(m, "Or there is not enough light in the room", {130, 255}, 0.6, kWhite);
        return m;
    };
    // The frame is filled with one colour, so its brightness is just that colour's grey value and
    // can be worked out by hand. The warning needs a value strictly below the threshold of 50.
    struct Case {
        cv::Scalar pixel;
        bool warns;
    };
    const Case cases[] = {
        {{0, 0, 0}, true},       // black
        {{50, 50, 50}, false},   // exactly the threshold
        {{100, 0, 0}, true},     // blue is weighted 0.299: grey 30
        {{0, 0, 100}, true},     // red is weighted 0.114: grey 11
        {{0, 100, 0}, false},    // green 0.587: grey 59
    };
    // The same element goes through all the rows, so the warning must be able to switch off again
    // after a dark frame and come back later.
    for (const auto& c : cases) {
        cv::Mat frame(480, 640, CV_8UC3, c.pixel);
        EXPECT_TRUE(same(drawn(e, frame.clone()), c.warns ? warning(frame.clone()) : frame)) << c.pixel;
        // A frame the camera did not deliver is not measured: it gets the last camera image's
        // warning, whatever it holds.
        for (const cv::Scalar& other : {cv::Scalar(0, 0, 0), cv::Scalar(200, 200, 200)}) {
            cv::Mat notice(480, 640, CV_8UC3, other), expected = notice.clone();
            // Both a black and a light picture are tried after each camera frame. If this call
            // measured its picture, the black one would warn after a bright camera frame and the
            // light one would not warn after a dark one.
            e.update_display_without_camera(notice);
            EXPECT_TRUE(same(notice, c.warns ? warning(expected) : expected)) << c.pixel << " then " << other;
        }
    }
    LowLightIndicatorElement fresh;
    cv::Mat black_notice = cv::Mat::zeros(480, 640, CV_8UC3);
    fresh.update_display_without_camera(black_notice);
    // Reshaping to one channel lets countNonZero take the picture, which it would refuse with
    // three.
    EXPECT_EQ(cv::countNonZero(black_notice.reshape(1)), 0) << "no camera image yet: no warning on the black notice";
    root.set_config("general/view/low_light_indicator_on", false);
    LowLightIndicatorElement off;
    EXPECT_TRUE(same(drawn(off, cv::Mat::zeros(480, 640, CV_8UC3)), cv::Mat::zeros(480, 640, CV_8UC3)));
    // The missing setting is reported when the element is built, not at the first frame, so the
    // constructor itself must throw.
    root.erase("config.json", "general/view/brightness_threshold");
    EXPECT_THROW(LowLightIndicatorElement(), KeyError);
}

// ---- area of interest and nose box ----

// The area's update as the area of interest sends it in the mode `mode`.
ElementArgs shown_in(const std::string& mode, double width_spacing, double height_spacing) {
    // The mode's name is used only here, to look up its traits. The element receives the two flags
    // and no name, which is why the table below can test how names are read as well as where the
    // box lands.
    const ModeTraits traits = ModeTraits::of(mode);
    return {{"width_spacing", width_spacing},
            {"height_spacing", height_spacing},
            {"shooter", traits.shooter},
            {"left_handed", traits.left_handed}};
}

cv::Mat rect(cv::Point a, cv::Point b, cv::Scalar c, int thick) {
    cv::Mat m = ground();
    cv::rectangle(m, a, b, c, thick);
    return m;
}

TEST_F(ConfiguredTest, AreaOfInterest) {
    struct Case {
        const char* mode;
        Value x;
        double ws, hs;
        cv::Point a, b;
    };
    // The spacings are fractions of the frame and the box is centred: 0.3 of 640 is 192, so it
    // runs from 224 to 416. A shooter mode adds the offsets, as in 160 + 20 = 180 and 120 - 10 =
    // 110. If x is no whole number, both offsets are dropped and a box of the same size goes to a
    // fixed place near the left or right edge. Spaces around a number are allowed, and 7.9 is cut
    // to 7.
    const Case cases[] = {
        {"nose_mouse", 20, 0.5, 0.5, {160, 120}, {480, 360}},
        {"nose_mouse", 20, 0.3, 0.4, {224, 144}, {416, 336}},
        {"nose_mouse", 20, 1.0, 1.0, {0, 0}, {640, 480}},
        {"FPS_game", 20, 0.5, 0.5, {160, 120}, {480, 360}},  // only lower-case "fps" moves it
        {"fps_right", 20, 0.5, 0.5, {180, 110}, {500, 350}},
        {"fps_right", " -30 ", 0.5, 0.5, {130, 110}, {450, 350}},
        {"fps_left", "", 0.5, 0.5, {10, 20}, {330, 260}},
        {"fps_right", "", 0.5, 0.5, {310, 20}, {630, 260}},
        {"fps_right", "1.5", 0.5, 0.5, {310, 20}, {630, 260}},
        {"fps_right", "+-30", 0.5, 0.5, {310, 20}, {630, 260}},  // two signs: no whole number
        {"fps_right", "+30", 0.5, 0.5, {190, 110}, {510, 350}},
        {"fps_right", 7.9, 0.5, 0.5, {167, 110}, {487, 350}},
    };
    for (const auto& c : cases) {
        root.set_config("events/fps_mode_keys/aoi_coordinates/x", c.x);
        // The height comes first and the width second, the reverse of the order of x and y in the
        // points.
        AreaOfInterestElement e(480, 640);
        e.update(shown_in(c.mode, c.ws, c.hs));
        EXPECT_TRUE(same(drawn(e), rect(c.a, c.b, kBlue, 1))) << c.mode << " " << c.x.repr() << " " << c.ws;
    }
}

TEST_F(ConfiguredTest, AreaOfInterestHidesAndKeepsItsPlaceWhenAnUpdateFails) {
    AreaOfInterestElement e(480, 640);
    e.update(shown_in("fps_right", 0.5, 0.5));
    e.update({});  // hiding reads no offset
    EXPECT_TRUE(same(drawn(e), ground()));
    // The broken offset makes the update throw after the area was hidden. The failure must leave
    // it hidden, and must not bring back the box from the first update or a half-computed one.
    root.set_config("events/fps_mode_keys/aoi_coordinates/x", Value::list({1}));
    EXPECT_THROW(e.update(shown_in("fps_right", 0.5, 0.5)), TypeError);
    EXPECT_TRUE(same(drawn(e), ground()));
}

TEST_F(ConfiguredTest, AreaOfInterestOffsetThatIsNoNumberFails) {
    root.set_config("events/fps_mode_keys/aoi_coordinates/x", Value::list({1}));
    AreaOfInterestElement e(480, 640);
    EXPECT_THROW(e.update(shown_in("fps_right", 0.5, 0.5)), TypeError);
    // The broken setting is still in place here. Outside the shooter modes the offset must not be
    // read at all, or one bad entry would stop them too.
    EXPECT_NO_THROW(e.update(shown_in("nose_mouse", 0.5, 0.5))) << "only a shooter mode reads the offset";
}

TEST(NoseOverlays, NoseBox) {
    NoseBoxElement e(480, 640);
    e.update({{"nose_box_size", 0.04}, {"nose_point", Value()}, {"nose_box_centre", pair(0.5, 0.5)}});
    // The size is half the box as a fraction of each side. Across, 320 - 25.6 = 294.4 becomes 294
    // and 345.6 becomes 345; down, 240 - 19.2 = 220.8 becomes 220 and 259.2 becomes 259.
    // Coordinates are truncated, not rounded.
    EXPECT_TRUE(same(drawn(e), rect({294, 220}, {345, 259}, kBlue, 2)));

    e.update({{"nose_box_size", 0.04}, {"nose_point", pair(0.25, 0.75)}, {"nose_box_centre", pair(0.5, 0.5)}});
    cv::Mat marked = rect({294, 220}, {345, 259}, kBlue, 2);
    // The line runs from the box's centre to the nose at (0.25 × 640, 0.75 × 480) = (160, 360).
    // The disc follows it and covers its end, so the order shows in the pixels.
    cv::line(marked, {320, 240}, {160, 360}, kGreen, 1);
    cv::circle(marked, {160, 360}, 5, kRed, -1);
    EXPECT_TRUE(same(drawn(e), marked));

    e.update({{"nose_box_size", Value()}, {"nose_point", Value()}, {"nose_box_centre", Value()}});
    EXPECT_TRUE(same(drawn(e), ground()));
    e.update({{"nose_box_size", 0.04}, {"nose_point", Value()}, {"nose_box_centre", pair(0.5, 0.5)}});
    EXPECT_TRUE(same(drawn(e), marked)) << "the marker comes back with the box";

    NoseBoxElement f(480, 640);
    f.update({{"nose_box_size", 0.05}, {"nose_point", Value()}, {"nose_box_centre", pair(0.3, 0.6)}});
    // Exact arithmetic gives 288 - 24 = 264 and 288 + 24 = 312, yet 263 and 311 are expected. In
    // doubles 0.6 - 0.05 falls just short of 0.55, and truncation then drops a whole pixel, so
    // rearranging the formula can move the box.
    EXPECT_TRUE(same(drawn(f), rect({160, 263}, {224, 311}, kBlue, 2)));
    f.update({{"nose_box_size", 0.04}, {"nose_point", Value()}, {"nose_box_centre", pair(0.02, 0.5)}});
    // The left edge is 12.8 - 25.6 = -12.8, which truncates towards zero to -12. A box may start
    // outside the frame; it is clipped by the drawing and not shifted inside.
    EXPECT_TRUE(same(drawn(f), rect({-12, 220}, {38, 259}, kBlue, 2)));
    EXPECT_EQ(*f._nose_box_start, cv::Point(-12, 220));
    // Leaving out the centre is an error although a none value for it is accepted: the argument
    // must be present even when it says nothing.
    EXPECT_THROW(f.update({{"nose_box_size", 0.04}, {"nose_point", Value()}}), TypeError);
}

// A number that has no pixel (not finite, or far off any screen) is a value error, not a wild cast.
TEST(NoseOverlays, PositionsWithoutAPixelAreRefused) {
    for (double bad : {double(NAN), double(INFINITY), 1e300, -4e9}) {
        NoseBoxElement e(480, 640);
        EXPECT_THROW(e.update({{"nose_box_size", 0.04}, {"nose_point", pair(0.5, bad)}, {"nose_box_centre", Value()}}),
                     ValueError) << bad;
        // A bad nose point is refused by update() itself, but a bad centre or size is stored and
        // refused only when the box is turned into pixels. Callers of update_display() therefore
        // have to expect the error as well.
        e.update({{"nose_box_size", 0.04}, {"nose_point", Value()}, {"nose_box_centre", pair(bad, 0.5)}});
        EXPECT_THROW(drawn(e), ValueError) << bad;
        e.update({{"nose_box_size", bad}, {"nose_point", Value()}, {"nose_box_centre", pair(0.5, 0.5)}});
        EXPECT_THROW(drawn(e), ValueError) << bad;
    }
}

TEST(NoseOverlays, NoseBoundNotice) {
    const std::pair<const char*, const char*> cases[] = {
        {"left", "left range is calibrated"},
        {"right", "right range is calibrated"},
        {"both", "Both ranges calibrated"},
        {"none", nullptr},
    };
    for (auto [direction, notice] : cases) {
        NoseBoundElement e;
        e.update({{"direction", direction}});
        cv::Mat expected = ground();
        if (notice) text(expected, notice, {10, 440}, 0.7, kWhite);
        EXPECT_TRUE(same(drawn(e), expected)) << direction;
    }
    // After a refused first update there is no direction stored, and drawing must cope with that
    // by leaving the frame alone.
    NoseBoundElement e;
    EXPECT_THROW(e.update({}), TypeError);
    EXPECT_TRUE(same(drawn(e), ground()));
}

// ---- in-air keyboard ----

ButtonPtr key(const std::string& label, int x, int y, int w, int h, std::array<int, 3> bg = {40, 40, 200}) {
    auto b = std::make_shared<Button>();
    b->text = label;
    b->x = x;
    b->y = y;
    b->width = w;
    b->height = h;
    b->font_size = 0.8;
    b->bg_colour = bg;
    return b;
}

cv::Mat key_look(cv::Mat m, const Button& b, cv::Scalar bg, cv::Scalar label) {
    cv::rectangle(m, {b.x, b.y}, {b.x + b.width, b.y + b.height}, bg, cv::FILLED);
    // The label starts a tenth of the width in and six tenths of the height down, both truncated.
    // A key at (100, 50) of 60 by 40 gets its baseline at (106, 74).
    cv::putText(m, b.text, {b.x + int(b.width * 0.1), b.y + int(b.height * 0.6)}, cv::FONT_HERSHEY_SIMPLEX,
                b.font_size, label, 2);
    return m;
}

TEST_F(ConfiguredTest, InAirKeyboardLooks) {
    InAirKeyboardElement e;
    EXPECT_TRUE(same(drawn(e), ground()));
    // The key d covers the lower right part of a, so the picture also depends on the order in
    // which the keys are painted.
    auto a = key("A", 100, 50, 60, 40), b = key("B", 200, 50, 60, 40), c = key("C", 300, 50, 60, 40),
         d = key("(j|]", 130, 70, 60, 40);
    // This is a separate button with the same contents as b. Its presence in the hovered set must
    // not alter how the keys on show are drawn.
    auto a_copy = std::make_shared<Button>(*b);
    e.update({{"buttons", ButtonMap{{"a", a}, {"b", b}, {"c", c}, {"d", d}}},
              {"hovered_keys", ButtonSet{b, c, a_copy}},
              {"clicked_keys", ButtonSet{c, d}}});
    cv::Mat expected = ground();
    expected = key_look(expected, *a, cv::Scalar(40, 40, 200), kWhite);
    expected = key_look(expected, *b, kWhite, kBlack);   // hovered
    // Clicked counts only together with hovered: c is in both sets and turns green, while d is
    // only in the clicked set and keeps its own colour.
    expected = key_look(expected, *c, kGreen, kWhite);   // hovered and clicked
    expected = key_look(expected, *d, cv::Scalar(40, 40, 200), kWhite);  // clicked only: plain, and on top of A
    EXPECT_TRUE(same(drawn(e), expected));

    e.update({{"buttons", ButtonMap{}}, {"hovered_keys", ButtonSet{}}, {"clicked_keys", ButtonSet{}}});
    EXPECT_TRUE(same(drawn(e), ground()));
}

TEST_F(ConfiguredTest, InAirKeyboardBlendAndEdges) {
    root.set_config("events/keyboard/default_transparency", 0.5);
    InAirKeyboardElement half;
    auto k = key("", 100, 50, 60, 40, {200, 100, 0});
    half.update({{"buttons", ButtonMap{{"k", k}}}, {"hovered_keys", ButtonSet{}}, {"clicked_keys", ButtonSet{}}});
    cv::Mat out = drawn(half);
    // The blend is worked out per channel: (200 + 60) / 2 = 130, (100 + 70) / 2 = 85 and (0 + 80)
    // / 2 = 40. The position is given as row 70, column 130, inside a key whose label is empty, so
    // no letter disturbs it.
    EXPECT_EQ(out.at<cv::Vec3b>(70, 130), cv::Vec3b(130, 85, 40)) << "rounded mean of key and frame";
    EXPECT_EQ(out.at<cv::Vec3b>(10, 10), cv::Vec3b(60, 70, 80));

    // At 0 the keys vanish and at 1 they are solid, so the setting acts as the weight of the key
    // and not of the frame behind it.
    root.set_config("events/keyboard/default_transparency", 0);
    InAirKeyboardElement clear;
    clear.update({{"buttons", ButtonMap{{"k", k}}}, {"hovered_keys", ButtonSet{}}, {"clicked_keys", ButtonSet{}}});
    EXPECT_TRUE(same(drawn(clear), ground()));

    root.set_config("events/keyboard/default_transparency", 1);
    InAirKeyboardElement edge;
    // The key reaches down to 530 on a frame 480 high and must be clipped. It is also so narrow
    // that the label's inset, int(9 × 0.1), comes to 0.
    auto narrow = key("Q", 600, 450, 9, 80);
    edge.update({{"buttons", ButtonMap{{"q", narrow}}}, {"hovered_keys", ButtonSet{}}, {"clicked_keys", ButtonSet{}}});
    EXPECT_TRUE(same(drawn(edge), key_look(ground(), *narrow, cv::Scalar(40, 40, 200), kWhite)));
    EXPECT_THROW(edge.update({{"buttons", ButtonMap{}}}), TypeError);
    // The refused update named an empty set of buttons. The single key from before has to survive,
    // so nothing may be stored until all three arguments are known to be there.
    EXPECT_EQ(edge.buttons.size(), 1u);

    root.erase("config.json", "events/keyboard/default_transparency");
    EXPECT_THROW(InAirKeyboardElement(), KeyError);
}

// A key's font size comes from the data folder: one that gives no pixel count is a value error
// before anything is drawn, not a wild cast.
TEST_F(ConfiguredTest, InAirKeyboardFontSizesWithoutAPixelCountAreRefused) {
    // The figures in the messages show what is converted: ten times the font size plus 4. For 3e8
    // that is 3000000004, too large for a 32-bit integer. Both infinities give the same text
    // without a sign.
    const std::pair<double, const char*> cases[] = {
        {double(NAN), "cannot convert float nan to integer"},
        {double(INFINITY), "cannot convert float inf to integer"},
        {-double(INFINITY), "cannot convert float inf to integer"},
        {1e300, "float 1e+301 is out of range for an integer"},
        {3e8, "float 3000000004.0 is out of range for an integer"},
    };
    InAirKeyboardElement e;
    auto fine = key("A", 100, 50, 60, 40), bad = key("B", 200, 50, 60, 40);
    for (const auto& [size, message] : cases) {
        bad->font_size = size;
        // The sound key comes before the bad one in the map. Checking each key just before
        // painting it would leave the first on the picture, so all sizes must be checked before
        // the first stroke.
        e.update({{"buttons", ButtonMap{{"a", fine}, {"b", bad}}}, {"hovered_keys", ButtonSet{bad}},
                  {"clicked_keys", ButtonSet{bad}}});
        cv::Mat image = ground();
        EXPECT_EQ(testing::message_of<ValueError>([&] { e.update_display(image); }), message) << size;
        EXPECT_TRUE(same(image, ground())) << "drawn with font size " << size;
    }
}

// ---- mode notices ----

// A mode whose module cannot run here says so across the picture, light on a dark band, between
// the camera notices' lines and the low-light warning; nothing shows while every module runs.
TEST(ModeNotices, AModeWithoutAModuleSaysItCannotWorkAndWhy) {
    EXPECT_EQ(ModeNoticeElement::lines({"eye"}),
              (std::vector<std::string>{"This mode cannot work here:", "the eye module's files are missing.",
                                        "The console lists them and where they go."}));
    // With more than one module the sentence changes to "modules'" and the names are joined with
    // "and".
    EXPECT_EQ(ModeNoticeElement::lines({"eye", "hand"})[1], "the eye and hand modules' files are missing.");
    EXPECT_TRUE(ModeNoticeElement::lines({}).empty());

    ModeNoticeElement notice;
    EXPECT_TRUE(same(drawn(notice), ground()));
    notice.update({{"modules_missing", Value::list({Value("eye")})}});
    const cv::Mat shown = drawn(notice);
    const cv::Rect box = changed_box(shown, ground());
    // The band takes the full width and the rows 117 to 214, because the box's lower edge, 215, is
    // exclusive.
    EXPECT_EQ(box, cv::Rect(0, 117, 640, 98));
    cv::Mat grey, light;
    cv::cvtColor(shown(box), grey, cv::COLOR_BGR2GRAY);
    // The band has 640 × 98 = 62720 pixels, of which more than 47040 must be dark. That leaves
    // room for the letters but not for a band that lets a bright picture through.
    EXPECT_GT(cv::countNonZero(grey < 30), box.area() * 3 / 4) << "a dark band";
    EXPECT_GT(cv::countNonZero(grey > 200), 2000) << "light letters";
    notice.update({{"modules_missing", Value::list()}});
    EXPECT_TRUE(same(drawn(notice), ground()));
    notice.update({{"modules_missing", Value::list({Value("eye")})}});
    // Here a none value clears the notice, as the empty list does. This is unlike the mode label,
    // where none keeps what was shown.
    notice.update({{"modules_missing", Value()}});
    EXPECT_TRUE(same(drawn(notice), ground()));
}

// ---- exercise and extremity overlays ----

TEST(ExerciseOverlays, RepetitionLines) {
    ExerciseDisplayElement e;
    EXPECT_TRUE(same(drawn(e), ground()));
    // Lines follow the order in which the exercises were put into the map. Sorting them by name
    // would place jumping_jack above squat and fail the comparison.
    e.update({{"exericses_repeats_dict", Value::map({{"squat", 0}, {"jumping_jack", 12}})}});
    cv::Mat expected = ground();
    text(expected, "squat: 0", {10, 55}, 0.8, kBlue, 2, cv::LINE_8);
    text(expected, "jumping_jack: 12", {10, 85}, 0.8, kBlue, 2, cv::LINE_8);
    EXPECT_TRUE(same(drawn(e), expected));

    ValueMap many;
    cv::Mat visible = ground();
    for (int i = 0; i < 17; ++i) {
        many.set("e" + std::to_string(i), i);
        // Baselines 55, 85, ...: from the 16th line on (baseline 505) nothing is inside the frame.
        if (i < 15) text(visible, "e" + std::to_string(i) + ": " + std::to_string(i), {10, 30 * (i + 1) + 25}, 0.8, kBlue, 2, cv::LINE_8);
    }
    // All 17 rows are handed over, but only 15 are expected in the picture. The rest must be
    // dropped or clipped without an error.
    e.update({{"exericses_repeats_dict", Value(many)}});
    EXPECT_TRUE(same(drawn(e), visible));
    e.update({{"exericses_repeats_dict", Value::map()}});
    EXPECT_TRUE(same(drawn(e), ground()));
    // The accepted argument is spelt exericses_repeats_dict, and this other spelling is refused as
    // an unknown name. Changing the spelling in the element alone would break its callers.
    EXPECT_THROW(e.update({{"exercises_repeats_dict", Value::map()}}), TypeError);
}

TEST(ExerciseOverlays, ExtremityDiscs) {
    ExtremityCirclesElement e;
    EXPECT_TRUE(same(drawn(e), ground()));
    auto disc = [](cv::Mat m, cv::Point c, cv::Scalar colour, const std::string& n) {
        cv::circle(m, c, 30, colour, -1);
        int base = 0;
        // The number is placed by its size at scale 0.8 but drawn at 0.6. Both scales affect the
        // expected pixels, so they have to agree with the element.
        cv::Size s = cv::getTextSize(n, cv::FONT_HERSHEY_SIMPLEX, 0.8, 2, &base);
        cv::putText(m, n, {c.x - s.width / 2, c.y + s.height / 2}, cv::FONT_HERSHEY_SIMPLEX, 0.6, kBlack, 2,
                    cv::LINE_8);
        return m;
    };
    // Each entry holds a position, a flag and a number to show. A set flag gives a green disc,
    // while none and 0 both give a red one.
    e.update({{"extremity_circles_dict",
               Value::map({{"left_hand", Value::tuple({ipair(100, 100), true, 0})},
                           {"right_hand", Value::tuple({ipair(130, 100), Value(), 1234567})},
                           {"head", Value::tuple({ipair(630, 5), 0, 3})}})}});
    cv::Mat expected = disc(ground(), {100, 100}, kGreen, "0");
    expected = disc(expected, {130, 100}, kRed, "1234567");  // on top of the first
    expected = disc(expected, {630, 5}, kRed, "3");
    EXPECT_TRUE(same(drawn(e), expected));

    // A position that is no pair is accepted by update() and fails only when the disc is drawn.
    e.update({{"extremity_circles_dict", Value::map({{"bad", Value::tuple({1, true, 0})}})}});
    cv::Mat image = ground();
    EXPECT_ANY_THROW(e.update_display(image));
}

// ---- face box, landmarks, gaze, head pose ----

TEST(FaceOverlays, FaceBox) {
    FaceBoxElement e;
    e.update({{"tl", pair(100.9, 80.2)}, {"br", pair(220.7, 230.999)}});
    EXPECT_TRUE(same(drawn(e), rect({100, 80}, {220, 230}, kGreen, 2)));
    e.update({{"tl", pair(-0.5, 80)}, {"br", pair(220, 230)}});
    EXPECT_TRUE(same(drawn(e), rect({0, 80}, {220, 230}, kGreen, 2))) << "truncated toward zero";
    // A corner that is left out is cleared and not kept, so a single new corner never forms a box
    // with an old one.
    e.update({{"tl", pair(100, 80)}});
    EXPECT_TRUE(same(drawn(e), ground()));
    e.update({{"tl", pair(100, 80)}, {"br", pair(220, 230)}});
    e.update({});
    EXPECT_TRUE(same(drawn(e), ground()));
    EXPECT_THROW(e.update({{"top_left", pair(1, 1)}}), TypeError);
}

TEST(FaceOverlays, LandmarkDots) {
    auto dots = [](std::vector<cv::Point> centres) {
        cv::Mat m = ground();
        for (auto c : centres) cv::circle(m, c, 2, cv::Scalar(255, 255, 0), 4);
        return m;
    };
    FaceLandMarkElement e;
    e.update({{"headTl", pair(100, 50)}, {"headBr", pair(300, 250)},
              {"landmarks", Value::tuple({pair(0.25, 0.5), pair(1.0, 1.0), pair(1.5, -0.2)})}});
    // Landmarks are fractions of the head box, here 200 by 200 from (100, 50). The first is 100 +
    // 0.25 × 200 = 150 across and 50 + 0.5 × 200 = 150 down. Values outside 0 to 1 are not
    // clamped: 1.5 and -0.2 give (400, 10).
    EXPECT_TRUE(same(drawn(e), dots({{150, 150}, {300, 250}, {400, 10}})));
    e.update({{"headTl", pair(0, 0)}, {"headBr", pair(100, 100)}, {"landmarks", Value::tuple({pair(0.333, 0.333)})}});
    EXPECT_TRUE(same(drawn(e), dots({{33, 33}})));
    e.update({{"headTl", pair(0, 0)}, {"landmarks", Value::tuple({pair(0.5, 0.5)})}});
    EXPECT_TRUE(same(drawn(e), ground()));
    e.update({{"headTl", pair(0, 0)}, {"headBr", pair(100, 100)}});
    EXPECT_TRUE(same(drawn(e), ground()));
}

TEST(FaceOverlays, GazeArrows) {
    auto arrows = [](cv::Point l, cv::Point r, cv::Point off) {
        cv::Mat m = ground();
        cv::arrowedLine(m, l, l + off, kGreen, 3);
        cv::arrowedLine(m, r, r + off, kGreen, 3);
        return m;
    };
    Value eyes = Value::tuple({pair(0.2, 0.4), pair(0.4, 0.4), pair(0.6, 0.4), pair(0.8, 0.4)});
    EyeGazeElement e;
    e.update({{"headTl", pair(100, 50)}, {"headBr", pair(300, 250)}, {"landmarks", eyes},
              {"gaze", Value::tuple({0.5, 0.25, -0.8})}});
    // Each arrow starts midway between two landmarks: 140 and 180 give 160, 220 and 260 give 240.
    // Its full reach is 0.4 of the box's width, 80 pixels, so a gaze of (0.5, 0.25) points by (40,
    // -20). The sign of y turns because rows count downwards.
    EXPECT_TRUE(same(drawn(e), arrows({160, 130}, {240, 130}, {40, -20})));
    e.update({{"headTl", pair(100, 50)}, {"headBr", pair(300, 250)}, {"landmarks", eyes},
              {"gaze", Value::tuple({-0.33, 0.25, -0.8})}});
    EXPECT_TRUE(same(drawn(e), arrows({160, 130}, {240, 130}, {-26, -20}))) << "-26.4 truncates to -26";
    // A tall box points as far as a square one of the same width; the midpoint of 140 and 181 is 160.
    Value uneven = Value::tuple({pair(0.2, 0.4), pair(0.405, 0.4), pair(0.6, 0.4), pair(0.8, 0.4)});
    e.update({{"headTl", pair(100, 50)}, {"headBr", pair(300, 450)}, {"landmarks", uneven},
              {"gaze", Value::tuple({0.5, 0.25, -0.8})}});
    EXPECT_TRUE(same(drawn(e), arrows({160, 210}, {240, 210}, {40, -20})));
    // Without headTl there is nothing to measure from. The corner of the earlier update must not
    // be used again, so no arrow is drawn.
    e.update({{"headBr", pair(300, 250)}, {"landmarks", eyes}, {"gaze", Value::tuple({0.5, 0.25, 0})}});
    EXPECT_TRUE(same(drawn(e), ground()));
}

TEST(FaceOverlays, HeadPoseAxes) {
    struct Case {
        double yaw, pitch, roll;
        Value br;
        cv::Point centre, red, green, blue;
    };
    // The axes are 0.4 of the box's width long, so a box without width shrinks them to a point.
    // Angles are in degrees. Each offset is truncated before it is added to the centre: for a
    // pitch of -1, 40 × cos(1°) = 39.99 becomes 39 and the end lies at 150 - 39 = 111, where
    // truncating the sum would give 110.
    const Case cases[] = {
        {0, 0, 0, pair(200, 200), {150, 150}, {190, 150}, {150, 110}, {150, 150}},
        {90, 0, 0, pair(200, 200), {150, 150}, {150, 150}, {150, 110}, {190, 150}},
        {0, -1, 0, pair(200, 200), {150, 150}, {190, 150}, {150, 111}, {150, 150}},
        {0, 0, 0, pair(201, 201), {150, 150}, {190, 150}, {150, 110}, {150, 150}},
        {0, 0, 0, pair(100, 200), {100, 150}, {100, 150}, {100, 150}, {100, 150}},
    };
    for (const auto& c : cases) {
        HeadPosElement e;
        Value angles = Value::tuple({c.yaw, c.pitch, c.roll});
        e.update({{"headInfo", angles}, {"headTl", pair(100, 100)}, {"headBr", c.br}});
        cv::Mat expected = ground();
        // The element's own text drawing is used for the expected picture, so this test judges
        // only the axes and the wording. The look of the text is checked by plain OpenCV calls in
        // the next test.
        e.draw_text(expected,
                    "yaw: " + angles[0].str() + " \r\n pitch: " + angles[1].str() + " \r\n roll: " + angles[2].str() +
                        " \r\n",
                    {0, 0});
        // All three axes start at the centre, so the last one painted decides its colour. The
        // order red, green, blue has to match the element's.
        cv::line(expected, c.centre, c.red, kRed, 2);
        cv::line(expected, c.centre, c.green, kGreen, 2);
        cv::line(expected, c.centre, c.blue, kBlue, 2);
        EXPECT_TRUE(same(drawn(e), expected)) << c.yaw << " " << c.pitch << " " << c.br.repr();
    }
}

TEST(FaceOverlays, HeadPoseText) {
    HeadPosElement e;
    // Both corners are the same point, so the axes shrink to a dot at (300, 300), well away from
    // the text in the upper left corner.
    e.update({{"headInfo", Value::list({10.5, -3.25, 0.0})}, {"headTl", pair(300, 300)}, {"headBr", pair(300, 300)}});
    cv::Mat expected = ground();
    int base = 0;
    for (auto [line, top] : {std::pair<std::string, double>{"yaw: 10.5 ", 0}, {" pitch: -3.25 ", 1}, {" roll: 0.0 ", 2}}) {
        int h = cv::getTextSize(line, cv::FONT_HERSHEY_SIMPLEX, 0.5, 1, &base).height;
        // Lines of equal height h: tops at 0, 1.5h and 3h.
        int y = static_cast<int>(top * 1.5 * h + h);
        // The baseline lies one text height below the top of the line. The black pass of thickness
        // 3 goes first, so that the white strokes stay on top of their outline.
        text(expected, line, {0, y}, 0.5, kBlack, 3);
        text(expected, line, {0, y}, 0.5, kWhite, 1);
    }
    for (auto colour : {kRed, kGreen, kBlue}) cv::line(expected, {300, 300}, {300, 300}, colour, 2);  // empty box
    EXPECT_TRUE(same(drawn(e), expected));

    e.update({{"headInfo", Value::list({1, 2, 3})}});
    EXPECT_TRUE(same(drawn(e), ground())) << "an update without corners clears them";
    // Sending only the corners removes the angles as well. Every argument left out is reset, so a
    // frame without a face cannot show an old pose.
    e.update({{"headTl", pair(100, 100)}, {"headBr", pair(200, 200)}});
    EXPECT_EQ(e._headInfo, Value()) << "and one without angles clears those";

    cv::Mat plain = ground();
    DrawTextOptions no_outline;
    no_outline.outline_color.reset();
    e.draw_text(plain, "x\r\n\r\ny", {5, 5}, no_outline);
    cv::Mat expected_plain = ground();
    int hx = cv::getTextSize("x", cv::FONT_HERSHEY_SIMPLEX, 0.5, 1, &base).height;
    int hy = cv::getTextSize("y", cv::FONT_HERSHEY_SIMPLEX, 0.5, 1, &base).height;
    // The empty line between still advances by its own (zero) height.
    text(expected_plain, "x", {5, 5 + hx}, 0.5, kWhite);
    int h_empty = cv::getTextSize("", cv::FONT_HERSHEY_SIMPLEX, 0.5, 1, &base).height;
    // The position is kept as a fraction from line to line and truncated only when the baseline is
    // set. Truncating after each line could lose half a pixel each time.
    double y = 5 + hx * 1.5 + h_empty * 1.5;
    text(expected_plain, "y", {5, static_cast<int>(y + hy)}, 0.5, kWhite);
    EXPECT_TRUE(same(plain, expected_plain));
    cv::Mat untouched = ground();
    e.draw_text(untouched, "", {0, 0});
    EXPECT_TRUE(same(untouched, ground()));
}

}  // namespace
}  // namespace vexmoro
