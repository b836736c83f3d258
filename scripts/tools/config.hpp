#pragma once
// The process-wide configuration: one Config, built on first use, owning the one ConfigEditor of
// "config.json". Every reader and writer of settings shares that editor's document.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tools/json_editors/config_editor.hpp"
#include "tools/setting.hpp"

namespace vexmoro {

// Turns a default-constructible class into a process-wide single instance built on first use. A
// construction that throws stores nothing, so the next call tries again.
template <typename T>
class singleton {
public:
    static T& getinstance() {
        std::lock_guard<std::mutex> lock(mutex());
        auto& slot = instance();
        if (!slot) slot.reset(new T());
        return *slot;
    }
    // Drops the instance so the next getinstance() builds a new one. For tests only: anything still
    // holding a reference to the old instance must not use it afterwards.
    static void reset_instance() {
        std::lock_guard<std::mutex> lock(mutex());
        instance().reset();
    }

private:
    static std::unique_ptr<T>& instance() {
        static std::unique_ptr<T> slot;
        return slot;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
};

class Config : public singleton<Config> {
public:
    // The value stored at a configuration path (the document's own value, not a copy), as a
    // setting whose conversions name the file and the path when the value does not fit.
    // KeyError "<file>: <path>: JSON path does not exist" when the path is missing.
    Setting get_data(const std::string& path) {
        return setting_at(*_config_editor, path);
    }
    // Takes the settings of this version that the configuration lacks (a data folder of an
    // earlier version) from the shipped ones built into the program, and says on stderr in one
    // line how many, and where they are listed: in a file of `notes_folder` (by default the
    // person's user_state_path()), or on that line when it cannot be written there. They are
    // stored with the next save of the file.
    void take_missing_settings();
    void take_missing_settings(const std::optional<std::string>& notes_folder);
    // Always the same editor.
    ConfigEditor& get_editor() { return *_config_editor; }
    // Changes with every change of a setting (the editor's revision).
    uint64_t revision() const { return _config_editor->revision(); }

private:
    friend class singleton<Config>;
    Config() : _config_editor(std::make_unique<ConfigEditor>()) {}

    std::unique_ptr<ConfigEditor> _config_editor;
};

}  // namespace vexmoro
