#pragma once
// The recorded gestures whose trying out the person ended in this run, and the ends the events
// file does not hold yet. The answer to a gesture's notice comes on the notice's own thread; the
// frame loop takes the ends and has the events file's owner store them. Any thread.
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vexmoro {

class TryingOut {
public:
    bool ended(const std::string& gesture_name) const;
    // The person ended it: its recognitions show no notice from now on, and the end is to be stored.
    void end(const std::string& gesture_name);
    // The ends not handed out yet, in the order they came; each is handed out once.
    std::vector<std::string> take_ends_to_store();

private:
    mutable std::mutex _mutex;
    std::set<std::string> _ended;
    std::vector<std::string> _to_store;
};

}  // namespace vexmoro
