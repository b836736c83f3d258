#pragma once
// An event's triggers, typed: each declares the arguments it passes, and is bound once, when the
// event is built, to the handler action its events.json entry names. A trigger name may have more
// than one call form (a level, or no level when the event ends): the action must take each.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/value.hpp"
#include "core/handler_action.hpp"

namespace vexmoro {

// One call form of a trigger, as binding sees it.
class TriggerSlot {
public:
    TriggerSlot() = default;
    virtual ~TriggerSlot() = default;
    // Slots are registered by address: they stay where they were made.
    TriggerSlot(const TriggerSlot&) = delete;
    TriggerSlot& operator=(const TriggerSlot&) = delete;

    // Binds `action`, or unbinds with an empty one. BindError when the action cannot take what
    // this form passes; the slot is then left unbound.
    virtual void bind(const HandlerAction& action) = 0;
    virtual bool bound() const = 0;
};

// The triggers of one event by name, each with its call forms.
class TriggerTable {
public:
    // Adds a call form to `name`.
    void declare(const std::string& name, TriggerSlot& slot) { _forms[name].push_back(&slot); }
    // Makes `forms` the only call forms of `name` (a subclass that passes other arguments).
    void redeclare(const std::string& name, std::vector<TriggerSlot*> forms) { _forms[name] = std::move(forms); }
    // The call forms of `name`; nullptr when the event has none (it never fires that trigger).
    const std::vector<TriggerSlot*>* find(const std::string& name) const {
        auto it = _forms.find(name);
        return it == _forms.end() ? nullptr : &it->second;
    }
    // Whether a form of `name` is bound.
    bool bound(const std::string& name) const {
        const auto* forms = find(name);
        if (!forms) return false;
        for (const auto* slot : *forms) {
            if (slot->bound()) return true;
        }
        return false;
    }

private:
    std::map<std::string, std::vector<TriggerSlot*>> _forms;
};

// A trigger that passes arguments of types `A...`. An unbound trigger does nothing.
template <class... A>
class Trigger : public TriggerSlot {
public:
    Trigger() = default;
    // Declares itself in `table` under `name`.
    Trigger(TriggerTable& table, const std::string& name) { table.declare(name, *this); }

    void bind(const HandlerAction& action) override {
        _call = nullptr;
        if (action) _call = action.bind({arg_type<A>()...});
    }
    bool bound() const override { return static_cast<bool>(_call); }
    explicit operator bool() const { return bound(); }

    void operator()(const A&... arguments) const {
        if (!_call) return;
        const std::array<const void*, sizeof...(A) + 1> pointers{static_cast<const void*>(&arguments)..., nullptr};
        _call(pointers.data());
    }

private:
    BoundCall _call;
};

// A trigger whose arguments are data fixed when the event is made (the key names a spoken command
// presses): they are converted to the action's parameter types when it is bound.
class DataTrigger : public TriggerSlot {
public:
    explicit DataTrigger(std::vector<Value> arguments = {}) : _arguments(std::move(arguments)) {}
    DataTrigger(TriggerTable& table, const std::string& name, std::vector<Value> arguments = {})
        : _arguments(std::move(arguments)) {
        table.declare(name, *this);
    }

    void bind(const HandlerAction& action) override {
        _call = nullptr;
        if (!action) return;
        try {
            _call = action.bind_values(_arguments);
        } catch (const BindError&) {
            throw;
        } catch (const TypeError& e) {
            throw BindError(e.what());
        }
    }
    bool bound() const override { return static_cast<bool>(_call); }
    explicit operator bool() const { return bound(); }
    void operator()() const {
        if (_call) _call();
    }

private:
    std::vector<Value> _arguments;
    std::function<void()> _call;
};

}  // namespace vexmoro
