#pragma once
// Image crop and resize helpers of the gaze pipeline. The networks see a frame channel-first
// (batch x channels x rows x columns); it is held as one interleaved image (rows x columns x channels)
// per batch entry, the form OpenCV cuts and resizes, so moving between the two moves no pixel.
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "eye_module/core/result_objs.hpp"

namespace vexmoro::gaze {

struct PlanarFrame {
    std::vector<cv::Mat> images;  // one per batch entry, all of the same size and type
    bool batch_axis = true;       // false: a single image seen as channels x rows x columns

    size_t ndim() const { return batch_axis ? 4 : 3; }
    // (batch, channels, rows, columns), or (channels, rows, columns) without the batch axis.
    std::vector<int64_t> shape() const;
    int rows() const { return images.empty() ? 0 : images[0].rows; }
    int cols() const { return images.empty() ? 0 : images[0].cols; }
    bool has_pixels() const { return rows() > 0 && cols() > 0; }
};

// The part of the frame inside the face box, copied; corners truncated to whole pixels and clamped to
// the frame, so a box partly outside is cut at the edge and one wholly outside gives no rows or columns.
PlanarFrame cut_roi(const PlanarFrame& frame, const FaceResult& roi);
std::vector<PlanarFrame> cut_rois(const PlanarFrame& frame, const std::vector<FaceResult>& rois);

// The frame brought to a network's input shape (n, c, h, w): resized bilinearly when its rows and
// columns differ, otherwise the same pixels under the new shape. Fails with AssertionError "Expected a
// frame with 4 dimensions, but got 3" and "Only batch size 1 is supported", and with ValueError for a
// target that is not four numbers, a frame without pixels or channels that do not fit n x c.
PlanarFrame resize_input(const PlanarFrame& frame, const std::vector<int64_t>& target_shape);

}  // namespace vexmoro::gaze
