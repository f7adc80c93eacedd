#include "planning/ExposureSteps.h"

#include <cstdio>
#include <limits>

namespace veltrane {

ExposureSteps::ExposureSteps(std::int32_t maxEl, std::int32_t count) : maxEl_(maxEl), count_(count) {
    if (count == 0) throw rtl::EDivByZero();
    if (maxEl == std::numeric_limits<std::int32_t>::min() && count == -1) throw rtl::EIntOverflow();

    // Requests whose stepping would run away (a step of 0, or values that fall instead of rise).
    if (maxEl == 0)
        throw rtl::EPlanRangeError("Max E.L must be greater than 0");
    if (maxEl < 0 && count == 1)
        throw rtl::EPlanRangeError("Max E.L must be greater than 0");
    if (maxEl > 0 && count < 0)
        throw rtl::EPlanRangeError("The number of equal parts must be greater than 0");

    integerRule_ = maxEl % count == 0;
    if (integerRule_) {
        step_ = maxEl / count;
        if (step_ > maxEl) {
            size_ = 0;  // negative Max E.L: the first value is already above it
        } else {
            // The rule's last test adds one more step past Max E.L; it must stay in 32 bits.
            if (static_cast<std::int64_t>(maxEl) + step_ > std::numeric_limits<std::int32_t>::max())
                throw rtl::EPlanRangeError("Max E.L " + std::to_string(maxEl) + " in " + std::to_string(count) +
                                           " parts leaves the 32-bit exposure-line range");
            size_ = static_cast<std::size_t>(maxEl / step_);
        }
    } else {
        size_ = countSingle();
    }
}

std::size_t ExposureSteps::countSingle() const {
    std::size_t n = 0;
    runSingle([&](std::int32_t) { ++n; return true; });
    return n;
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
