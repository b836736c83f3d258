#pragma once
// The pose samples nearest to a live pose, found exactly without measuring every sample. The
// embeddings of a table vary along few directions (a pose has far fewer ways to move than its
// embedding has numbers), so the samples are turned onto their principal axes and cut into cells
// along those axes, the widest first; a cell whose nearest point lies farther than the tenth-nearest
// sample found so far is passed over whole, and so is a sample whose distance along the widest axes
// alone is farther (read from an eighth of the memory its whole row takes). The result is the one
// a measure of every sample gives: the same samples in the same order, equal distances in the
// samples' load order.
#include <array>
#include <string>
#include <vector>

#include "body_module/classification/pose_embedding.hpp"

namespace vexmoro {

class PoseSampleIndex {
public:
    // A weighted embedding padded with zeros to whole blocks of 8 floats, which the compiler
    // turns into vector code.
    static constexpr int kStride = (kEmbeddingRows * 3 + 7) / 8 * 8;
    using Row = std::array<float, kStride>;

    // `rows`: one per sample in load order; `class_of`: the class id of each (an index into
    // `classes`).
    PoseSampleIndex(const std::vector<Row>& rows = {}, std::vector<int> class_of = {},
                    std::vector<std::string> classes = {});

    struct Neighbour {
        float squared_distance;
        int sample;  // position in load order
    };
    // The `count` samples nearest to `live` among those of the classes that `allowed` marks (one
    // flag per class id), nearest first; all of them when fewer take part.
    std::vector<Neighbour> nearest(const Row& live, const std::vector<char>& allowed, int count) const;

    const std::vector<std::string>& classes() const { return _classes; }
    int class_of(int sample) const { return _class_of[static_cast<std::size_t>(sample)]; }

private:
    // Principal axes kept: the shipped tables vary along fewer than this many.
    static constexpr int kAxes = 24;
    using Placed = std::array<float, kAxes>;
    // The widest axes, whose distance alone passes over most of the samples a search reaches.
    static constexpr int kLeading = 8;
    using Leading = std::array<float, kLeading>;
    struct Cell {
        int axis = -1;  // the principal axis it is cut across; -1: a leaf
        float cut = 0;  // the members of `low` lie at or below it, those of `high` at or above
        int low = -1, high = -1;
        int begin = 0, end = 0;  // its members' rows (leaves only)
    };
    struct Search;

    Placed _placed(const Row& row) const;
    static Leading _leading_of(const Placed& placed);
    // Cuts the samples _sample_of[begin, end) into cells; returns the cell that holds them.
    int _build(const std::vector<Placed>& placed, int begin, int end);
    // `gap`: the squared distance from the live pose to the cell along the axes cut so far.
    void _visit(Search& search, int cell, double gap) const;

    std::vector<int> _class_of;
    std::vector<std::string> _classes;
    std::array<double, kStride> _mean{};
    std::vector<std::array<double, kStride>> _axes;  // widest first
    std::vector<Row> _rows;        // the samples in the leaves' order, members of a leaf side by side
    std::vector<Leading> _leading;  // each row's place on the widest axes, in the rows' order
    std::vector<int> _class_of_row;  // each row's class, in the rows' order
    std::vector<int> _sample_of;   // the load-order position of each row
    std::vector<Cell> _cells;      // the first one holds every sample
};

}  // namespace vexmoro
