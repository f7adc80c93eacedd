#pragma once
// xoshiro256**: a fast generator whose stream depends only on its seed, never on the compiler
// or library (unlike std::normal_distribution), so a frame can be reproduced anywhere.
#include <cstddef>
#include <cstdint>

namespace veltrane::standins {

class Xoshiro256 {
public:
    // The four state words come from splitmix64 of the seed, as the generator's authors advise.
    explicit Xoshiro256(std::uint64_t seed);

    std::uint64_t Next();
    // In [0, 1), 53 random bits.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Standard normal by Marsaglia and Tsang's ziggurat (128 layers): mostly one draw, a
    // multiply and a compare.
    double Normal();

private:
    double NormalSlow(std::int64_t hz, std::size_t iz);

    std::uint64_t s_[4];
};

}  // namespace veltrane::standins
