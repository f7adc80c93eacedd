#include "planning/ExposureSteps.h"

#include <cstdio>
#include <limits>

#include "rtl/Errors.h"
#include "rtl/Extended.h"

namespace veltrane {

ExposureSteps::ExposureSteps(std::int32_t maxEl, std::int32_t count) {
    if (count == 0) throw rtl::EDivByZero();
    if (maxEl == std::numeric_limits<std::int32_t>::min() && count == -1) throw rtl::EIntOverflow();

    // Requests whose stepping would run away (a step of 0, or values that fall instead of rise).
    using Range = rtl::EPlanRangeError::Kind;
    if (maxEl == 0 || (maxEl < 0 && count == 1))
        throw rtl::EPlanRangeError(Range::MaxNotPositive, maxEl, count, "Max E.L must be greater than 0");
    if (maxEl > 0 && count < 0)
        throw rtl::EPlanRangeError(Range::PartsNotPositive, maxEl, count, "The number of equal parts must be greater than 0");

    integerRule_ = maxEl % count == 0;
    if (integerRule_) {
        step_ = maxEl / count;
        if (step_ > maxEl) {
            size_ = 0;  // negative Max E.L: the first value is already above it
        } else {
            // The rule's last test adds one more step past Max E.L; it must stay in 32 bits.
            if (static_cast<std::int64_t>(maxEl) + step_ > std::numeric_limits<std::int32_t>::max())
                throw rtl::EPlanRangeError(Range::LeavesRange, maxEl, count, "Max E.L " + std::to_string(maxEl) + " in " + std::to_string(count) +
                                           " parts leaves the 32-bit exposure-line range");
            size_ = static_cast<std::size_t>(maxEl / step_);
        }
    } else {
        singleValues_ = RunSingleRule(maxEl, count);
        size_ = singleValues_.size();
    }
}

// Running value r accumulates in single precision; each step adds the extended quotient Q,
// rounds the sum to 64 bits and then to single; each value is r + 0.5 truncated.
// Stops before any value above Max E.L (A rounded above it).
std::vector<std::int32_t> ExposureSteps::RunSingleRule(std::int32_t maxEl, std::int32_t count) {
    using rtl::Extended;
    const float A = Extended::fromInt(maxEl).toFloat();
    const float N = Extended::fromInt(count).toFloat();
    const Extended Q = Extended::fromFloat(A) / Extended::fromFloat(N);
    const Extended half = Extended::fromDouble(0.5);
    std::vector<std::int32_t> values;
    float r = Q.toFloat();
    while (r <= A) {
        const std::int64_t v = (Extended::fromFloat(r) + half).truncate();
        if (v > maxEl) break;
        values.push_back(static_cast<std::int32_t>(v));
        const float next = (Q + Extended::fromFloat(r)).toFloat();
        if (next == r) {
            throw rtl::EPlanRangeError(rtl::EPlanRangeError::Kind::TooManyParts, maxEl, count, std::to_string(count) + " parts are too many for Max E.L " +
                                       std::to_string(maxEl) + ": the exposure line stops advancing");
        }
        r = next;
    }
    return values;
}

std::vector<std::int32_t> ExposureSteps::values() const {
    std::vector<std::int32_t> out;
    out.reserve(size_);
    forEach([&](std::int32_t v) { out.push_back(v); });
    return out;
}

std::string StepHexText(std::int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(static_cast<std::uint32_t>(v)));
    return buf;
}

std::string LowByteText(std::int32_t v) { return StepHexText(v).substr(2); }

std::string HighByteText(std::int32_t v) {
    const std::string hex = StepHexText(v);
    return hex.substr(0, 2) + hex.substr(4);
}

}  // namespace veltrane
