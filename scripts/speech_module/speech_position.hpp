#pragma once
// The state of the speech body part in one frame: the phrase heard, and as its one true primitive
// the longest used primitive name that the phrase contains. Every other name reads as none.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/position.hpp"
#include "core/raw_data.hpp"

namespace vexmoro {

class SpeechPosition : public Position {
public:
    // `raw_data`: the "speech" landmark map (its first landmark's name is the phrase), nullptr
    // when the frame has none. `used_primitives` is required: TypeError without it.
    SpeechPosition(LandmarkMapPtr raw_data, std::optional<NameSet> used_primitives);

    // True for the matched command, none for every other name.
    PrimitiveState get_primitive(const std::string& name) const override;
    // A new set of all used names, matched or not.
    NameSet get_primitives_names() const override;

    const std::optional<std::string>& current_phrase() const { return _current_phrase; }

private:
    void _calculate_primitives();

    std::vector<std::string> _primitives_names;  // longest first
    std::map<std::string, bool> _primitives;     // at most the one matched name
    std::optional<std::string> _current_phrase;
};

}  // namespace vexmoro
