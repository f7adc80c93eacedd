#include <gtest/gtest.h>

#include <cmath>

#include "FpuControl.h"
#include "rtl/Extended.h"

using veltrane::rtl::Extended;

TEST(Extended, ExactConversionsRoundTrip) {
    for (double d : {0.0, 1.0, -1.0, 0.1, 1e-300, 123456789.125, 4.9e-324, -2.5})
        EXPECT_EQ(Extended::fromDouble(d).toDouble(), d);
    for (float f : {0.0f, 1.0f, 0.3333333f, 16777216.0f, 1e-40f})
        EXPECT_EQ(Extended::fromFloat(f).toFloat(), f);
    EXPECT_EQ(Extended::fromInt(-9223372036854775807LL - 1).truncate(), -9223372036854775807LL - 1);
}

TEST(Extended, RoundsOnceToSixtyFourBitsThenToTarget) {
    // 1/3 in extended then to single equals the single nearest 1/3.
    EXPECT_EQ((Extended::fromInt(1) / Extended::fromInt(3)).toFloat(), 1.0f / 3.0f);
    // At 2^64 the spacing of 64-bit significands is 2: odd offsets are ties, going to even.
    const Extended big = Extended::fromInt(1LL << 62) * Extended::fromInt(4);
    EXPECT_TRUE(big + Extended::fromInt(1) == big);
    EXPECT_FALSE(big + Extended::fromInt(2) == big);
    EXPECT_TRUE(big + Extended::fromInt(3) == big + Extended::fromInt(4));
    // 1/10000 in extended, rounded to double, is the double nearest 0.0001.
    EXPECT_EQ((Extended::fromInt(1) / Extended::fromInt(10000)).toDouble(), 0.0001);
}

TEST(Extended, IndependentOfPrecisionControl) {
    for (int bits : {24, 53, 64}) {
        veltrane::test::ScopedX87Precision pc(bits);
        const Extended q = Extended::fromInt(1000) / Extended::fromInt(6);
        EXPECT_EQ(q.toFloat(), 166.66667f);
        EXPECT_EQ((q + Extended::fromDouble(0.5)).truncate(), 167);
    }
}
