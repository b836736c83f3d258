#include "gesture_loader.hpp"

#include <algorithm>
#include <iostream>

#include "common/errors.hpp"
#include "tools/json_editors/gesture_editor.hpp"

// Body-part modules: one include per module.
#include "body_module/body_module.hpp"
#include "hand_module/hand_module.hpp"
#include "head_module/head_module.hpp"
#include "speech_module/speech_module.hpp"

namespace vexmoro {

namespace {

struct ModuleRow {
    const char* name;
    const char* class_name;
    std::function<ModuleClass&()> module_class;  // empty: the class is not in this build
};

std::vector<ModuleRow>& module_rows() {
    static std::vector<ModuleRow> rows = {
        {"hand", "HandModule", [] () -> ModuleClass& { return HandModule::module_class(); }},
        {"speech", "SpeechModule", [] () -> ModuleClass& { return SpeechModule::module_class(); }},
        {"body", "BodyModule", [] () -> ModuleClass& { return BodyModule::module_class(); }},
        {"head", "HeadModule", [] () -> ModuleClass& { return HeadModule::module_class(); }},
        {"eye", "EyeModule", {}},
    };
    return rows;
}

ModuleRow* find_row(const std::string& module_name) {
    for (auto& row : module_rows()) {
        if (row.name == module_name) return &row;
    }
    return nullptr;
}

}  // namespace

ModuleClass& get_module_class(const std::string& module_name) {
    ModuleRow* row = find_row(module_name);
    if (!row) throw KeyError(Value(module_name).repr());
    if (!row->module_class) throw RuntimeError("name '" + std::string(row->class_name) + "' is not defined");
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

bool module_available(const std::string& module_name) {
    ModuleRow* row = find_row(module_name);
    return row && row->module_class;
}

ScopedModuleClasses::ScopedModuleClasses(std::vector<std::pair<std::string, std::function<ModuleClass&()>>> classes) {
    for (auto& [name, module_class] : classes) {
        ModuleRow* row = find_row(name);
        if (!row) throw KeyError(Value(name).repr());
        previous_.emplace_back(name, row->module_class);
        row->module_class = std::move(module_class);
    }
}

ScopedModuleClasses::~ScopedModuleClasses() {
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) find_row(it->first)->module_class = it->second;
}

GestureLoader::GestureLoader() {
    GestureEditor editor(true);
    Value document = editor.get_all_data();
    for (const auto& [module_name, gestures] : document.as_map()) {
        std::vector<std::pair<std::string, PrimitiveSet>> table;
        for (const auto& [gesture_name, primitives] : gestures.as_map()) {
            table.emplace_back(gesture_name, GestureEditor::to_primitive_set(primitives));
        }
        _gestures.emplace_back(module_name, std::move(table));
    }
}

void GestureLoader::add_gestures_to_model(Model& model, const NameSet& gesture_names) {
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
            if (std::find(present.begin(), present.end(), module_name) == present.end()) {
                model.add_module(module_name, get_module_class(module_name).create());
            }
            model.add_gesture(module_name, gesture_name, *primitives);
        }
        // An event that uses a gesture the file lacks would wait for it forever; say so.
        if (!found) {
            std::cerr << "Warning: gesture '" << gesture_name
                      << "' is not defined in gestures.json; events that use it will never see it active" << std::endl;
        }
    }
}

}  // namespace vexmoro
