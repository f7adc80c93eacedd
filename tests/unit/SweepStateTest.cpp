#include <gtest/gtest.h>

#include "sweep/SweepState.h"

using namespace veltrane;

TEST(SweepState, StartsAtZero) {
    const SweepState s;
    EXPECT_EQ(s.shotMode, ShotMode::NotChosen);
    EXPECT_EQ(s.divisionCount, 0);
    EXPECT_EQ(s.editCount, 0);
    for (auto h : s.editHandles) EXPECT_EQ(h, 0u);
    EXPECT_EQ(s.capturePoint, (ScreenPoint{0, 0}));
    EXPECT_EQ(s.writePoint, (ScreenPoint{0, 0}));
}

// Three runs against a window with four edit fields: 0-3, 4-7, then 8 and 9 only.
TEST(SweepState, EditHandlesOnlyGrowAndStopAtTen) {
    SweepState s;
    for (int run = 0; run < 4; ++run)
        for (WindowHandle h = 1; h <= 4; ++h) s.StoreEditHandle(h + 100 * run);
    EXPECT_EQ(s.editCount, 10);
    const std::array<WindowHandle, 10> expected{1, 2, 3, 4, 101, 102, 103, 104, 201, 202};
    EXPECT_EQ(s.editHandles, expected);
}
