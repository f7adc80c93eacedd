#include "standins/capture-cam/Xoshiro256.h"

#include <cmath>

#include "standins/capture-cam/PortableMath.h"

namespace veltrane::standins {

namespace {

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t SplitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

Xoshiro256::Xoshiro256(std::uint64_t seed) {
    for (auto& word : s_) word = SplitMix64(seed);
}

std::uint64_t Xoshiro256::Next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

namespace {

// The ziggurat's tables, built once from our own exp and log so they are the same everywhere.
// Layer widths are scaled to 2^31 so a 32-bit signed draw indexes them directly.
constexpr double kR = 3.442619855899;            // start of the tail
constexpr double kArea = 9.91256303526217e-3;    // area of each layer
constexpr double kScale = 2147483648.0;          // 2^31

struct Ziggurat {
    std::int64_t k[128];
    double w[128];
    double f[128];
    Ziggurat() {
        double dn = kR, tn = dn;
        const double q = kArea / PortableExp(-0.5 * dn * dn);
        k[0] = static_cast<std::int64_t>((dn / q) * kScale);
        k[1] = 0;
        w[0] = q / kScale;
        w[127] = dn / kScale;
        f[0] = 1;
        f[127] = PortableExp(-0.5 * dn * dn);
        for (int i = 126; i >= 1; --i) {
            dn = std::sqrt(-2 * PortableLog(kArea / dn + PortableExp(-0.5 * dn * dn)));
            k[i + 1] = static_cast<std::int64_t>((dn / tn) * kScale);
            tn = dn;
            f[i] = PortableExp(-0.5 * dn * dn);
            w[i] = dn / kScale;
        }
    }
};

const Ziggurat& Tables() {
    static const Ziggurat tables;
    return tables;
}

}  // namespace

double Xoshiro256::Normal() {
    const Ziggurat& z = Tables();
    // Layer and value from separate bits of one draw, so they are independent.
    const std::uint64_t bits = Next();
    const std::size_t iz = bits & 127;
    const auto hz = static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
    if ((hz < 0 ? -hz : hz) < z.k[iz]) return static_cast<double>(hz) * z.w[iz];
    return NormalSlow(hz, iz);
}

double Xoshiro256::NormalSlow(std::int64_t hz, std::size_t iz) {
    const Ziggurat& z = Tables();
    for (;;) {
        const double x = static_cast<double>(hz) * z.w[iz];
        if (iz == 0) {
            // The tail beyond kR, by Marsaglia's exponential method.
            double tx, ty;
            do {
                tx = -PortableLog(1 - Uniform()) / kR;
                ty = -PortableLog(1 - Uniform());
            } while (ty + ty < tx * tx);
            return hz > 0 ? kR + tx : -kR - tx;
        }
        if (z.f[iz] + Uniform() * (z.f[iz - 1] - z.f[iz]) < PortableExp(-0.5 * x * x)) return x;
        const std::uint64_t bits = Next();
        iz = bits & 127;
        hz = static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
        if ((hz < 0 ? -hz : hz) < z.k[iz]) return static_cast<double>(hz) * z.w[iz];
    }
}

}  // namespace veltrane::standins
