#pragma once
// The single-precision stepping rule, kept in a header so forEach can inline its callback.
#include "rtl/Errors.h"
#include "rtl/Extended.h"

namespace veltrane {

// Running value r accumulates in single precision; each step adds the extended quotient Q,
// rounds the sum to 64 bits and then to single; each value is r + 0.5 truncated.
// Emit returns false to stop. Stops before any value above Max E.L (A rounded above it).
template <class Emit>
void ExposureSteps::runSingle(Emit&& emit) const {
    using rtl::Extended;
    const float A = Extended::fromInt(maxEl_).toFloat();
    const float N = Extended::fromInt(count_).toFloat();
    const Extended Q = Extended::fromFloat(A) / Extended::fromFloat(N);
    const Extended half = Extended::fromDouble(0.5);
    float r = Q.toFloat();
    while (r <= A) {
        const std::int64_t v = (Extended::fromFloat(r) + half).truncate();
        if (v > maxEl_) return;
        if (!emit(static_cast<std::int32_t>(v))) return;
        const float next = (Q + Extended::fromFloat(r)).toFloat();
        if (next == r) {
            throw rtl::EPlanRangeError(std::to_string(count_) + " parts are too many for Max E.L " +
                                       std::to_string(maxEl_) + ": the exposure line stops advancing");
        }
        r = next;
    }
}

}  // namespace veltrane
