#pragma once
// Scan-code keys a game handler has pressed and not yet released, so that clearing the handler's
// display lets no key stay down in the game.
#include <set>
#include <string>

#include "gesture_event_handlers/pydirect_directx_actions.hpp"

namespace vexmoro {

class HeldKeys {
public:
    void down(const std::string& key) {
        _keyboard.key_down(key);
        _down.insert(key);
    }
    void up(const std::string& key) {
        _keyboard.key_up(key);
        _down.erase(key);
    }
    void release_all() {
        for (const auto& key : _down) _keyboard.key_up(key);
        _down.clear();
    }
    const std::set<std::string>& keys() const { return _down; }

private:
    pydirect_directx_actions::Keyboard _keyboard;
    std::set<std::string> _down;
};

}  // namespace vexmoro
