#pragma once
// A channel-first stack of float planes (channels x rows x columns): the layout in which the 3D pose
// network hands out its feature, heatmap and part-affinity maps.
#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

namespace vexmoro {

struct ChannelMaps {
    int channels = 0;
    int rows = 0;
    int cols = 0;
    std::vector<float> data;  // channel by channel, each row-major

    ChannelMaps() = default;
    ChannelMaps(int channels_, int rows_, int cols_, float fill = 0.0f)
        : channels(channels_), rows(rows_), cols(cols_),
          data(static_cast<std::size_t>(channels_) * rows_ * cols_, fill) {}

    float& at(int c, int y, int x) { return data[index(c, y, x)]; }
    float at(int c, int y, int x) const { return data[index(c, y, x)]; }

    // A header on channel c's plane: writes through it change these maps.
    cv::Mat plane(int c) { return cv::Mat(rows, cols, CV_32F, data.data() + index(c, 0, 0)); }
    cv::Mat plane(int c) const {
        return cv::Mat(rows, cols, CV_32F, const_cast<float*>(data.data()) + index(c, 0, 0));
    }

private:
    std::size_t index(int c, int y, int x) const {
        return (static_cast<std::size_t>(c) * rows + y) * cols + x;
    }
};

}  // namespace vexmoro
