#pragma once
// What the analysis cannot form: a sweep whose linearity cannot be formed from its results (too
// few usable steps), a true figure that is missing.
#include <string>

#include "rtl/Errors.h"

namespace veltrane {

class AnalysisError : public rtl::Exception {
public:
    using Exception::Exception;
};

}  // namespace veltrane
