#pragma once
// The figures of a sweep analysis as name/value lines, in the order `veltrane-cli analyze`
// prints them and the Results window shows them: six significant digits, '.' as separator,
// "-" with a reason for a figure that cannot be formed, "<" before a figure that is only an
// upper limit. The first fourteen names keep their places; the standard errors
// (<figure>_stderr_<unit>), the channels and the non-uniformity follow them.
#include <string>
#include <vector>

#include "analysis/SweepAnalysis.h"

namespace veltrane {

struct FigureLine {
    std::string name;
    std::string value;   // "-" when there is none
    std::string reason;  // why there is none
};

std::vector<FigureLine> AnalysisFigures(const SweepAnalysis& analysis);

}  // namespace veltrane
