#pragma once
// Seeded normal noise for the simulated sweeps of the tests.
#include <cmath>
#include <cstdint>

namespace testing_noise {

// A small generator of our own, so the pictures are the same with every standard library.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Normal() {
        if (spare_) {
            spare_ = false;
            return second_;
        }
        const double u = 1.0 - Uniform(), v = Uniform();
        const double r = std::sqrt(-2 * std::log(u));
        second_ = r * std::sin(6.283185307179586 * v);
        spare_ = true;
        return r * std::cos(6.283185307179586 * v);
    }

private:
    std::uint64_t Next() {  // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
    bool spare_ = false;
    double second_ = 0;
};

}  // namespace testing_noise
