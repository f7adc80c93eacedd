// libFuzzer harness for the exposure-step sequence: any Max E.L and part count either fail with
// the planning's own failures (division by zero exactly for 0 parts, integer overflow exactly for
// -2147483648 in -1 parts) or give values that never exceed Max E.L and never fall, the same
// ones on every run; whole multiples give exactly the multiples of the step up to Max E.L.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "planning/ExposureSteps.h"
#include "rtl/Errors.h"

namespace {

// Values looked at per request: enough for every check, few enough for a huge count.
constexpr std::size_t kLooked = std::size_t{1} << 16;

struct Enough {};

std::vector<std::int32_t> FirstValues(const veltrane::ExposureSteps& steps) {
    std::vector<std::int32_t> v;
    try {
        steps.forEach([&](std::int32_t x) {
            v.push_back(x);
            if (v.size() == kLooked) throw Enough{};
        });
    } catch (const Enough&) {
    }
    return v;
}

void CheckTexts(std::int32_t v) {
    const std::string hex = veltrane::StepHexText(v);
    if (hex.size() < 4 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) std::abort();
    if (std::stoull(hex, nullptr, 16) != static_cast<std::uint32_t>(v)) std::abort();
    if (veltrane::LowByteText(v) != hex.substr(2)) std::abort();
    if (veltrane::HighByteText(v) != hex.substr(0, 2) + hex.substr(4)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size != 8) return 0;
    std::int32_t maxEl, count;
    std::memcpy(&maxEl, data, 4);
    std::memcpy(&count, data + 4, 4);
    // The single-precision rule runs once per value, up to 2^24 times before it stalls, which
    // takes seconds under the sanitizers: its counts are folded below 2^12 so that the search
    // keeps its pace (the stall itself is a unit test). The integer rule costs nothing however
    // large the count, so its counts stay as they are. The checks hold for any count.
    if (count != 0 && maxEl % (count == -1 ? 1 : count) != 0 && (count > (1 << 12) || count < -(1 << 12)))
        count %= (1 << 12);

    try {
        const veltrane::ExposureSteps steps(maxEl, count);
        if (count == 0) std::abort();
        if (maxEl == std::numeric_limits<std::int32_t>::min() && count == -1) std::abort();
        const std::vector<std::int32_t> v = FirstValues(steps);
        if (v.size() != std::min(steps.size(), kLooked)) std::abort();
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] > maxEl) std::abort();
            if (i > 0 && v[i] < v[i - 1]) std::abort();
        }
        if (maxEl < 0 && steps.size() != 0) std::abort();
        if (maxEl > 0 && count > 0 && maxEl % count == 0) {
            const std::int32_t step = maxEl / count;
            if (steps.size() != static_cast<std::size_t>(count)) std::abort();
            for (std::size_t i = 0; i < v.size(); ++i)
                if (v[i] != step * static_cast<std::int32_t>(i + 1)) std::abort();
        }
        if (steps.size() <= kLooked && FirstValues(veltrane::ExposureSteps(maxEl, count)) != v) std::abort();
        if (!v.empty()) {
            CheckTexts(v.front());
            CheckTexts(v.back());
        }
    } catch (const veltrane::rtl::EDivByZero&) {
        if (count != 0) std::abort();
    } catch (const veltrane::rtl::EIntOverflow&) {
        if (!(maxEl == std::numeric_limits<std::int32_t>::min() && count == -1)) std::abort();
    } catch (const veltrane::rtl::EPlanRangeError&) {
        if (maxEl > 0 && count > 0 && maxEl % count == 0 && maxEl / count <= std::numeric_limits<std::int32_t>::max() - maxEl)
            std::abort();  // whole multiples that stay in range always plan
    }
    CheckTexts(maxEl);
    return 0;
}
