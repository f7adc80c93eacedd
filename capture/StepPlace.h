#pragma once
// Where a run stands.
#include <cstdint>

namespace veltrane {

struct StepPlace {
    std::int64_t step = 1;  // counts from 1
    std::int64_t steps = 0;
};

}  // namespace veltrane
