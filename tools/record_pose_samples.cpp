// Records pose samples of the person in front of the camera for one pose class:
//
//   build/record_pose_samples CLASS [MODE] [COUNT]
//
// MODE is the exercise mode folder ("no_equipment" by default), COUNT the number of samples (50).
// Take the pose when the window says so and hold it, moving a little; every third frame with the
// whole body in view becomes one row of data/ml_models/body/MODE/CLASS_calibrated.csv (rows are
// added to what the file holds). Esc stops early. The camera is the configured one.
#include <fstream>
#include <iostream>
#include <string>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "body_module/body_landmark_detector.hpp"
#include "body_module/classification/pose_classification.hpp"
#include "common/clock.hpp"
#include "common/paths.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"

using namespace vexmoro;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: record_pose_samples CLASS [no_equipment|equipment] [COUNT]" << std::endl;
        return 2;
    }
    const std::string pose_class = argv[1];
    const std::string mode = argc > 2 ? argv[2] : "no_equipment";
    const int count = argc > 3 ? std::stoi(argv[3]) : 50;
    if (mode != "no_equipment" && mode != "equipment") {
        std::cerr << "the mode is no_equipment or equipment, not " << mode << std::endl;
        return 2;
    }
    if (pose_class.empty() || pose_class.find_first_of("/\\.") != std::string::npos) {
        std::cerr << "a class name is a plain name such as squat_down" << std::endl;
        return 2;
    }
    const std::string path = join_path(PoseClassification::sample_folder(mode), pose_class + "_calibrated.csv");
    try {
        const int camera_nr = static_cast<int>(Config::getinstance().get_data("general/camera/camera_nr").as_int());
        auto capture = Camera::capture_factory()->open(camera_nr);
        BodyLandmarkDetector detector;
        std::ofstream out(path, std::ios::app);
        if (!out) throw std::runtime_error("cannot write " + path);
        const double start = perf_counter();
        int recorded = 0, frame_number = 0;
        cv::Mat frame;
        while (recorded < count && capture->read(frame) && !frame.empty()) {
            cv::Mat mirrored = mirror(frame);
            RawData raw;
            detector.get_raw_data(raw, mirrored);
            const double wait = 5 - (perf_counter() - start);
            auto body = raw.get_data("body");
            const bool whole = body && body->size() >= 33;
            if (wait <= 0 && whole && ++frame_number % 3 == 0) {
                out << pose_class << "_" << recorded;
                int row = 0;
                for (const auto& [name, landmark] : *body) {
                    if (row++ == 33) break;
                    out << "," << landmark.x << "," << landmark.y << "," << landmark.z;
                }
                out << "\n";
                ++recorded;
            }
            const std::string text = wait > 0 ? "Take the pose " + pose_class + " in " + std::to_string(int(wait) + 1)
                                              : whole ? "Recording " + pose_class + ": " + std::to_string(recorded) + "/" +
                                                            std::to_string(count)
                                                      : "Step back: the whole body must be in view";
            cv::putText(mirrored, text, {20, 40}, cv::FONT_HERSHEY_SIMPLEX, 0.8, {0, 255, 255}, 2, cv::LINE_AA);
            cv::imshow("Record pose samples", mirrored);
            if (cv::waitKey(1) == 27) break;
        }
        capture->release();
        cv::destroyAllWindows();
        std::cout << recorded << " samples of " << pose_class << " added to " << path << std::endl;
        return recorded > 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "record_pose_samples: " << e.what() << std::endl;
        return 1;
    }
}
