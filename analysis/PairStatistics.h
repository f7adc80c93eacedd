#pragma once
// Statistics of a burst pair: two shots of one exposure step, compared byte for byte over all
// colour bytes (blue, green, red of every pixel). Everything is accumulated in exact integers;
// the temporal variance is formed from them with one exact division.
//
//   N = 3 x W x H, d_i = a_i - b_i
//   mean = (sum a + sum b) / (2N), rounded as the channel mean is
//   temporal variance = (N x sum d^2 - (sum d)^2) / (2 N^2), rounded half up at the 4th decimal
//
// Bounds: |d| <= 255, so sum d^2 <= 65025 N fits in 64 bits for N < 2.8 x 10^14, and the
// numerator times 10^4 fits in 128 bits for N <= 2^48; the reader caps a picture at 2^28 pixels
// (N <= 3 x 2^28), far inside both. Count() beyond 2^48 throws std::overflow_error.
#include <cstddef>
#include <cstdint>

namespace veltrane {

class PairStatistics {
public:
    // Adds n colour bytes of shot 1 (a) and the same n bytes of shot 2 (b).
    void Add(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

    std::uint64_t Count() const { return count_; }  // N
    std::uint64_t SumA() const { return sumA_; }
    std::uint64_t SumB() const { return sumB_; }
    std::int64_t SumDifference() const { return sumD_; }
    std::uint64_t SumSquaredDifference() const { return sumD2_; }

    // Both need N > 0.
    double Mean() const;
    std::int64_t TemporalVarianceTenThousandths() const;  // the variance x 10^4, rounded half up
    double TemporalVariance() const;  // the nearest double to that value / 10^4

private:
    std::uint64_t count_ = 0, sumA_ = 0, sumB_ = 0, sumD2_ = 0;
    std::int64_t sumD_ = 0;
};

}  // namespace veltrane
