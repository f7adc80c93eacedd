#pragma once
// Dark level, response, linearity, saturation, photon transfer, the colour channels and the
// non-uniformity of a sweep, from the rows of its results file, with the standard error of each
// figure and a warning wherever the data cannot carry a figure as it stands. The definitions
// are in docs/ANALYSIS.md.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "results/AnalysisWarning.h"
#include "results/ResultsFile.h"
#include "rtl/CompactOptional.h"
#include "rtl/LineFit.h"

namespace veltrane {

// One exposure step with at least one captured shot. A file of short rows holds millions of
// them, so the step is kept small: absent figures cost no more room than present ones, and the
// channel triples, which only pairs carry, are held apart.
struct SweepStep {
    std::int64_t step = 0;
    std::int32_t exposureLine = 0;
    RowPhase phase = RowPhase::Sweep;  // of its rows
    bool inFitRange = false;           // used by the linearity fit (pass 2)
    bool inPtcRange = false;           // used by the photon-transfer fit
    bool varianceOutlier = false;      // out of line with its neighbours: left out
    double mean = 0;                   // average of its captured shots' means
    std::uint64_t samples = 0;  // colour bytes a shot's mean is taken over (3 x width x height); 0: unknown
    rtl::OptionalDouble temporalVariance;  // from its burst pair

    // Blue, green, red: averages of its captured shots' channel means, when each has them.
    rtl::OptionalTriple channelMeans;
    // From its burst pair, when the file has them.
    rtl::OptionalTriple channelVariances;
    rtl::OptionalDouble spatialVariance;  // of the pair's average picture
    rtl::OptionalDouble differenceNeighbourCorrelation;
    rtl::OptionalDouble zeroPercent;       // the largest of its shots'
    rtl::OptionalDouble saturatedPercent;  // the largest of its shots'
    rtl::OptionalDouble firstShotMean, secondShotMean;  // shot 2's, and any other shot's
};

using rtl::LineFit;

// A figure, or the reason it cannot be formed. `uncertainty` is one standard error in the
// figure's own unit, where the data give one. `reason` is in English; `why` is the same as data.
struct Figure {
    std::optional<double> value;
    std::optional<double> uncertainty;
    std::string reason;
    bool upperLimit = false;  // `value` is only an upper limit of the figure
    bool lowerLimit = false;  // `value` is only a lower limit of the figure; `reason` says why
    AnalysisPhrase why = AnalysisPhrase::None;  // None where `reason` is empty or no phrase
};

// The variance maximum (the mean's, without pairs) located between the captured steps: where it
// lies and the mean there, each with a standard error that includes how well the steps locate
// it.
struct LocatedSaturation {
    Figure exposureLine, meanDn;
};

// The photon transfer of one colour channel, from its own means and temporal variances.
struct ChannelFigures {
    std::optional<LineFit> ptcFit;
    std::size_t saturation = 0;  // index into steps: where this channel's variance peaks
    bool saturated = true;       // the peak lies before the last step
    LocatedSaturation located;
    Figure systemGain, darkNoiseDn, darkNoiseE, saturationCapacityE;
};

// One colour channel's dark level and response: least squares of its step means over the steps
// of the linear range.
struct ChannelLine {
    LineFit fit;
    Figure darkMeanDn, responseDnPerLine;
};

inline constexpr const char* kChannelNames[3] = {"blue", "green", "red"};

// c0 + c1 x + c2 x^2 over exposure line x, with the standard errors of c0 and c2 (from the
// dark pairs' own noise where their residuals say less).
struct DarkCurve {
    double c0 = 0, c1 = 0, c2 = 0;
    std::optional<double> c0Error, c2Error;
    double At(double x) const { return c0 + (c1 + c2 * x) * x; }
};

// The lines through the dark pairs (burst pairs with the lens capped) over exposure line, at 3
// exposure lines or more; analysis/DarkFrames forms them.
struct DarkFits {
    std::size_t pairs = 0;
    LineFit mean;      // the dark level at each exposure line; its slope is the dark current
    LineFit variance;  // the dark temporal variance at each exposure line
    std::optional<LineFit> spatial;           // the pair's spatial variance as the file holds it
    std::optional<LineFit> correctedSpatial;  // less the temporal variance / 2: s^2_y.dark
    // With the per-channel columns on every dark pair.
    std::optional<std::array<LineFit, 3>> channelMeans, channelVariances;
    // Where the spatial variance grows faster than a line (hot pixels): the curves that then
    // stand for the spatial lines above, in the DSNU and in what is taken off the sweep.
    std::optional<DarkCurve> spatialCurve, correctedSpatialCurve;
};

struct SweepAnalysis {
    std::vector<SweepStep> steps;  // by step number
    bool hasPairs = false;
    std::size_t saturation = 0;    // index into steps: the captured step with the largest variance (mean)
    // The sweep shows saturation: a variance maximum before the last step (with pairs), or at
    // the top a mean below the line or saturated pixels (single shots). Without it no saturation
    // is claimed: the saturation figures are lower limits, and the linear fit reaches the top.
    bool saturated = true;
    LocatedSaturation located;
    std::int32_t extendToLine = 0;  // where a sweep that has not saturated should reach
    LineFit darkFit;               // pass 1: below saturation
    LineFit linearFit;             // pass 2: the linear range; intercept = dark mean, slope = response
    double fitRangeLow = 0, fitRangeHigh = 0;  // the means that bound the linear range
    Figure linearityErrorPercent;
    Figure darkMeanDn, responseDnPerLine;  // linearFit's intercept and slope with their errors

