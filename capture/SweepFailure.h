#pragma once
// A sweep run that had to end because the bench stopped being what the run relies on: the
// register-write window gone, changed or not answering, or a capture that could not be put
// aside under its new name. The text says what happened and where the run stood.
#include <string>

#include "rtl/Errors.h"

namespace veltrane {

class SweepFailure : public rtl::Exception {
public:
    explicit SweepFailure(const std::string& message) : rtl::Exception(message) {}
};

}  // namespace veltrane
