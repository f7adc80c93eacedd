#pragma once
// The exposure-line values for a largest value (Max E.L) and a number of equal parts, and the
// texts in which a value goes to the sensor's registers.
#include <cstdint>
#include <string>
#include <vector>

namespace veltrane {

class ExposureSteps {
public:
    // Checks the request and counts its values; nothing is produced on failure.
    // Throws EDivByZero (count 0), EIntOverflow (-2147483648 in -1 parts), or EPlanRangeError
    // for requests whose stepping would never end or would leave the 32-bit range.
    ExposureSteps(std::int32_t maxEl, std::int32_t count);

    std::size_t size() const { return size_; }

    // Calls f(value) for each value in order.
    template <class F>
    void forEach(F&& f) const {
        if (integerRule_) {
            for (std::size_t i = 1; i <= size_; ++i) f(static_cast<std::int32_t>(step_ * static_cast<std::int64_t>(i)));
        } else {
            for (std::int32_t v : singleValues_) f(v);
        }
    }

    std::vector<std::int32_t> values() const;

private:
    // The single-precision rule, run once: its values are kept, since it has to run to its end
    // anyway before anything is produced (to find a running value that stops advancing).
    static std::vector<std::int32_t> RunSingleRule(std::int32_t maxEl, std::int32_t count);

    bool integerRule_ = false;
    std::int32_t step_ = 0;
    std::size_t size_ = 0;
    std::vector<std::int32_t> singleValues_;
};

// v as an unsigned 32-bit number in upper-case hexadecimal, at least four digits.
std::string StepHexText(std::int32_t v);
// StepHexText without its first two characters ("03E8" -> "E8").
std::string LowByteText(std::int32_t v);
// StepHexText without its third and fourth characters ("03E8" -> "03").
std::string HighByteText(std::int32_t v);

}  // namespace veltrane
