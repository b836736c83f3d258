#pragma once
// The calibrate command's own steps, once the data folder is held: what would keep the calibration
// from storing its result, checked before the person takes the first pose; the calibration carried
// out; and what the command prints of its result.
#include <string>
#include <vector>

#include "core/calibration_result.hpp"

namespace vexmoro {

class Camera;
struct CommandLine;

// Throws, saying why, when the calibration could not store its result: a configuration that cannot
// be saved, a selection of triggers that cannot be calibrated, missing eye networks, a camera
// without a picture.
void check_calibration_can_run(const CommandLine& line);

// Carries out the calibration the command line names: the eye's on the frames of `camera`, the
// others through the control class, as a host's request. What it measured and stored; its failure
// is thrown.
CalibrationResult carry_out_calibration(const CommandLine& line, Camera& camera);

// The values a calibration sets, as they were before it, and what the command prints of them.
class CalibrationReport {
public:
    // The values of the settings `target` ("hand", "body", "eye") calibrates, now.
    explicit CalibrationReport(const std::string& target);

    // Lists the values kept, each "(unchanged)"; the exit status, 1.
    int kept() const;
    // Lists what `result` stored, marking each value it did not measure "(unchanged)"; a result
    // that stored or measured nothing says so on stderr and lists the values kept. The exit status.
    int of(const CalibrationResult& result) const;

private:
    void list(const std::string& heading, const CalibrationResult* result) const;

    std::string file_;
    std::vector<std::string> paths_;
    std::vector<std::string> before_;  // each value's repr
};

}  // namespace vexmoro
