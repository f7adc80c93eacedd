#pragma once
// The one list of a sweep analysis' figures: each figure's machine key, its label and unit for
// people, the key of its standard error, and how to get it (with the reason when there is
// none). `veltrane-cli analyze` prints it as name/value lines: six significant digits, '.' as
// separator, "-" with a reason for a figure that cannot be formed, "<" before a figure that is
// only an upper limit, ">" before one that is only a lower limit. The first fourteen names keep their places; the standard errors
// (<figure>_stderr_<unit>), the channels and the non-uniformity follow them. The Results window
// and the report write the same list for people (report/PeopleFigures).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/SweepAnalysis.h"

namespace veltrane {

struct FigureSource {
    const char* key;        // the machine key, as `analyze` prints it
    const char* label;      // "System gain K"
    const char* unit;       // "DN/e⁻"; empty for a count
    const char* stderrKey;  // the key of its standard error; nullptr for a count
    bool count;             // a whole number: printed as such, no uncertainty
    // Nothing when the figure does not apply to this sweep (the photon-transfer figures of a
    // sweep without pairs): the figure is then left out.
    std::function<std::optional<Figure>(const SweepAnalysis&)> get;
};

// The figures in the order `analyze` prints their values.
const std::vector<FigureSource>& FigureList();

struct FigureLine {
    std::string name;
    std::string value;   // "-" when there is none
    std::string reason;  // why there is none
};

std::vector<FigureLine> AnalysisFigures(const SweepAnalysis& analysis);

}  // namespace veltrane
