#pragma once
// Where a run stands, and the one way it is said: "step 3 of 8".
#include <cstdint>
#include <string>

namespace veltrane {

struct StepPlace {
    std::int64_t step = 1;  // counts from 1
    std::int64_t steps = 0;
};

// "step 3 of 8"; capitalised: "Step 3 of 8".
inline std::string StepPlaceText(const StepPlace& at, bool capitalised = false) {
    return std::string(capitalised ? "Step " : "step ") + std::to_string(at.step) + " of " + std::to_string(at.steps);
}

}  // namespace veltrane
