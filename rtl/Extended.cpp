#include "rtl/Extended.h"

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace veltrane::rtl {
namespace {

using u128 = unsigned __int128;

int bitLength(u128 v) {
    const auto hi = static_cast<std::uint64_t>(v >> 64);
    if (hi != 0) return 128 - std::countl_zero(hi);
    const auto lo = static_cast<std::uint64_t>(v);
    return lo == 0 ? 0 : 64 - std::countl_zero(lo);
}

// Keeps the top `bits` of `mag` (bit length `len` > bits), rounding to nearest even.
// `sticky` says that non-zero bits below `mag` were already dropped.
u128 roundBits(u128 mag, int len, int bits, bool sticky, int& shift) {
    shift = len - bits;
    u128 keep = mag >> shift;
    const u128 rest = mag & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    if (rest > half || (rest == half && (sticky || (keep & 1)))) {
        ++keep;
        if (keep == (u128{1} << bits)) {
            keep >>= 1;
            ++shift;
        }
    }
    return keep;
}

}  // namespace

Extended Extended::round128(bool neg, u128 mag, std::int32_t exp, bool sticky) {
    Extended r;
    r.neg_ = neg;
    const int len = bitLength(mag);
    if (len == 0) return r;
    if (len <= 64) {
        // Exact: no rounding; a dropped sticky tail cannot occur here.
        r.mant_ = static_cast<std::uint64_t>(mag) << (64 - len);
        r.exp_ = exp - (64 - len);
        return r;
    }
    int shift = 0;
    r.mant_ = static_cast<std::uint64_t>(roundBits(mag, len, 64, sticky, shift));
    r.exp_ = exp + shift;
    return r;
}

Extended Extended::fromInt(std::int64_t v) {
    const bool neg = v < 0;
    // Unsigned negation gives the magnitude even for the most negative value.
    const std::uint64_t mag = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return round128(neg, mag, 0, false);
}

Extended Extended::fromFloat(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const bool neg = (bits >> 31) != 0;
    const int e = static_cast<int>((bits >> 23) & 0xFF);
    std::uint64_t frac = bits & 0x7FFFFF;
    if (e == 0xFF) throw std::domain_error("non-finite single");
    if (e != 0) frac |= 0x800000;
    return round128(neg, frac, (e == 0 ? 1 : e) - 127 - 23, false);
}

Extended Extended::fromDouble(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const bool neg = (bits >> 63) != 0;
    const int e = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t frac = bits & 0xFFFFFFFFFFFFFull;
    if (e == 0x7FF) throw std::domain_error("non-finite double");
    if (e != 0) frac |= 0x10000000000000ull;
    return round128(neg, frac, (e == 0 ? 1 : e) - 1023 - 52, false);
}

Extended operator/(const Extended& a, const Extended& b) {
    if (b.mant_ == 0) throw std::domain_error("extended division by zero");
    if (a.mant_ == 0) return Extended{};
    const u128 num = u128(a.mant_) << 64;
    const u128 q = num / b.mant_;
    const bool sticky = (num % b.mant_) != 0;
    return Extended::round128(a.neg_ != b.neg_, q, a.exp_ - b.exp_ - 64, sticky);
}

Extended operator+(const Extended& a, const Extended& b) {
    if (a.mant_ == 0) return b;
    if (b.mant_ == 0) return a;
    if (a.neg_ != b.neg_) throw std::domain_error("extended addition of mixed signs");
    const Extended& big = (a.exp_ >= b.exp_) ? a : b;
    const Extended& small = (a.exp_ >= b.exp_) ? b : a;
    // Both significands get 62 bits of headroom below them; the smaller one is shifted into
    // place and whatever falls off its end only sets the sticky bit.
    const std::int64_t d = std::int64_t(big.exp_) - small.exp_;
    const u128 hi = u128(big.mant_) << 62;
    u128 lo = 0;
    bool sticky = false;
    if (d < 126) {
        const u128 s = u128(small.mant_) << 62;
        lo = s >> d;
        sticky = d > 0 && (s & ((u128{1} << d) - 1)) != 0;
    } else {
        sticky = true;
    }
    return Extended::round128(a.neg_, hi + lo, big.exp_ - 62, sticky);
}

Extended operator*(const Extended& a, const Extended& b) {
    if (a.mant_ == 0 || b.mant_ == 0) return Extended{};
    return Extended::round128(a.neg_ != b.neg_, u128(a.mant_) * b.mant_, a.exp_ + b.exp_, false);
}

void Extended::roundTo(int bits, std::uint64_t& keep, std::int32_t& exp) const {
    int shift = 0;
    keep = static_cast<std::uint64_t>(roundBits(mant_, 64, bits, false, shift));
    exp = exp_ + shift;
}

float Extended::toFloat() const {
    if (mant_ == 0) return neg_ ? -0.0f : 0.0f;
    std::uint64_t keep = 0;
    std::int32_t exp = 0;
    roundTo(24, keep, exp);
    const float mag = std::ldexp(static_cast<float>(keep), exp);  // exact for normal results
    return neg_ ? -mag : mag;
}

double Extended::toDouble() const {
    if (mant_ == 0) return neg_ ? -0.0 : 0.0;
    std::uint64_t keep = 0;
    std::int32_t exp = 0;
    roundTo(53, keep, exp);
    const double mag = std::ldexp(static_cast<double>(keep), exp);
    return neg_ ? -mag : mag;
}

std::int64_t Extended::truncate() const {
    if (mant_ == 0 || exp_ <= -64) return 0;
    if (exp_ > 0) throw std::overflow_error("extended value does not fit 64 bits");
    const std::uint64_t mag = exp_ == 0 ? mant_ : mant_ >> (-exp_);
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (neg_ ? 1 : 0);
    if (mag > limit) throw std::overflow_error("extended value does not fit 64 bits");
    return neg_ ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
}

bool operator==(const Extended& a, const Extended& b) {
    if (a.mant_ == 0 || b.mant_ == 0) return a.mant_ == b.mant_;
    return a.neg_ == b.neg_ && a.exp_ == b.exp_ && a.mant_ == b.mant_;
}

bool operator<(const Extended& a, const Extended& b) {
    const bool an = a.isNegative(), bn = b.isNegative();
    if (an != bn) return an;
    if (a.mant_ == 0 || b.mant_ == 0) {
        if (a.mant_ == 0 && b.mant_ == 0) return false;
        return a.mant_ == 0 ? !bn : bn;  // 0 < positive, negative < 0
    }
    // Same sign, both normalised: compare magnitudes by exponent, then significand.
    const bool magLess = a.exp_ != b.exp_ ? a.exp_ < b.exp_ : a.mant_ < b.mant_;
    const bool magEq = a.exp_ == b.exp_ && a.mant_ == b.mant_;
    if (magEq) return false;
    return an ? !magLess : magLess;
}

}  // namespace veltrane::rtl
