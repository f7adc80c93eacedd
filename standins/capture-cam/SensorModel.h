#pragma once
// A toy sensor: the mean level rises linearly with the exposure line from the black level and
// clips at 255; a zero-mean ramp makes the frame visibly a picture, and deterministic noise
// (seeded by the capture count) makes each frame its own.
#include <cstdint>
#include <vector>

namespace veltrane::standins {

struct SensorSettings {
    std::int32_t width = 64;
    std::int32_t height = 48;
    double black = 16.0;    // level at exposure line 0
    double gain = 0.07;     // level per exposure line
    double noise = 2.0;     // standard deviation of the noise, in levels
    double ramp = 8.0;      // half the left-to-right swing of the ramp, in levels
};

// The level the frame's mean follows before clipping.
inline double ModelLevel(const SensorSettings& s, std::int32_t exposureLine) {
    return s.black + s.gain * exposureLine;
}

// Grey frame, rows from the top, pixels left to right, three bytes each (blue, green, red).
std::vector<std::uint8_t> RenderFrame(const SensorSettings& s, std::int32_t exposureLine, std::uint32_t captureCount);

}  // namespace veltrane::standins
