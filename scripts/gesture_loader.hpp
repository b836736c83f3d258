#pragma once
// Turns gesture names into gestures of the right body-part modules in the model, creating a
// module (one per module name) when the model still lacks it. Reads gestures.json once.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/gesture_factory.hpp"
#include "core/model.hpp"
#include "core/module.hpp"
#include "core/run_context.hpp"

namespace vexmoro {

// The module table (gesture_loader.cpp): module name ("hand", "speech", "body", "head") to its
// class record. Names without a row fail with a KeyError naming them.
ModuleClass& get_module_class(const std::string& module_name);
// The module names of the table, in table order.
const std::vector<std::string>& module_names();
// Whether the table has a row for the name.
bool module_available(const std::string& module_name);

// Puts module classes in place of the table's rows by name, or beside them, while it lives
// (tests use modules that need no camera).
class ScopedModuleClasses {
public:
    explicit ScopedModuleClasses(std::vector<std::pair<std::string, std::function<ModuleClass&()>>> classes);
    ~ScopedModuleClasses();
    ScopedModuleClasses(const ScopedModuleClasses&) = delete;
    ScopedModuleClasses& operator=(const ScopedModuleClasses&) = delete;

private:
    std::vector<std::pair<std::string, std::function<ModuleClass&()>>> previous_;
};

class GestureLoader {
public:
    // Module name -> gesture name -> required primitives, in file order.
    using GestureTable = std::vector<std::pair<std::string, std::vector<std::pair<std::string, PrimitiveSet>>>>;

    // `context`: the running system's shared state, handed to the modules it makes.
    explicit GestureLoader(RunContext& context);
    // Adds the gestures in the given order (the order their modules are made and run in). A module
    // whose model files are missing is said on the console and left out with its gestures; returns
    // the names of the modules left out. A module name that no module has: KeyError naming the
    // gestures file and the name.
    NameList add_gestures_to_model(Model& model, const NameList& gesture_names);

    const GestureTable& gestures() const { return _gestures; }

private:
    // The module class of a module name of the file.
    ModuleClass& _module_class(const std::string& module_name) const;

    RunContext& _context;
    std::string _file;
    GestureTable _gestures;
};

}  // namespace vexmoro
