#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "FpuControl.h"
#include "planning/ExposureSteps.h"
#include "rtl/Errors.h"

using veltrane::ExposureSteps;
using namespace veltrane::rtl;

namespace {

struct Worked {
    std::int32_t a, n;
    bool integerRule;
    std::vector<std::int32_t> head;  // first values (all of them when short)
    std::vector<std::int32_t> tail;  // last values
    std::size_t count;
};

const std::vector<Worked> kWorked = {
    {1000, 4, true, {250, 500, 750, 1000}, {}, 4},
    {1000, 3, false, {333, 667, 1000}, {}, 3},
    {1000, 7, false, {143, 286, 429, 571, 714, 857, 1000}, {}, 7},
    {1000, 6, false, {167, 333, 500, 667, 833}, {}, 5},
    {100, 3, false, {33, 67, 100}, {}, 3},
    {255, 4, false, {64, 128, 191, 255}, {}, 4},
    {10, 4, false, {3, 5, 8, 10}, {}, 4},
    {11, 10, false, {1, 2, 3, 4, 6, 7, 8, 9, 10}, {}, 9},
    {13, 6, false, {2, 4, 7, 9, 11}, {}, 5},
    {3, 5, false, {1, 1, 2, 2, 3}, {}, 5},
    {1, 3, false, {0, 1, 1}, {}, 3},
    {1, 2, false, {1, 1}, {}, 2},
    {65535, 7, false, {9362, 18724, 28086, 37449, 46811, 56173}, {}, 6},
    {65535, 20000, false, {}, {65527, 65530, 65533}, 19997},
    {65535, 40000, false, {}, {65530, 65532, 65534}, 40017},
    {65081, 8291, false, {}, {65065, 65073, 65081}, 8292},
    {30847, 8439, false, {}, {30836, 30840, 30843}, 8437},
    {70000, 1, true, {70000}, {}, 1},
    {-10, 3, false, {}, {}, 0},
    {-9, 3, true, {}, {}, 0},
};

void ExpectWorked(const Worked& w) {
    SCOPED_TRACE(testing::Message() << w.a << " in " << w.n << " parts");
    const ExposureSteps steps(w.a, w.n);
    const auto v = steps.values();
    EXPECT_EQ(v.size(), w.count);
    EXPECT_EQ(steps.size(), w.count);
    ASSERT_GE(v.size(), w.head.size());
    ASSERT_GE(v.size(), w.tail.size());
    EXPECT_EQ(std::vector<std::int32_t>(v.begin(), v.begin() + static_cast<long>(w.head.size())), w.head);
    EXPECT_EQ(std::vector<std::int32_t>(v.end() - static_cast<long>(w.tail.size()), v.end()), w.tail);
    for (std::size_t i = 1; i < v.size(); ++i) ASSERT_LE(v[i - 1], v[i]) << "not non-decreasing at " << i;
    for (auto x : v) ASSERT_LE(x, w.a);
}

}  // namespace

TEST(ExposureSteps, WorkedSequences) {
    for (const auto& w : kWorked) ExpectWorked(w);
}

TEST(ExposureSteps, Steps256OfFullRangeChangeStrideAtHalf) {
    const auto v = ExposureSteps(65535, 256).values();
    ASSERT_EQ(v.size(), 256u);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(v[static_cast<std::size_t>(i)], 256 * (i + 1));
    for (int i = 128; i < 255; ++i) ASSERT_EQ(v[static_cast<std::size_t>(i)], 33023 + 256 * (i - 128));
    EXPECT_EQ(v.back(), 65535);
}

// The bits must not depend on the FPU's precision control, which Windows or a loaded DLL may
// set to 53 or 24 bits.
TEST(ExposureSteps, SameBitsUnderEveryX87PrecisionControl) {
    for (int bits : {24, 53, 64}) {
        veltrane::test::ScopedX87Precision pc(bits);
        SCOPED_TRACE(testing::Message() << "precision control " << bits << " bits, cw=0x" << std::hex
                                        << veltrane::test::ScopedX87Precision::current());
        for (const auto& w : kWorked) ExpectWorked(w);
    }
}

TEST(ExposureSteps, PlatformFailures) {
    EXPECT_THROW(ExposureSteps(1000, 0), EDivByZero);
    EXPECT_THROW(ExposureSteps(0, 0), EDivByZero);
    EXPECT_THROW(ExposureSteps(std::numeric_limits<std::int32_t>::min(), -1), EIntOverflow);
    try {
        ExposureSteps(5, 0);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    try {
        ExposureSteps(std::numeric_limits<std::int32_t>::min(), -1);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Integer overflow");
    }
}

// Requests whose stepping would never end, or only after billions of values, are refused
// before any value is produced.
TEST(ExposureSteps, RunawayRequestsAreRefused) {
    struct Case { std::int32_t a, n; } cases[] = {
        {0, 5}, {0, -5},                       // step 0
        {-10, 1}, {-1, 1},                     // falls forever
        {1000, -4}, {1000, -3},                // falls instead of rising
        {2000000000, 1}, {2147483647, 1},      // one step past Max E.L leaves 32 bits
        {1, 1 << 25},                          // adding Q no longer moves the running value
    };
    for (const auto& c : cases)
        EXPECT_THROW(ExposureSteps(c.a, c.n), EPlanRangeError) << c.a << " in " << c.n;
}

TEST(ExposureSteps, NegativeMaxWithLargerOrNegativeCountIsEmpty) {
    EXPECT_EQ(ExposureSteps(-10, -3).size(), 0u);
    EXPECT_EQ(ExposureSteps(-9, -3).size(), 0u);
    EXPECT_EQ(ExposureSteps(std::numeric_limits<std::int32_t>::min(), 2).size(), 0u);
}

// Near 2^31 Max E.L rounds up to single; no value may exceed it or leave 32 bits.
TEST(ExposureSteps, NoValueAboveMaxNear2To31) {
    for (std::int32_t a : {2147483647, 2147483600, 16777217}) {
        const auto v = ExposureSteps(a, 3).values();
        ASSERT_FALSE(v.empty());
        for (auto x : v) EXPECT_LE(x, a);
    }
    const auto v = ExposureSteps(2147483647, 3).values();
    EXPECT_EQ(v.size(), 2u);  // the third running value is 2^31, above Max E.L
}

TEST(StepTexts, Table) {
    struct Row { std::int32_t v; const char *hex, *low, *high; } rows[] = {
        {0, "0000", "00", "00"},         {255, "00FF", "FF", "00"},
        {1000, "03E8", "E8", "03"},      {65535, "FFFF", "FF", "FF"},
        {70000, "11170", "170", "110"},  {-1, "FFFFFFFF", "FFFFFF", "FFFFFF"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(veltrane::StepHexText(r.v), r.hex);
        EXPECT_EQ(veltrane::LowByteText(r.v), r.low);
        EXPECT_EQ(veltrane::HighByteText(r.v), r.high);
    }
}
