#include "standins/capture-cam/SensorModel.h"

#include <algorithm>
#include <cmath>

namespace veltrane::standins {

namespace {

// splitmix64: small, fast and the same on every platform, so a frame can be reproduced.
class NoiseSource {
public:
    explicit NoiseSource(std::uint64_t seed) : state_(seed) {}
    double Uniform() {  // in [-0.5, 0.5)
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) / 9007199254740992.0 - 0.5;
    }
    // Sum of four uniforms: near-normal, zero mean, variance 1/3, scaled to unit variance.
    double Normal() { return (Uniform() + Uniform() + Uniform() + Uniform()) * 1.7320508075688772; }

private:
    std::uint64_t state_;
};

}  // namespace

std::vector<std::uint8_t> RenderFrame(const SensorSettings& s, std::int32_t exposureLine, std::uint32_t captureCount) {
    const auto w = static_cast<std::size_t>(std::max(s.width, 1));
    const auto h = static_cast<std::size_t>(std::max(s.height, 1));
    std::vector<std::uint8_t> frame(w * h * 3);
    NoiseSource noise(captureCount);
    const double level = ModelLevel(s, exposureLine);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            // Symmetric about the middle column, so the ramp adds nothing to the mean.
            const double ramp = w > 1 ? s.ramp * (2.0 * static_cast<double>(x) - static_cast<double>(w - 1)) /
                                            static_cast<double>(w - 1)
                                      : 0.0;
            const double v = std::clamp(std::round(level + ramp + s.noise * noise.Normal()), 0.0, 255.0);
            const auto byte = static_cast<std::uint8_t>(v);
            std::uint8_t* px = &frame[(y * w + x) * 3];
            px[0] = px[1] = px[2] = byte;
        }
    }
    return frame;
}

}  // namespace veltrane::standins
