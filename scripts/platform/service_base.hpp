#pragma once
// A back end of one service that works on state it shares with the other services of its kind
// (the recording back end's journal, the X11 back end's display connection).
#include <memory>
#include <utility>

namespace vexmoro::platform {

template <class Interface, class Backend>
class BackedService : public Interface {
public:
    explicit BackedService(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

protected:
    std::shared_ptr<Backend> backend_;
};

}  // namespace vexmoro::platform
