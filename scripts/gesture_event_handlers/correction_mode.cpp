#include "gesture_event_handlers/correction_mode.hpp"

#include <filesystem>
#include <iostream>
#include <mutex>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "common/paths.hpp"
#include "common/utf8.hpp"
#include "speech_module/ask_qelo.hpp"
#include "tools/json_editors/data_file.hpp"
#include "tools/view.hpp"

namespace vexmoro {

std::atomic<bool> CorrectionMode::_correction_mode_running{false};
std::atomic<bool> CorrectionMode::_transcription_on{false};

namespace {

constexpr const char* kTableName = "correction_mode.json";

// The longest the pattern rules may take over one phrase, in seconds: the phrase waits for them
// before it is typed. Sound tables take microseconds; each rule's matching is bounded at every
// position (CompiledPattern), this bounds a table of many slow rules or a very long phrase.
constexpr double kPhraseBudget = 1.0;

std::string resolved_table_path() {
    std::error_code ec;
    // The file read first: the person's copy, which is read merged with the shipped table.
    const std::filesystem::path path = DataFile(kTableName).source();
    std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec);
    return ec ? path.string() : absolute.string();
}

// The path is fixed when the component is set up; a different data folder (tests) fixes it anew.
struct TablePath {
    std::mutex mutex;
    std::string data_folder;
    std::string path;
};

TablePath& table_path() {
    static TablePath p;
    return p;
}

const Value& member(const Value& table, const char* name) {
    const Value* found = table.is_map() ? table.as_map().find(name) : nullptr;
    if (!found) throw KeyError(std::string("'") + name + "' is missing from " + kTableName);
    return *found;
}

std::vector<std::string> split_at_spaces(const std::string& phrase) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = phrase.find(' ', start);
        words.push_back(phrase.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return words;
        start = at + 1;
    }
}

}  // namespace

std::string CorrectionMode::CORRECTION_MODE_DATA_PATH() {
    TablePath& p = table_path();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.data_folder != data_path()) {
        p.data_folder = data_path();
        p.path = resolved_table_path();
    }
    return p.path;
}

void CorrectionMode::check_path(const std::string& path) { vexmoro::check_path(path); }

void CorrectionMode::set_up_component() { check_path(CORRECTION_MODE_DATA_PATH()); }

CorrectionMode::CorrectionMode(View* view) : _view(view) {
    const std::string path = CORRECTION_MODE_DATA_PATH();
    // The table is UTF-8 whatever the system's own text encoding. What the person changed in
    // their copy stays theirs; the other rules follow the shipped table.
    const Value table = DataFile(kTableName).read();
    single_words_replace = member(table, "single_words");
    const Value& multiple = member(table, "multiple_words");
    if (!multiple.is_map()) throw TypeError(std::string("'multiple_words' of ") + kTableName + " must be an object");
    for (const auto& [pattern, replacement] : multiple.as_map()) {
        try {
            multiple_words_replace_.emplace_back(CompiledPattern(pattern), replacement);
        } catch (const ValueError& e) {
            std::cerr << "[Correction mode] the rule \"" << pattern << "\" of " << path
                      << " is left out: its pattern is not valid (" << e.what() << ")" << std::endl;
        }
    }
}

void CorrectionMode::show(bool correction_mode, bool transcriber_required) {
    if (!_view) return;
    _view->update_display_element("correction_element", {{"correction_mode", correction_mode},
                                                         {"transcriber_required", transcriber_required}});
}

void CorrectionMode::start_correction_mode() {
    if (!_transcription_on.load()) {
        std::cout << "Transcription required" << std::endl;
        show(false, true);
        return;
    }
    _correction_mode_running = true;
    std::cout << "Correction mode ON" << std::endl;
    show(true, false);
}

void CorrectionMode::stop_correction_mode() {
    _correction_mode_running = false;
    std::cout << "Correction mode OFF" << std::endl;
    show(false, false);
}

bool CorrectionMode::get_is_correction_running() const { return _correction_mode_running.load(); }

std::string CorrectionMode::transform_current_phrase(const std::string& phrase) const {
    if (phrase.empty()) return phrase;
    std::string text = phrase;
    MatchBudget budget;
    budget.deadline = perf_counter() + kPhraseBudget;
    // Checked once: every rule's result from valid text is valid. Invalid text fails every rule, as
    // it always has.
    budget.subject_checked = is_utf8(phrase);
    for (std::size_t i = 0; i < multiple_words_replace_.size(); ++i) {
        const auto& [pattern, replacement] = multiple_words_replace_[i];
        try {
            if (!replacement.is_text()) throw TypeError("the replacement is not text");
            if (perf_counter() > budget.deadline) throw MatchTimeout("the time for matching ran out");
            text = pattern.substitute_all(text, replacement.as_text(), budget);
        } catch (const MatchTimeout&) {
            // The phrase goes on as far as it is corrected.
            std::cerr << "[Correction mode] correcting the phrase took longer than " << format_float(kPhraseBudget)
                      << " s: the rule \"" << pattern.pattern() << "\" and the "
                      << multiple_words_replace_.size() - i - 1 << " after it are left out" << std::endl;
            break;
        } catch (const std::exception&) {
            std::cout << "There was an issue with multiples" << std::endl;
        }
    }
    if (!single_words_replace.is_map()) throw TypeError(std::string("'single_words' of ") + kTableName + " must be an object");
    const ValueMap& single = single_words_replace.as_map();
    std::string out;
    std::size_t index = 0;
    for (std::string word : split_at_spaces(text)) {
        if (const Value* replacement = single.find(word); replacement && !replacement->is_none()) {
            if (!replacement->truthy()) {
                word.clear();
            } else if (replacement->is_text()) {
                word = replacement->as_text();
            } else {
                throw TypeError("sequence item " + std::to_string(index) + ": expected str instance, " +
                                replacement->type_name() + " found");
            }
        }
        if (word.empty()) continue;
        out += (out.empty() ? "" : " ") + word;
        ++index;
    }
    return out;
}

ActionTable correction_mode_actions(const std::shared_ptr<CorrectionMode>& correction_mode) {
    return {
        {"start_correction_mode", bind_action(correction_mode, "start_correction_mode", &CorrectionMode::start_correction_mode)},
        {"stop_correction_mode", bind_action(correction_mode, "stop_correction_mode", &CorrectionMode::stop_correction_mode)},
    };
}

}  // namespace vexmoro
