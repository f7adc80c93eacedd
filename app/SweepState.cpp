#include "app/SweepState.h"

namespace veltrane {

SweepState& Sweep() {
    static SweepState state;
    return state;
}

}  // namespace veltrane
