#pragma once
// A value that no results file or worksheet can hold: a number that has no text (not finite), a
// row with a step below 1 or a shot other than 1 or 2, more rows than a worksheet holds.
#include "rtl/Errors.h"

namespace veltrane {

class ResultsValueError : public rtl::Exception {
public:
    using Exception::Exception;
};

}  // namespace veltrane
