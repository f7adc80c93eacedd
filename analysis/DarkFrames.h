#pragma once
// The dark pairs of a run (burst pairs taken with the lens capped, phase "dark"): the lines
// through their means and variances over exposure line, the sweep's steps with them taken off,
// and the figures they give (dark level, dark noise, DSNU, dark current).
// Definitions in docs/ANALYSIS.md.
#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/SweepAnalysis.h"

namespace veltrane {

// Dark pairs are wanted at this many exposure lines or more: a line through fewer has no error.
inline constexpr std::size_t kDarkExposureLines = 3;
// At two the lines still take the dark signal off the sweep (without them the saturation
// capacity would count the dark current's electrons), with the warning `few_dark_lines`.
inline constexpr std::size_t kFewestDarkLines = 2;

// A run's steps by part, and the dark pairs' lines where there are dark pairs at
// kFewestDarkLines or more (otherwise `why` says why not, and `warnings` where the dark pairs
// contradict the sweep they were taken for).
struct DarkFrames {
    std::vector<SweepStep> sweep, range, dark;
    std::optional<DarkFits> fits;
    AnalysisPhrase why = AnalysisPhrase::None;
    std::vector<AnalysisWarning> warnings;  // dark_level_falls, few_dark_lines
};
DarkFrames TakeDarkFrames(std::vector<SweepStep> steps);

// EMVA's dark correction: the sweep's steps with the dark level and the dark variances at each
// step's exposure line taken off.
std::vector<SweepStep> DarkCorrected(std::vector<SweepStep> sweep, const DarkFits& fits);

// The dark temporal variance at exposure line 0 from the dark pairs, with its standard error:
// pooled, or of one channel (0 blue, 1 green, 2 red). Nothing without dark fits.
std::optional<Figure> FramesDarkVariance(const SweepAnalysis& a, std::optional<std::size_t> channel = std::nullopt);

// The figures from the dark pairs, after the sweep's fits (the sweep's line for light at
// exposure line 0, the gain for electrons). With dark fits they are the run's dark level, dark
// noise and (with the pairs' spatial variances) DSNU.
struct DarkFigures {
    Figure darkMeanDn, darkNoiseDn;
    std::optional<Figure> dsnuDn, dsnuE;
    Figure darkCurrentDnPerLine, darkCurrentEPerLine;
    std::vector<AnalysisWarning> warnings;  // light_at_zero, dark_clipping
};
DarkFigures DarkFrameFigures(const SweepAnalysis& a);

}  // namespace veltrane
