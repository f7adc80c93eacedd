#pragma once
// Dark level, response, linearity, saturation and photon transfer of a sweep, from the rows of
// its results file. The definitions are in docs/ANALYSIS.md.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/AnalysisWarning.h"
#include "analysis/ResultsFile.h"

namespace veltrane {

// One exposure step with at least one captured shot.
struct SweepStep {
    std::int64_t step = 0;
    std::int32_t exposureLine = 0;
    double mean = 0;                         // average of its captured shots' means
    std::optional<double> temporalVariance;  // from its burst pair
    bool inFitRange = false;                 // used by the linearity fit (pass 2)
    bool inPtcRange = false;                 // used by the photon-transfer fit
};

// y = intercept + slope x, by ordinary least squares.
struct LineFit {
    double intercept = 0;
    double slope = 0;
    std::size_t points = 0;
};

// A figure, or the reason it cannot be formed. `uncertainty` is one standard error in the
// figure's own unit, where the data give one.
struct Figure {
    std::optional<double> value;
    std::optional<double> uncertainty;
    std::string reason;
    bool upperLimit = false;  // `value` is only an upper limit of the figure
};


struct SweepAnalysis {
    std::vector<SweepStep> steps;  // by step number
    bool hasPairs = false;
    std::size_t saturation = 0;    // index into steps
    LineFit darkFit;               // pass 1: below saturation
    LineFit linearFit;             // pass 2: the linear range; intercept = dark mean, slope = response
    double fitRangeLow = 0, fitRangeHigh = 0;  // the means that bound the linear range
    Figure linearityErrorPercent;

    // With pairs only.
    std::optional<LineFit> ptcFit;  // variance = intercept + gain x mean
    std::size_t ptcPoints = 0;
    double ptcMeanLimit = 0;        // the largest mean the photon-transfer fit takes
    std::string ptcReason;          // why there is no ptcFit
    Figure systemGain, darkNoiseDn, darkNoiseE, saturationCapacityE, dynamicRangeDb, snrMaxDb;

    std::vector<AnalysisWarning> warnings;

    const SweepStep& Saturation() const { return steps[saturation]; }
};

// The captured steps of the rows, by step number, without any fit: what a chart can show
// before the analysis can be formed. Throws ResultsFormatError as AnalyzeSweep does.
std::vector<SweepStep> SweepStepsOf(const std::vector<ResultRow>& rows);

// Throws ResultsFormatError (naming the line) for rows that contradict one another (one step
// with two exposure lines or two temporal variances), and AnalysisError when the linearity fit
// cannot be formed: "no captured steps", "not enough points below saturation", "not enough
// points in the linear range", or exposure lines that are all equal.
SweepAnalysis AnalyzeSweep(const std::vector<ResultRow>& rows);

}  // namespace veltrane
