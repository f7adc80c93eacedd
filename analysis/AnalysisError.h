#pragma once
// A sweep whose linearity cannot be formed from its results (too few usable steps).
#include <string>

#include "rtl/Errors.h"

namespace veltrane {

class AnalysisError : public rtl::Exception {
public:
    using Exception::Exception;
};

}  // namespace veltrane
