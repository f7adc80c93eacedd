#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "rtl/CompactOptional.h"

using veltrane::rtl::OptionalDouble;
using veltrane::rtl::OptionalTriple;

// Absent and present read back as std::optional holds them, whatever the number: a NaN a
// computation gave, an infinity, zero of either sign and the extremes are values, never "none".
TEST(CompactOptional, NumbersReadBackAsStdOptionalHoldsThem) {
    static_assert(sizeof(OptionalDouble) == sizeof(double));
    static_assert(sizeof(OptionalTriple) == sizeof(void*));
    const double values[] = {0.0,
                             -0.0,
                             1.5,
                             -1e300,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             std::sqrt(-1.0)};
    for (const double v : values) {
        SCOPED_TRACE(v);
        const OptionalDouble o = v;
        ASSERT_TRUE(o.has_value());
        const std::optional<double> back = o;
        ASSERT_TRUE(back);
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(*back));
        } else {
            EXPECT_EQ(std::signbit(*back), std::signbit(v));
            EXPECT_EQ(*back, v);
        }
    }
    OptionalDouble none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.value_or(7), 7);
    EXPECT_THROW(none.value(), std::bad_optional_access);
    EXPECT_FALSE(std::optional<double>(none));
    EXPECT_EQ(none, OptionalDouble(std::nullopt));
    EXPECT_FALSE(none == OptionalDouble(0.0));
    OptionalDouble set = std::optional<double>(2.0);
    *set -= 0.5;
    EXPECT_EQ(set, 1.5);
    set.reset();
    EXPECT_FALSE(set);

    OptionalTriple triple;
    EXPECT_FALSE(triple);
    triple = std::array<double, 3>{1, 2, 3};
    OptionalTriple copy = triple;
    (*triple)[0] = 9;  // a copy is its own
    EXPECT_EQ((*copy)[0], 1);
    using Triple = std::array<double, 3>;
    EXPECT_EQ(std::optional<Triple>(copy), (Triple{1, 2, 3}));
    copy = std::nullopt;
    EXPECT_FALSE(copy);
    EXPECT_FALSE(std::optional<Triple>(copy));
}
