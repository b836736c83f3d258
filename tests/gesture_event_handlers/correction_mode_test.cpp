// Correction mode: the correction table applied to phrases, the shared on/off state and its
// overlay, and what the table's faults do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/json.hpp"
#include "gesture_event_handlers/correction_mode.hpp"
#include "support/data_root.hpp"
#include "support/error_message.hpp"
#include "support/null_window.hpp"
#include "support/personal_data_folder.hpp"
#include "support/program_runner.hpp"
#include "tools/display_elements/status_labels.hpp"
#include "tools/view.hpp"

namespace vexmoro {
namespace {

using testing::message_of;
using testing::ScopedDataRoot;

class CorrectionModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        CorrectionMode::_correction_mode_running = false;
        CorrectionMode::_transcription_on = false;
    }
    void TearDown() override { SetUp(); }

    void write_table(const std::string& single, const std::string& multiple) {
        root.write_file("correction_mode.json",
                        "{\"single_words\": " + single + ", \"multiple_words\": " + multiple + "}");
    }

    ScopedDataRoot root;
};

TEST_F(CorrectionModeTest, PhrasesAgainstATable) {
    write_table(R"j({"a": "b", "b": "c", "um": "", "keep": null, "zero": 0, "two": "two words", "über": "ÜBER"})j",
                R"j({"(\\w+) dash (\\w+)": "\\1-\\2",
                    "\\bnew line\\b": "\n",
                    "(?P<n>\\d+) percent": "\\g<n>%",
                    "\\bhello\\b": "\\3",
                    "greet": "hello",
                    "(?i)SHOUT": "shout",
                    "ß": "ss",
                    "\\bwörd\\b": "word",
                    "tab": "\\t|\\\\|\\.|\\101"})j");
    CorrectionMode plain;
    const std::pair<std::string, std::string> phrases[] = {
        {"", ""},
        {"    ", ""},
        {"  two   spaces  ", "two words spaces"},
        {"a b", "b c"},  // each word is looked up once
        {"A a, a", "A a, b"},
        {"um keep zero um", "keep"},
        {"well dash known", "well-known"},
        {"first dash second dash third", "first-second dash third"},
        {"fifty percent and 7 percent", "fifty percent and 7%"},
        {"greet you", "hello you"},  // the pattern before it that fails leaves the phrase as it was
        {"Shout SHOUT", "shout shout"},
        {"straße wörd über", "strasse word ÜBER"},
        {"one new line two", "one \n two words"},
        {"tab", "\t|\\|\\.|A"},
    };
    std::vector<std::string> results;
    ::testing::internal::CaptureStdout();
    for (const auto& [in, out] : phrases) results.push_back(plain.transform_current_phrase(in));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], phrases[i].second) << phrases[i].first;
    // "\3" refers to a group the pattern lacks: once per non-empty phrase.
    std::size_t issues = 0;
    for (std::size_t at = printed.find("There was an issue with multiples"); at != std::string::npos;
         at = printed.find("There was an issue with multiples", at + 1))
        ++issues;
    EXPECT_EQ(issues, std::size(phrases) - 1);

    // Empty matches are replaced too, next to other matches as well.
    write_table("{}", R"j({"x*": "-"})j");
    EXPECT_EQ(CorrectionMode().transform_current_phrase("abxd"), "-a-b--d-");
}

TEST_F(CorrectionModeTest, TemplateEscapesThatAreErrors) {
    write_table("{}", R"j({"a": "\\q", "b": "\\g<nope>", "c": "\\g<1", "d": 5, "(e)": "[\\1\\g<1>\\2]"})j");
    CorrectionMode mode;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(mode.transform_current_phrase("abcde"), "abcde");
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += "There was an issue with multiples\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
}

