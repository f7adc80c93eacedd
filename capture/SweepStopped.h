#pragma once
// The operator stopped the run (Esc, or closing the program): raised at the next wait, before
// any further write or click. It carries where the run stood; the desktop words it.
#include <cstdint>
#include <string>

#include "capture/StepPlace.h"
#include "rtl/Errors.h"

namespace veltrane {

class SweepStopped : public rtl::Exception {
public:
    SweepStopped(std::int64_t step, std::int64_t steps)
        : rtl::Exception("sweep stopped at step " + std::to_string(step) + "/" + std::to_string(steps)), place_{step, steps} {}
    const StepPlace& Place() const { return place_; }

private:
    StepPlace place_;
};

}  // namespace veltrane
