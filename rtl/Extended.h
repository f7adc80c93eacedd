#pragma once
// Software x87 double-extended arithmetic (64-bit significand, round to nearest, ties to even).
// The planning and channel-mean results are defined to the bit by this format; doing it in
// integers makes them independent of the compiler, of SSE vs x87 code and of whatever
// precision control a loaded DLL leaves in the FPU.
#include <cstdint>

namespace veltrane::rtl {

class Extended {
public:
    constexpr Extended() = default;

    static Extended fromInt(std::int64_t v);   // exact
    static Extended fromFloat(float v);        // exact; finite values only
    static Extended fromDouble(double v);      // exact; finite values only

    // Each operation forms the exact result and rounds it once to a 64-bit significand.
    // The operands must be finite; add() takes operands of the same sign (all our sums do).
    friend Extended operator/(const Extended& a, const Extended& b);
    friend Extended operator+(const Extended& a, const Extended& b);
    friend Extended operator*(const Extended& a, const Extended& b);

    float toFloat() const;    // rounded to nearest single, ties to even
    double toDouble() const;  // rounded to nearest double, ties to even
    std::int64_t truncate() const;  // toward zero; the value must fit

    bool isZero() const { return mant_ == 0; }
    bool isNegative() const { return neg_ && mant_ != 0; }
    friend bool operator==(const Extended& a, const Extended& b);
    friend bool operator<(const Extended& a, const Extended& b);
    friend bool operator<=(const Extended& a, const Extended& b) { return !(b < a); }

private:
    // value = (neg ? -1 : 1) * mant * 2^exp, mant normalised (top bit set) or zero.
    bool neg_ = false;
    std::int32_t exp_ = 0;
    std::uint64_t mant_ = 0;

    static Extended round128(bool neg, unsigned __int128 mag, std::int32_t exp, bool sticky);
    // Rounds to `bits` significant bits; returns the kept significand and its exponent.
    void roundTo(int bits, std::uint64_t& keep, std::int32_t& exp) const;
};

}  // namespace veltrane::rtl
