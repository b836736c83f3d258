#pragma once
// Where setup puts the landmark models and the ONNX Runtime and Vosk libraries.
#include <string>

namespace vexmoro::inference {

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
