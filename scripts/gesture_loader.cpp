#include "gesture_loader.hpp"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/setting.hpp"

// Body-part modules: one include per module.
#include "body_module/body_module.hpp"
#include "hand_module/hand_module.hpp"
#include "eye_module/eye_module.hpp"
#include "head_module/head_module.hpp"
#include "speech_module/speech_module.hpp"

namespace vexmoro {

namespace {

struct ModuleRow {
    std::string name;
    std::function<ModuleClass&()> module_class;
};

// The row of a module name and its module class (`M::module_class()`).
template <class M>
ModuleRow module_row(const std::string& name) {
    return ModuleRow{name, []() -> ModuleClass& { return M::module_class(); }};
}

// One row per module name. A name without a row fails when a gesture of it is asked for.
const std::vector<ModuleRow>& module_rows() {
    static const std::vector<ModuleRow> rows = {
        module_row<HandModule>("hand"),
        module_row<SpeechModule>("speech"),
        module_row<BodyModule>("body"),
        module_row<HeadModule>("head"),
        module_row<EyeModule>("eye"),
    };
    return rows;
}

// Module classes that tests put in place of a row or beside the table.
std::map<std::string, std::function<ModuleClass&()>>& overrides() {
    static std::map<std::string, std::function<ModuleClass&()>> classes;
    return classes;
}

const ModuleRow* find_row(const std::string& module_name) {
    for (const auto& row : module_rows()) {
        if (row.name == module_name) return &row;
    }
    return nullptr;
}

}  // namespace

ModuleClass& get_module_class(const std::string& module_name) {
    auto o = overrides().find(module_name);
    if (o != overrides().end()) return o->second();
    const ModuleRow* row = find_row(module_name);
    if (!row) throw KeyError(Value(module_name).repr());
    return row->module_class();
}

const std::vector<std::string>& module_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& row : module_rows()) out.push_back(row.name);
        return out;
    }();
    return names;
}

bool module_available(const std::string& module_name) { return find_row(module_name) != nullptr; }

ScopedModuleClasses::ScopedModuleClasses(std::vector<std::pair<std::string, std::function<ModuleClass&()>>> classes) {
    for (auto& [name, module_class] : classes) {
        auto o = overrides().find(name);
        previous_.emplace_back(name, o == overrides().end() ? std::function<ModuleClass&()>() : o->second);
        overrides()[name] = std::move(module_class);
    }
}

ScopedModuleClasses::~ScopedModuleClasses() {
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
        if (it->second)
            overrides()[it->first] = it->second;
        else
            overrides().erase(it->first);
    }
}

GestureLoader::GestureLoader(RunContext& context) : _context(context) {
    // Read as the file holds it, so that a module, gesture or state of the wrong kind is named with
    // its place.
    GestureEditor editor(false);
    _file = editor.get_path();
    const Setting document(editor.get_all_data(), _file, "");
    for (const auto& [module_name, gestures] : document.members()) {
        std::vector<std::pair<std::string, PrimitiveSet>> table;
        for (const auto& [gesture_name, states] : gestures.members()) {
            PrimitiveSet primitives;
            for (const auto& [primitive, state] : states.members()) primitives.insert(Primitive{primitive, state.as_bool()});
            table.emplace_back(gesture_name, std::move(primitives));
        }
        _gestures.emplace_back(module_name, std::move(table));
    }
}

ModuleClass& GestureLoader::_module_class(const std::string& module_name) const {
    try {
        return get_module_class(module_name);
    } catch (const KeyError&) {
        std::string names;
        for (const auto& name : module_names()) names += (names.empty() ? "" : ", ") + name;
        throw KeyError(printable_text(_file) + ": " + Value(module_name).repr() + " is not a module (the modules are " +
                       names + ")");
    }
}

NameList GestureLoader::add_gestures_to_model(Model& model, const NameList& gesture_names) {
    NameList unavailable;  // said once, however many of its gestures are asked for
    for (const auto& gesture_name : gesture_names) {
        bool found = false;
        for (const auto& [module_name, gestures] : _gestures) {
            const PrimitiveSet* primitives = nullptr;
            for (const auto& [name, prims] : gestures) {
                if (name == gesture_name) primitives = &prims;
            }
            if (!primitives) continue;
            found = true;
            std::vector<std::string> present = model.get_module_names();
            if (std::find(unavailable.begin(), unavailable.end(), module_name) != unavailable.end()) continue;
            if (std::find(present.begin(), present.end(), module_name) == present.end()) {
                ModulePtr module;
                try {
                    module = _module_class(module_name).create(_context);
                } catch (const FileNotFoundError& e) {
                    // A module whose model files are missing is left out; the others run on.
                    std::cerr << "The module '" << module_name << "' is not available. " << e.what() << std::endl;
                    unavailable.push_back(module_name);
                    continue;
                }
                model.add_module(module_name, module);
            }
            model.add_gesture(module_name, gesture_name, *primitives);
        }
        // An event that uses a gesture the file lacks would wait for it forever; say so.
        if (!found) {
            std::cerr << "Warning: gesture " << Value(gesture_name).repr()
                      << " is not defined in gestures.json; events that use it will never see it active" << std::endl;
        }
    }
    return unavailable;
}

}  // namespace vexmoro
