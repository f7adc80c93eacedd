#include "standins/capture-cam/PortableMath.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace veltrane::standins {

double PortableLog(double x) {
    // Split into m in [0.5, 1) and a power of two straight from the bits (exact, and cheaper
    // than frexp's library call); subnormals are scaled up first.
    int exponent = 0;
    if (x < 0x1.0p-1022) {
        x *= 0x1.0p54;
        exponent = -54;
    }
    const auto bits = std::bit_cast<std::uint64_t>(x);
    exponent += static_cast<int>((bits >> 52) & 0x7FF) - 1022;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FE0000000000000ull);
    if (m < 0.70710678118654752) {
        m *= 2;
        --exponent;
    }
    // log(m) = 2 atanh(s) with |s| <= 0.172: the odd series converges fast.
    const double s = (m - 1) / (m + 1);
    const double s2 = s * s;
    // 1 + s2/3 + s2^2/5 + ... + s2^10/21 by Horner.
    constexpr double c[] = {1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 9, 1.0 / 11, 1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21};
    double sum = c[9];
    for (int k = 8; k >= 0; --k) sum = c[k] + s2 * sum;
    sum = 1 + s2 * sum;
    constexpr double kLn2Hi = 6.93147180369123816490e-01;  // few bits, so exponent * hi is exact
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    return exponent * kLn2Hi + (exponent * kLn2Lo + 2 * s * sum);
}

double PortableExp(double x) {
    // exp(x) = exp(x / 2^10)^(2^10): a short Taylor sum near 0, then ten squarings.
    const double y = x / 1024;
    double term = 1, sum = 1;
    for (int k = 1; k <= 14; ++k) {
        term *= y / k;
        sum += term;
    }
    for (int i = 0; i < 10; ++i) sum *= sum;
    return sum;
}

}  // namespace veltrane::standins