TEST_F(CorrectionModeTest, AnInvalidPatternIsNamedAndLeftOut) {
    write_table(R"j({"a": "b"})j", R"j({"one": "1", "(unclosed": "x", "two": "2"})j");
    ::testing::internal::CaptureStderr();
    CorrectionMode mode;
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("\"(unclosed\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("left out"), std::string::npos) << printed;
    ASSERT_EQ(mode.multiple_words_replace().size(), 2u);
    EXPECT_EQ(mode.transform_current_phrase("one two a"), "1 2 b");
}

TEST_F(CorrectionModeTest, TableFaultsThatFailConstructionOrTheTransform) {
    root.write_file("correction_mode.json", R"j({"single_words": {}})j");
    EXPECT_THROW(CorrectionMode(), KeyError);
    root.write_file("correction_mode.json", R"j({"single_words": {}, "multiple_words": []})j");
    EXPECT_THROW(CorrectionMode(), TypeError);
    root.write_file("correction_mode.json", R"j({"single_words": {}, "multiple_words": {})j");
    EXPECT_THROW(CorrectionMode(), ValueError);
    // A word whose replacement is neither text nor empty.
    write_table(R"j({"n": 5})j", "{}");
    EXPECT_THROW(CorrectionMode().transform_current_phrase("a n"), TypeError);
    write_table("[]", "{}");
    EXPECT_THROW(CorrectionMode().transform_current_phrase("a"), TypeError);

    root.remove_file("correction_mode.json");
    const std::string path = CorrectionMode::CORRECTION_MODE_DATA_PATH();
    EXPECT_EQ(message_of<FileNotFoundError>([] { CorrectionMode::set_up_component(); }),
              "[Speech Module] " + path + " not found");
    EXPECT_EQ(path, root.data_dir() + "/correction_mode.json");
}

// A person who changed one rule of their copy still gets a shipped update of the others: their
// copy was saved before the shipped table had the hashtag rule, which reaches them now.
TEST(CorrectionModeUpdate, ThePersonsCopyGetsTheShippedRulesTheyDidNotChange) {
    testing::PersonalDataFolder folders;
    if (!folders.found()) GTEST_SKIP() << "no shipped data folder beside the tests";
    Value before_the_update = parse_json(testing::read_text(folders.shipped("correction_mode.json")));
    const std::string hashtag = "\\bhashtag (\\w+)";
    ASSERT_TRUE(before_the_update["multiple_words"].as_map().erase(hashtag));
    Value mine = before_the_update.deep_copy();
    mine["single_words"].as_map().set("teh", Value("tea"));
    std::filesystem::create_directories(folders.mine(".shipped"));
    std::ofstream(folders.mine("correction_mode.json")) << dump_json(mine);
    std::ofstream(folders.mine(".shipped/correction_mode.json")) << dump_json(before_the_update);

    EXPECT_EQ(CorrectionMode::CORRECTION_MODE_DATA_PATH(), folders.mine("correction_mode.json"));
    EXPECT_EQ(CorrectionMode().transform_current_phrase("teh hashtag vexmoro"), "tea #vexmoro");
}

TEST_F(CorrectionModeTest, TheShippedTableLoadsWholeAndCorrects) {
    ::testing::internal::CaptureStdout();
    CorrectionMode mode;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ::testing::internal::CaptureStdout();
    const std::pair<std::string, std::string> phrases[] = {
        {"2 plus 2 equals 4", "2 + 2 = 4"},
        {"hello comma i said um full stop", "hello, I said."},
        {"12 times 3", "12 × 3"},
        {"50 percent", "50%"},
        {"first line new line second line", "first line\nsecond line"},
        {"hashtag vexmoro", "#vexmoro"},
        // Every other rule of the table, and texts that come near them.
        {"uh is it um ready question mark yes exclamation mark", "is it ready? yes!"},
        {"umbrella uhm drum", "umbrella uhm drum"},
        {"the list colon eggs comma milk period", "the list: eggs, milk."},
        {"10 minus 4 divided by 2 multiplied by 3", "10 - 4 ÷ 2 × 3"},
        {"it is 30 degrees and 4 squared", "it is 30° and 4 ²"},
        {"teh well dash known im sure i cant", "the well-known I'm sure I can't"},
        {"naïve dash café hashtag übermäßig", "naïve-café #übermäßig"},
        {"full stopper pluses percent", "full stopper pluses percent"},
        {"a new line  new line b", "a\n\nb"},
    };
    for (const auto& [in, out] : phrases) EXPECT_EQ(mode.transform_current_phrase(in), out) << in;
    // A long dictation: every match found across the whole text, none lost or doubled.
    std::string long_phrase, long_corrected;
    for (int i = 0; i < 400; ++i) {
        long_phrase += "2 plus 2 equals 4 comma 50 percent of café dash crème um ";
        long_corrected += std::string(i ? " " : "") + "2 + 2 = 4, 50% of café-crème";
    }
    EXPECT_EQ(mode.transform_current_phrase(long_phrase), long_corrected);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Patterns that backtrack without end give up within the bounds of every match, so a table full
// of them costs milliseconds and the rules after them still apply.
TEST_F(CorrectionModeTest, CatastrophicPatternsFailFastAndTheRestOfTheTableApplies) {
    const char* bases[] = {"(a+)+$",    "(a|aa)+$",   "(a|a?)+$", "(\\\\w+\\\\s?)+$", "(a*)*$",
                           "(a+a+)+$", "(?:a+)+\\\\d", "(.*a){20}$", "([a-z]+)*$",   "((a)+)+$"};
    std::string rules;
    for (int i = 0; i < 50; ++i)
        rules += "\"" + std::string(bases[i % 10]) + "(?#" + std::to_string(i) + ")\": \"x\", ";
    write_table("{}", "{" + rules + "\"!\": \"?\"}");
    CorrectionMode mode;
    ASSERT_EQ(mode.multiple_words_replace().size(), 51u);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(mode.transform_current_phrase(std::string(40, 'a') + "!"), std::string(40, 'a') + "?");
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += "There was an issue with multiples\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
}

// A rule that stays within the bounds at every position but is slow over a long phrase runs into
// the phrase's time budget: it and the rules after it are left out with one line naming it, and
// the phrase goes on as far as it was corrected.
TEST_F(CorrectionModeTest, ATableThatTakesTooLongStopsAtTheRuleWhereTheTimeRanOut) {
    write_table(R"j({"one": "1"})j", R"j({"first": "one", "(a?){15}a{15}\\d": "x", "a": "b", "one": "2"})j");
    CorrectionMode mode;
    ::testing::internal::CaptureStderr();
    const std::string phrase = "first " + std::string(20000, 'a');
    EXPECT_EQ(mode.transform_current_phrase(phrase), "1 " + std::string(20000, 'a'));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Correction mode] correcting the phrase took longer than 1.0 s: the rule \"(a?){15}a{15}\\d\" and the "
              "2 after it are left out\n");
}

// Text that is not UTF-8 cannot be matched: each rule fails as it always has, and the words go on.
TEST_F(CorrectionModeTest, APhraseThatIsNotUtf8FailsEveryRule) {
    write_table(R"j({"i": "I"})j", R"j({"a": "b", "c": "d"})j");
    CorrectionMode mode;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(mode.transform_current_phrase("i a \xff c"), "I a \xff c");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "There was an issue with multiples\nThere was an issue with multiples\n");
}

