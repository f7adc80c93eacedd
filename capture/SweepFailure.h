#pragma once
// A sweep run that had to end because the bench stopped being what the run relies on: the
// register-write window gone, changed or not answering, a click that would have landed on
// another window, a text that did not land, or a capture that could not be put aside under its
// new name. It carries what happened and where the run stood; the desktop words it.
#include <string>

#include "capture/RunReports.h"
#include "rtl/Errors.h"

namespace veltrane {

class SweepFailure : public rtl::Exception {
public:
    explicit SweepFailure(RunFault fault)
        : rtl::Exception("sweep fault " + std::to_string(static_cast<int>(fault.kind)) + " at step " +
                         std::to_string(fault.at.step) + "/" + std::to_string(fault.at.steps)),
          fault_(std::move(fault)) {}
    const RunFault& Fault() const { return fault_; }

private:
    RunFault fault_;
};

}  // namespace veltrane
