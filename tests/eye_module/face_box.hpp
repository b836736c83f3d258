#pragma once
// A face box already in pixels: top-left corner (x, y), extent w x h.
#include "eye_module/core/result_objs.hpp"

namespace vexmoro::testing {

inline gaze::FaceResult face_box(float x, float y, float w, float h) {
    const float row[7] = {0, 1, 1, 0, 0, 0, 0};
    gaze::FaceResult r(row);
    r.position = {x, y};
    r.size = {w, h};
    return r;
}

}  // namespace vexmoro::testing
