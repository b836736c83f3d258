#pragma once
// Shared set-up of the hand event tests: a private data folder and hands placed by their palm centre.
#include <gtest/gtest.h>

#include "hand_event_scene.hpp"
#include "support/data_root.hpp"

namespace vexmoro::testing {

// The recorded open hand moved so that its palm centre is at (x, y), scaled about it.
inline HandShape hand_at(double x, double y, double scale = 1, const std::string& label = "Left") {
    HandShape shape = HandShape::open_left();
    if (label != "Left") shape = shape.mirrored();
    const Landmark c = shape.at("palm_center");
    return shape.moved(x - c.x, y - c.y, scale);
}

inline HandFrame holding(const HandShape& shape, std::set<std::string> gestures) { return {shape, std::move(gestures)}; }

// Palm height of the recorded hand at scale 1.
inline double open_palm_height() {
    const HandShape open = HandShape::open_left();
    return dist(open.at("middle_base"), open.at("wrist"));
}

class HandEventTest : public ::testing::Test {
protected:
    ScopedDataRoot root;
};

}  // namespace vexmoro::testing
