#include "speech_module/speech_position.hpp"

#include <algorithm>

#include "common/errors.hpp"

namespace vexmoro {

namespace {

// Length in characters of UTF-8 text: every byte but the continuation bytes starts one.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

SpeechPosition::SpeechPosition(LandmarkMapPtr raw_data, std::optional<NameSet> used_primitives) {
    if (!used_primitives) {
        throw TypeError("SpeechPosition.__init__() missing 1 required positional argument: 'used_primitives'");
    }
    // Names of equal length keep the set's (alphabetical) order: one fixed choice between two
    // equally long commands that both occur.
    _primitives_names.assign(used_primitives->begin(), used_primitives->end());
    std::stable_sort(_primitives_names.begin(), _primitives_names.end(),
                     [](const std::string& a, const std::string& b) { return characters(a) > characters(b); });
    if (!raw_data || raw_data->empty()) return;
    _current_phrase = raw_data->begin()->first;
    _calculate_primitives();
}

void SpeechPosition::_calculate_primitives() {
    for (const auto& name : _primitives_names) {
        if (_current_phrase->find(name) != std::string::npos) {
            _primitives[name] = true;
            return;
        }
    }
}

PrimitiveState SpeechPosition::get_primitive(const std::string& name) const {
    auto it = _primitives.find(name);
    if (it == _primitives.end()) return std::nullopt;
    return it->second;
}

NameSet SpeechPosition::get_primitives_names() const {
    return NameSet(_primitives_names.begin(), _primitives_names.end());
}

}  // namespace vexmoro
