#include <gtest/gtest.h>

#include "app/SweepState.h"

using namespace veltrane;

TEST(SweepState, StartsAtZero) {
    const SweepState s;
    EXPECT_EQ(s.ShotMode, 0);
    EXPECT_EQ(s.DivisionCount, 0);
    EXPECT_EQ(s.EditCount, 0);
    for (auto h : s.EditHandles) EXPECT_EQ(h, 0u);
    EXPECT_EQ(s.CapturePoint, (ScreenPoint{0, 0}));
    EXPECT_EQ(s.WritePoint, (ScreenPoint{0, 0}));
}

// Three runs against a window with four edit fields: 0-3, 4-7, then 8 and 9 only.
TEST(SweepState, EditHandlesOnlyGrowAndStopAtTen) {
    SweepState s;
    for (int run = 0; run < 4; ++run)
        for (WindowHandle h = 1; h <= 4; ++h) s.StoreEditHandle(h + 100 * run);
    EXPECT_EQ(s.EditCount, 10);
    const std::array<WindowHandle, 10> expected{1, 2, 3, 4, 101, 102, 103, 104, 201, 202};
    EXPECT_EQ(s.EditHandles, expected);
}
