#pragma once
// Compares the figures a sweep analysis recovered with the true figures of the capture
// stand-in's physical sensor model (its info file: key=value lines): system gain K within 5 %,
// dark noise within 15 %, and saturation at the right step, that is at one of the two steps
// whose exposure lines bracket the true saturation line (the steps are that coarse); then, for a
// file with dark rows and an info file that gives it, the dark current in e-/line within 30 %.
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
};

// key=value lines; later keys replace earlier ones; lines without '=' are skipped.
std::map<std::string, std::string> ParseInfo(std::string_view text);

// Throws AnalysisError when the info lacks a true figure or holds one that is no number.
std::vector<FigureCheck> CheckTrueFigures(const SweepAnalysis& analysis, const std::map<std::string, std::string>& info);

}  // namespace veltrane
