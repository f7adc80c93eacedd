#include "analysis/PairStatistics.h"

#include <stdexcept>

#include "capture/ChannelMean.h"

namespace veltrane {

namespace {
constexpr std::uint64_t kMaxCount = std::uint64_t{1} << 48;

std::uint64_t Checked(std::uint64_t count) {
    if (count == 0) throw std::logic_error("pair statistics of pictures without pixels");
    if (count > kMaxCount) throw std::overflow_error("pair statistics beyond 2^48 colour bytes");
    return count;
}
}  // namespace

void PairStatistics::Add(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::uint64_t sa = 0, sb = 0, d2 = 0;
    std::int64_t d1 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t d = static_cast<std::int32_t>(a[i]) - static_cast<std::int32_t>(b[i]);
        sa += a[i];
        sb += b[i];
        d1 += d;
        d2 += static_cast<std::uint32_t>(d * d);
    }
    count_ += n;
    sumA_ += sa;
    sumB_ += sb;
    sumD_ += d1;
    sumD2_ += d2;
}

double PairStatistics::Mean() const {
    const std::uint64_t n = Checked(count_);
    return ChannelMeanOf(sumA_ + sumB_, 2 * n);
}

std::int64_t PairStatistics::TemporalVarianceTenThousandths() const {
    using U128 = unsigned __int128;
    const U128 n = Checked(count_);
    const std::uint64_t absD = sumD_ < 0 ? 0 - static_cast<std::uint64_t>(sumD_) : static_cast<std::uint64_t>(sumD_);
    // N sum d^2 >= (sum d)^2 (Cauchy-Schwarz), so the numerator is never negative.
    const U128 numerator = n * sumD2_ - U128{absD} * absD;
    const U128 denominator = 2 * n * n;
    // Half up: floor((10^4 num + den / 2) / den); den is even, so den / 2 = N^2 exactly.
    return static_cast<std::int64_t>((numerator * 10000 + n * n) / denominator);
}

double PairStatistics::TemporalVariance() const {
    return static_cast<double>(TemporalVarianceTenThousandths()) / 10000.0;
}

}  // namespace veltrane
