#pragma once
// The operator stopped the run (Esc, or closing the program): raised at the next wait, before
// any further write or click. The text says where the run stood, e.g. "Sweep stopped at step 3
// of 8".
#include <cstdint>
#include <string>

#include "capture/StepPlace.h"
#include "rtl/Errors.h"

namespace veltrane {

class SweepStopped : public rtl::Exception {
public:
    SweepStopped(std::int64_t step, std::int64_t steps)
        : rtl::Exception("Sweep stopped at " + StepPlaceText({step, steps})), place_{step, steps} {}
    const StepPlace& Place() const { return place_; }

private:
    StepPlace place_;
};

}  // namespace veltrane