// A search goes over a long text a stretch of start positions at a time; matches that span two
// stretches, look behind into the previous one or are empty, and characters of several bytes at
// their edges, come out as from one search over the whole text ("(*UTF)" asks for that).
TEST(PatternSubstitution, ALongTextMatchesAsInOneSearch) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += std::string(size_t(i % 7), 'x') + "é comma ab, €ß dash 12 percent ";
    const char* patterns[] = {"\\bcomma\\b", "(?<=a)b", "x*", "\\b(\\w+) dash (\\w+)\\b", "é+|€", "(?<!\\w)\\d+ percent",
                              "$", "^", "\\B", "(?:x{3}|é)\\s"};
    for (const char* p : patterns) {
        SCOPED_TRACE(p);
        const std::string windowed = CompiledPattern(p).substitute_all(text, "<\\g<0>>");
        // Compared whole, not printed: the texts are long.
        EXPECT_TRUE(windowed == CompiledPattern(std::string("(*UTF)") + p).substitute_all(text, "<\\g<0>>"));
        EXPECT_TRUE(windowed != text);
    }
}

TEST_F(CorrectionModeTest, OnAndOffStateIsSharedAndShown) {
    View view(true, true, std::make_unique<testing::NullWindow>());
    CorrectionMode dispatcher_instance(&view);
    CorrectionMode keyboard_instance;
    auto shown = [&] {
        auto* e = dynamic_cast<CorrectionModeElement*>(view.element("correction_element"));
        return e ? std::make_pair(e->_correction_mode.load(), e->_transcriber_required.load()) : std::make_pair(false, false);
    };
    struct Step {
        std::function<void()> act;
        std::string printed;
        bool running;
        std::pair<bool, bool> element;
    };
    const Step steps[] = {
        {[&] { dispatcher_instance.stop_correction_mode(); }, "Correction mode OFF\n", false, {false, false}},
        {[&] { dispatcher_instance.start_correction_mode(); }, "Transcription required\n", false, {false, true}},
        {[&] { CorrectionMode::_transcription_on = true; }, "", false, {false, true}},
        {[&] { dispatcher_instance.start_correction_mode(); }, "Correction mode ON\n", true, {true, false}},
        {[&] { dispatcher_instance.start_correction_mode(); }, "Correction mode ON\n", true, {true, false}},
        {[&] { CorrectionMode::_transcription_on = false; }, "", true, {true, false}},
        {[&] { dispatcher_instance.stop_correction_mode(); }, "Correction mode OFF\n", false, {false, false}},
    };
    for (const auto& step : steps) {
        ::testing::internal::CaptureStdout();
        step.act();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), step.printed);
        EXPECT_EQ(keyboard_instance.get_is_correction_running(), step.running);
        EXPECT_EQ(shown(), step.element);
    }
}

}  // namespace
}  // namespace vexmoro
