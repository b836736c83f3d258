#pragma once
// Pauses of the calling thread, behind a seam so tests need not wait.
namespace vexmoro::platform {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep(double seconds) = 0;
};

}  // namespace vexmoro::platform
