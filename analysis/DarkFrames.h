#pragma once
// The dark pairs of a run (burst pairs taken with the lens capped, phase "dark"): the lines
// through their means and variances over exposure line, what they take off the sweep's steps
// before its fits, and the figures they give (dark level, dark noise, DSNU, dark current).
// Definitions in docs/ANALYSIS.md.
#include <cstddef>
#include <optional>

#include "analysis/SweepAnalysis.h"

namespace veltrane {

// Dark pairs are needed at this many exposure lines or more: a line through fewer has no error.
inline constexpr std::size_t kDarkExposureLines = 3;

// Moves the range and dark steps out of `a.steps` (into rangeSteps and darkSteps); with dark
// pairs at kDarkExposureLines or more, fits them (darkFits) and takes the dark level and the
// dark variances at each step's exposure line off the sweep's means and variances. Without,
// darkWhy says why.
void TakeDarkFrames(SweepAnalysis& a);

// The dark temporal variance at exposure line 0 from the dark pairs, with its standard error:
// pooled, or of one channel (0 blue, 1 green, 2 red). Nothing without dark fits.
std::optional<Figure> FramesDarkVariance(const SweepAnalysis& a, std::optional<std::size_t> channel = std::nullopt);

// After the sweep's fits: the dark level, dark noise, DSNU and dark current from the dark
// pairs, and the warning light_at_zero when the sweep's line starts clearly above them.
void DarkFrameFigures(SweepAnalysis& a);

}  // namespace veltrane
