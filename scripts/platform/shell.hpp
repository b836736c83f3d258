#pragma once
// Opening documents and links with their associated program, and starting programs.
// Arguments always travel as a vector: nothing is ever interpreted by a command shell.
#include <string>
#include <vector>

namespace vexmoro::platform {

class Shell {
public:
    virtual ~Shell() = default;
    // Opens a file or URL with its associated program and returns at once. A local path that
    // does not exist fails with FileNotFoundError; a failure to start the opener with OSError.
    virtual void open(const std::string& target) = 0;
    // Runs argv[0] (found on PATH) with the given arguments in working_dir and waits for it;
    // returns its exit status. A missing working folder or program fails with FileNotFoundError.
    virtual int run(const std::vector<std::string>& argv, const std::string& working_dir) = 0;
    // Starts argv[0] in working_dir and returns at once, without waiting for it. A missing working
    // folder or program fails with FileNotFoundError.
    virtual void start(const std::vector<std::string>& argv, const std::string& working_dir) = 0;
};

}  // namespace vexmoro::platform
