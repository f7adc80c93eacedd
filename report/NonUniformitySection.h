#pragma once
// The report's "Non-uniformity" section: what the frame stacks of a sweep gave (ReportSweep::
// spatial), for each sweep that has them: the figures with their row, column and pixel parts
// (per channel where the channels differ), the row and column profiles of both mean images, the
// horizontal and vertical spectrograms, the defect histograms and the first defect pixels.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "report/NonUniformityWords.h"
#include "report/ReportCharts.h"
#include "report/ReportWords.h"

namespace veltrane {

// A defect list shows at most this many pixels; the defects file beside the results file has all.
inline constexpr std::size_t kMaxReportDefects = 20;

// The section as HTML, or nothing when no sweep has stacks.
std::string NonUniformitySection(const std::vector<ReportSweep>& sweeps, const ReportLanguage& words = EnglishReport());

// One figure of the stacks as a person reads it, for the section's table and the Results window:
// its key (as `veltrane-cli spatial` prints it), its English label, its text over all channels
// ("1.234 DN", "< 0 DN" for an upper limit, a count) and, for a figure of each channel where the
// channels differ, each channel's text (blue, green, red).
struct SpatialFigureText {
    std::string key, label, all;
    std::optional<std::array<std::string, 3>> channels;
};
std::vector<SpatialFigureText> SpatialFigureTexts(const SpatialResult& result);
// The same with the labels in the words given.
std::vector<SpatialFigureText> SpatialFigureTexts(const SpatialResult& result, const NonUniformityWords& words);
// The section's English words.
const NonUniformityWords& EnglishNonUniformityWords();
// "Blue", "Green", "Red".
const char* SpatialChannelName(std::size_t channel);
// Whether a figure is only an upper limit, and the note that says what that means.
bool SpatialUpperLimits(const SpatialResult& result);
const char* SpatialUpperLimitNote();

// The defects file beside a results file: "sweep-<stamp>-defects.csv" for "sweep-<stamp>.csv".
std::string DefectsFileFor(const std::string& resultsFile);

}  // namespace veltrane
