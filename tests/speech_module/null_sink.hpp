#pragma once
// A null sink of this test's own on the PulseAudio server that tools/test.sh starts. While it lives,
// the default input of this process (and of the programs it starts) is the sink's monitor, so
// PortAudio hears exactly what play() plays into the sink, and nothing that other tests play.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "support/scoped_env.hpp"

namespace vexmoro::testing {

inline std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

class PrivateSink {
public:
    static bool server_reachable() { return std::system("pactl info >/dev/null 2>&1") == 0; }

    PrivateSink() {
        static std::atomic<int> count{0};
        name_ = "vexmoro_test_" + std::to_string(::getpid()) + "_" + std::to_string(count++);
        const std::string id = command_output("pactl load-module module-null-sink sink_name=" + name_ + " 2>/dev/null");
        if (id.empty()) return;
        module_ = std::stoi(id);
        source_env_.emplace("PULSE_SOURCE", (name_ + ".monitor").c_str());
    }
    ~PrivateSink() {
        source_env_.reset();
        if (module_ >= 0) std::system(("pactl unload-module " + std::to_string(module_) + " >/dev/null 2>&1").c_str());
    }
    PrivateSink(const PrivateSink&) = delete;
    PrivateSink& operator=(const PrivateSink&) = delete;

    bool ready() const { return module_ >= 0; }
    const std::string& name() const { return name_; }

    // Plays a sound file into the sink; returns when it has been played.
    bool play(const std::string& file) const {
        return std::system(("paplay -d " + name_ + " '" + file + "' >/dev/null 2>&1").c_str()) == 0;
    }
    // Whether some program records from the sink's monitor.
    bool recorded_from() const {
        std::string index = command_output("pactl list short sources | awk '$2==\"" + name_ + ".monitor\" {print $1}'");
        while (!index.empty() && (index.back() == '\n' || index.back() == ' ')) index.pop_back();
        if (index.empty()) return false;
        return !command_output("pactl list short source-outputs | awk '$2==\"" + index + "\"'").empty();
    }

private:
    std::string name_;
    int module_ = -1;
    std::optional<ScopedEnv> source_env_;
};

}  // namespace vexmoro::testing
