#include "analysis/PairStatistics.h"

#include <algorithm>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    std::size_t i = 0;
#if defined(__SSE2__)
    // The hot path of two 48-megapixel shots: sixteen bytes at a time. Differences go to 16-bit
    // lanes, their sums and sums of squares to 32-bit lanes, which are emptied into the 64-bit
    // sums every kBlock bytes, well before they could overflow (a lane gains at most 4 x 255
    // and 4 x 65025 per 16 bytes).
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    while (i + 16 <= n) {
        const std::size_t end = i + std::min(kBlock, (n - i) & ~std::size_t{15});
        __m128i accA = zero, accB = zero, accD = zero, accD2 = zero;
        for (; i < end; i += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            accA = _mm_add_epi64(accA, _mm_sad_epu8(va, zero));
            accB = _mm_add_epi64(accB, _mm_sad_epu8(vb, zero));
            const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
            const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
            accD = _mm_add_epi32(accD, _mm_add_epi32(_mm_madd_epi16(dlo, ones), _mm_madd_epi16(dhi, ones)));
            accD2 = _mm_add_epi32(accD2, _mm_add_epi32(_mm_madd_epi16(dlo, dlo), _mm_madd_epi16(dhi, dhi)));
        }
        alignas(16) std::uint64_t wide[2];
        alignas(16) std::int32_t lanes[4];
        alignas(16) std::uint32_t squares[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(wide), accA);
        sa += wide[0] + wide[1];
        _mm_store_si128(reinterpret_cast<__m128i*>(wide), accB);
        sb += wide[0] + wide[1];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), accD);
        d1 += std::int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
        _mm_store_si128(reinterpret_cast<__m128i*>(squares), accD2);
        d2 += std::uint64_t{squares[0]} + squares[1] + squares[2] + squares[3];
    }
#endif
    for (; i < n; ++i) {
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