    // With pairs only.
    std::optional<LineFit> ptcFit;  // variance = intercept + gain x mean
    std::size_t ptcPoints = 0;
    double ptcMeanLimit = 0;        // the largest mean the photon-transfer fit takes
    std::string ptcReason;          // why there is no ptcFit
    bool ptcCurved = false;         // the photon transfer curves beyond its errors
    Figure systemGain, darkNoiseDn, darkNoiseE, saturationCapacityE, dynamicRangeDb, snrMaxDb;
    Figure snr1SignalE;  // the signal at SNR 1 (EMVA's floor of the dynamic range), in e-
    Figure snrAtSaturationDb;  // the SNR at saturation with the dark noise in it (snrMaxDb is EMVA's sqrt(mu_e.sat))

    // With the channel means: each channel's line over the linear range (blue, green, red), when
    // each has one (2 points or more with different exposure lines).
    std::optional<std::array<ChannelLine, 3>> channelLines;

    // With the per-channel columns of the results file.
    bool hasChannels = false;
    std::array<ChannelFigures, 3> channels;  // blue, green, red

    // With the spatial variances of the pairs: the two-image corrected spatial variance against
    // the square of the signal, s^2 = dsnu^2 + prnu^2 (mean - dark)^2.
    std::optional<LineFit> nonUniformityFit;
    std::size_t nonUniformityPoints = 0;
    Figure dsnuDn, dsnuE, prnuPercent;

    std::vector<AnalysisWarning> warnings;

    // The other parts of a run, by step number: the range search's steps (shown, never fitted)
    // and the dark steps. `steps` holds the sweep's alone.
    std::vector<SweepStep> rangeSteps, darkSteps;
    // With dark pairs at 3 exposure lines or more: the sweep's means and variances have the dark
    // ones at their exposure line taken off before every fit, and the dark level, dark noise and
    // DSNU come from the dark pairs.
    std::optional<DarkFits> darkFits;
    AnalysisPhrase darkWhy = AnalysisPhrase::None;  // why there are none
    Figure darkCurrentDnPerLine, darkCurrentEPerLine;

    const SweepStep& Saturation() const { return steps[saturation]; }
};

// Gathers rows into steps as they are read, holding one entry per step (not per row), so a
// results file can be analysed while it streams past. Each phase numbers its own steps; rejected
// rows are left out. Throws ResultsFormatError (naming the
// line) for rows that contradict one another: one step with two exposure lines, two temporal
// variances, or two rows of one shot.
class SweepStepsBuilder {
public:
    void Add(const ResultRow& row);
    // The captured steps by phase (range, dark, sweep), then step number; the builder is left empty.
    std::vector<SweepStep> Take();

    // What the steps take while the rows stream past (their records and the channel triples
    // held apart), in bytes: a file of millions of short rows must stay within a small multiple
    // of its size.
    std::size_t HeldBytes() const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    // What every step keeps, captured or not, to check the rows that come later against it: a
    // few dozen bytes, so a file of rows without a capture takes little room. A captured step's
    // mean and channel means are sums until Take() divides them by the counts kept here.
    struct Entry {
        std::int64_t step = 0;
        std::int32_t exposureLine = 0;
        std::uint8_t rank = 0;          // of its phase: range, dark, sweep
        std::uint8_t means = 0;         // rows with a mean (one per shot: at most 2)
        std::uint8_t channelMeans = 0;  // of those, rows with all three channel means
        // 1 + which shot's row came first and which gave the temporal variance; 0: none yet.
        std::uint8_t firstShot : 4 = 0, varianceShot : 4 = 0;
        // Lines as the file numbers them (a file is far below 2^32 lines); 0: none yet.
        std::uint32_t shotLine[2] = {0, 0};
        std::uint32_t captured = kNone;  // index into captured_
        std::uint64_t samples = 0;       // as SweepStep's, from the first row with a size
        std::uint32_t FirstLine() const { return firstShot == 0 ? 0 : shotLine[firstShot - 1]; }
    };
    Entry& Find(RowPhase phase, std::int64_t step);

    // In the order the steps first came; a deque grows without copying what it holds and gives
    // its memory back as Take() moves the steps out.
    std::deque<Entry> entries_;
    std::deque<SweepStep> captured_;
    bool ascending_ = true;       // so far each new step came after the last: no index needed
    std::array<std::unordered_map<std::int64_t, std::size_t>, 3> index_;  // by phase: range, dark, sweep
};

// The captured steps of the rows, by phase (range, dark, sweep) then step number, without any fit:
// what a chart can show before the analysis can be formed. Throws ResultsFormatError as AnalyzeSweep does.
std::vector<SweepStep> SweepStepsOf(const std::vector<ResultRow>& rows);

// Ordinary least squares through (x, y) points, as every fit of the analysis takes it (exact
// points give errors of 0); nothing when all x are equal or the sums are not finite.
std::optional<LineFit> FitPoints(const std::vector<std::array<double, 2>>& points);

// Throws ResultsFormatError (naming the line) for rows that contradict one another, and
// AnalysisError when the linearity fit cannot be formed: "no captured steps", "not enough points
// below saturation", "not enough points in the linear range", or exposure lines that are all
// equal. Every figure it gives is finite; one that would not be has a reason instead.
SweepAnalysis AnalyzeSweep(const std::vector<ResultRow>& rows);
SweepAnalysis AnalyzeSteps(std::vector<SweepStep> steps);

}  // namespace veltrane
