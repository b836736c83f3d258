#pragma once
// Where setup puts the landmark models and the ONNX Runtime and Vosk libraries.
#include <cstddef>
#include <string>

namespace vexmoro::inference {

// The largest model file, sample table or label file read: the largest shipped one (the face
// model) holds about 100 MB, so a network of its kind has room to spare.
constexpr std::size_t MAX_MODEL_FILE_BYTES = std::size_t{4} << 30;

// The bytes of a file below ml_models/ (a network, a pose sample table, a label file), read as
// every data file is (read_data_file): a FIFO, a device or a folder in its place is refused with
// OSError "Cannot read <path>: it is a FIFO, not a regular file", never waited on or read without
// end. FileNotFoundError "<what> not found: <path>" when nothing is there.
std::string read_model_file(const std::string& path, const std::string& what = "model file");

// Full path of a file below data/ml_models/ (e.g. "hand/palm_detection_full.onnx"). Looks in the
// data folder's ml_models/ first, then under $VEXMORO_ROOT, then in the folders above the running executable, then under
// $VEXMORO_SOURCE_DIR; when the file is nowhere,
// returns the path where it was expected first (loading it then reports the missing file).
std::string model_file(const std::string& relative);

// Path of libonnxruntime.so.1 (.deps/onnxruntime/ found the same way, or $VEXMORO_ONNXRUNTIME).
std::string onnxruntime_library();

// Path of libvosk.so (.deps/vosk/ found the same way, or $VEXMORO_VOSK).
std::string vosk_library();

}  // namespace vexmoro::inference
