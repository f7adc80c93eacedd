#pragma once
// A results file that does not read: the message names the line (the header is line 1).
#include <cstddef>
#include <string>

#include "rtl/Errors.h"

namespace veltrane {

class ResultsFormatError : public rtl::Exception {
public:
    ResultsFormatError(std::size_t line, const std::string& reason)
        : Exception("line " + std::to_string(line) + ": " + reason), line_(line), reason_(reason) {}
    std::size_t line() const { return line_; }
    const std::string& reason() const { return reason_; }

private:
    std::size_t line_;
    std::string reason_;
};

}  // namespace veltrane
