#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/RowKernels.h"
#include "image/RowKernelsLevels.h"

using veltrane::KernelLevel;
using veltrane::MeasureSums;
using veltrane::PairRowSums;
using veltrane::StackRowSums;

namespace {

// Every level this processor runs, the plain one first.
std::vector<KernelLevel> Levels() {
    std::vector<KernelLevel> levels;
    for (int k = 0; k <= static_cast<int>(veltrane::BestKernelLevel()); ++k) levels.push_back(static_cast<KernelLevel>(k));
    return levels;
}

// Runs each test at each level and puts the level back after.
class RowKernels : public ::testing::Test {
protected:
    void TearDown() override { veltrane::UseKernelLevel(saved_); }

private:
    KernelLevel saved_ = veltrane::ActiveKernelLevel();
};

// Bytes with many 0s and 255s among the rest, so the counts and the extremes of every sum show.
std::vector<std::uint8_t> RandomBytes(std::size_t n, std::mt19937& rng) {
    std::vector<std::uint8_t> bytes(n);
    std::uniform_int_distribution<int> pick(0, 7), any(0, 255);
    for (auto& b : bytes) {
        const int k = pick(rng);
        b = static_cast<std::uint8_t>(k == 0 ? 0 : k == 1 ? 255 : k == 2 ? 1 : k == 3 ? 254 : any(rng));
    }
    return bytes;
}

std::string Describe(const MeasureSums& s) {
    return std::to_string(s.channel[0]) + " " + std::to_string(s.channel[1]) + " " + std::to_string(s.channel[2]) +
           " sat " + std::to_string(s.saturated) + " zero " + std::to_string(s.zero);
}

std::string Describe(const PairRowSums& s) {
    std::string t;
    for (int c = 0; c < 3; ++c)
        t += std::to_string(s.d1[c]) + "/" + std::to_string(s.d2[c]) + "/" + std::to_string(s.s1[c]) + "/" +
             std::to_string(s.s2[c]) + " ";
    return t + "xy " + std::to_string(s.xy);
}

std::string Describe(const StackRowSums& s) {
    std::string t;
    for (int c = 0; c < 3; ++c) t += std::to_string(s.squares[c]) + "/" + std::to_string(s.saturated[c]) + " ";
    return t;
}

MeasureSums PlainMeasure(const std::uint8_t* bgr, std::size_t width) {
    MeasureSums s;
    veltrane::kernels::MeasurePixels(bgr, 0, width, s);
    return s;
}

PairRowSums PlainPair(const std::uint8_t* a, const std::uint8_t* b, std::size_t width) {
    PairRowSums s;
    veltrane::kernels::PairPixels(a, b, 0, width, false, s);
    return s;
}

TEST_F(RowKernels, ForcingALevelTakesItOrTheBestBelow) {
    EXPECT_EQ(veltrane::UseKernelLevel(KernelLevel::Portable), KernelLevel::Portable);
    EXPECT_EQ(veltrane::ActiveKernelLevel(), KernelLevel::Portable);
    const KernelLevel widest = veltrane::UseKernelLevel(KernelLevel::Avx2);
    EXPECT_EQ(widest, veltrane::BestKernelLevel());
    EXPECT_EQ(veltrane::ActiveKernelLevel(), widest);
#if defined(__x86_64__)
    // The baseline of every x86-64 processor.
    EXPECT_GE(static_cast<int>(veltrane::BestKernelLevel()), static_cast<int>(KernelLevel::Sse2));
#endif
}

// Every row length from none to past two vector blocks, at every start address within a cache
// line, each level against the plain loops.
TEST_F(RowKernels, EveryLevelMatchesThePlainLoopsOnShortRowsAtEveryAlignment) {
    std::mt19937 rng(32);
    for (const KernelLevel level : Levels()) {
        veltrane::UseKernelLevel(level);
        for (std::size_t width = 0; width <= 70; ++width) {
            for (std::size_t offset = 0; offset < 32; ++offset) {
                SCOPED_TRACE(std::string(veltrane::KernelLevelName(level)) + " width " + std::to_string(width) + " offset " +
                             std::to_string(offset));
                const auto a = RandomBytes(3 * width + offset, rng);
                const auto b = RandomBytes(3 * width + offset, rng);
                // Each row ends its buffer: a read past it shows under the address sanitizer.
                const std::uint8_t* pa = a.data() + offset;
                const std::uint8_t* pb = b.data() + offset;

                MeasureSums m;
                veltrane::AddMeasureRow(pa, width, m);
                ASSERT_EQ(Describe(m), Describe(PlainMeasure(pa, width)));

                PairRowSums p;
                veltrane::AddPairRow(pa, pb, width, p);
                ASSERT_EQ(Describe(p), Describe(PlainPair(pa, pb, width)));

                std::vector<std::uint32_t> sums(3 * width + 1, 7), plain = sums;
                veltrane::AddBytesToSums(pa, 3 * width, sums.data());
                veltrane::kernels::AddBytesPortable(pa, 3 * width, plain.data());
                ASSERT_EQ(sums, plain);
                EXPECT_EQ(sums.back(), 7u) << "wrote past the row";

                // A stack's sums start anywhere, 65535 included (they wrap as 16-bit numbers);
                // the first frame's sums start as whatever the memory held.
                for (const bool first : {false, true}) {
                    std::vector<std::uint16_t> stack(3 * width + 1), plainStack;
                    for (auto& v : stack) v = static_cast<std::uint16_t>(rng() % 4 == 0 ? 65535 : rng());
                    stack.back() = 7;
                    plainStack = stack;
                    StackRowSums row, plainRow;
                    row.squares[2] = 11;
                    plainRow.squares[2] = 11;
                    veltrane::AddStackRow(pa, width, stack.data(), first, row);
                    veltrane::kernels::StackPixels(pa, 0, width, plainStack.data(), first, plainRow);
                    ASSERT_EQ(stack, plainStack) << (first ? "first frame" : "later frame");
                    ASSERT_EQ(Describe(row), Describe(plainRow)) << (first ? "first frame" : "later frame");
                    EXPECT_EQ(stack.back(), 7u) << "wrote past the row";
                }
            }
        }
    }
}

// Rows long enough for the lane sums to be emptied several times, with the values that fill the
// lanes fastest: no lane may overflow, and sums start from what the caller had.
TEST_F(RowKernels, LongRowsOfExtremesKeepEverySumExact) {
    struct Case {
        const char* name;
        std::uint8_t a, b;  // 0 or 255 give the largest d, s and squares; other: random
        bool random;
    };
    const Case cases[] = {
        {"all 255 against 0", 255, 0, false},
        {"all 0 against 255", 0, 255, false},
        {"both 255", 255, 255, false},
        {"both 0", 0, 0, false},
        {"random", 0, 0, true},
    };
    std::mt19937 rng(48);
    for (const KernelLevel level : Levels()) {
        veltrane::UseKernelLevel(level);
        for (const Case& c : cases) {
            for (const std::size_t width : {std::size_t{4096 + 33}, std::size_t{65535}}) {
                SCOPED_TRACE(std::string(veltrane::KernelLevelName(level)) + " " + c.name + " width " + std::to_string(width));
                std::vector<std::uint8_t> a(3 * width, c.a), b(3 * width, c.b);
                if (c.random) {
                    a = RandomBytes(3 * width, rng);
                    b = RandomBytes(3 * width, rng);
                }
                MeasureSums m;
                m.channel[1] = 5;
                m.zero = 9;
                veltrane::AddMeasureRow(a.data(), width, m);
                MeasureSums plainM = PlainMeasure(a.data(), width);
                plainM.channel[1] += 5;
                plainM.zero += 9;
                EXPECT_EQ(Describe(m), Describe(plainM));

                PairRowSums p;
                veltrane::AddPairRow(a.data(), b.data(), width, p);
                EXPECT_EQ(Describe(p), Describe(PlainPair(a.data(), b.data(), width)));

                std::vector<std::uint16_t> stack(3 * width, 65280), plainStack = stack;
                StackRowSums row, plainRow;
                veltrane::AddStackRow(a.data(), width, stack.data(), false, row);
                veltrane::kernels::StackPixels(a.data(), 0, width, plainStack.data(), false, plainRow);
                EXPECT_EQ(Describe(row), Describe(plainRow));
                EXPECT_EQ(stack, plainStack);
            }
        }
    }
}

// The plain loops themselves, on a row small enough to work out by hand.
TEST(RowKernelsPlain, SumsOfATwoPixelRow) {
    const std::uint8_t a[] = {10, 0, 255, 20, 5, 255};
    const std::uint8_t b[] = {4, 0, 250, 30, 5, 0};
    const MeasureSums m = PlainMeasure(a, 2);
    EXPECT_EQ(Describe(m), "30 5 510 sat 2 zero 1");
    const PairRowSums p = PlainPair(a, b, 2);
    // d: (6, 0, 5) then (-10, 0, 255); s: (14, 0, 505) then (50, 10, 255); xy: 6 x -10 + 0 + 5 x 255.
    EXPECT_EQ(Describe(p), "-4/136/64/2696 0/0/10/100 260/65050/760/320050 xy 1215");
    std::uint16_t sums[] = {1, 2, 65535, 4, 5, 6};
    StackRowSums row;
    veltrane::kernels::StackPixels(a, 0, 2, sums, false, row);
    // Squares: 10^2 + 20^2, 0 + 5^2, 2 x 255^2; the red bytes both at 255; the sum 65535 + 255 wraps.
    EXPECT_EQ(Describe(row), "500/0 25/0 130050/2 ");
    EXPECT_EQ((std::vector<std::uint16_t>(sums, sums + 6)), (std::vector<std::uint16_t>{11, 2, 254, 24, 10, 261}));
    veltrane::kernels::StackPixels(b, 0, 2, sums, true, row);
    EXPECT_EQ((std::vector<std::uint16_t>(sums, sums + 6)), (std::vector<std::uint16_t>{4, 0, 250, 30, 5, 0}));
}

}  // namespace
