#pragma once
// Compares the figures a sweep analysis recovered with the true figures of the capture
// stand-in's physical sensor model (its info file: key=value lines): system gain K within 5 %,
// dark noise within 15 %, and saturation at the right step, that is at one of the two steps
// whose exposure lines bracket the true saturation line (the steps are that coarse); then, for a
// file with dark rows and an info file that gives it, the dark current in e-/line within 30 %.
// Where the info file gives the saturation capacity a photon transfer finds, that capacity is
// judged (within 3 of its standard errors) and the saturation's step is only shown: a sweep's
// variance maximum lies below the line where the mean meets 255, some steps below it on a dense
// sweep, so the step says nothing the capacity does not say better.
// Where the info file gives true_black_dn, the dark level last: within 0.5 DN, or 3 of its
// standard errors where those are wider.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/SweepAnalysis.h"

namespace veltrane {

struct FigureCheck {
    std::string name;
    std::string recovered, truth;  // as texts, "-" for none
    std::string tolerance;
    bool agrees = false;
    bool judged = true;  // false: shown beside the others, neither agreeing nor disagreeing
};

// "ok", "DISAGREES", or "not judged" for a line only shown.
const char* Verdict(const FigureCheck& check);

// key=value lines; later keys replace earlier ones; lines without '=' are skipped.
std::map<std::string, std::string> ParseInfo(std::string_view text);

// Throws AnalysisError when the info lacks a true figure or holds one that is no number.
std::vector<FigureCheck> CheckTrueFigures(const SweepAnalysis& analysis, const std::map<std::string, std::string>& info);

}  // namespace veltrane
