#include "analysis/SweepAnalysis.h"

#include <utility>

#include "analysis/AnalysisError.h"
#include "analysis/AnalysisParts.h"
#include "analysis/DarkFrames.h"

namespace veltrane {

namespace {

void Append(std::vector<AnalysisWarning>& into, std::vector<AnalysisWarning> more) {
    for (auto& w : more) into.push_back(std::move(w));
}

}  // namespace

// The analysis in its order: each part reads what the earlier ones gave and returns its own
// results, written here once. The parts are in AnalysisParts.h, one file each.
SweepAnalysis AnalyzeSteps(std::vector<SweepStep> steps) {
    SweepAnalysis a;

    // The run's parts apart; the sweep's steps with the dark pairs taken off where there are any.
    DarkFrames dark = TakeDarkFrames(std::move(steps));
    CheckDarkFrames(dark);
    a.rangeSteps = std::move(dark.range);
    a.darkSteps = std::move(dark.dark);
    a.darkFits = std::move(dark.fits);
    a.darkWhy = dark.why;
    Append(a.warnings, std::move(dark.warnings));
    a.steps = a.darkFits ? DarkCorrected(std::move(dark.sweep), *a.darkFits) : std::move(dark.sweep);
    if (a.steps.empty()) throw AnalysisError(AnalysisPhrase::NoCapturedSteps);

    const parts::SaturationResult saturation = parts::FindSaturation(a.steps);
    a.hasPairs = saturation.hasPairs;
    a.saturation = saturation.saturation;
    a.saturated = saturation.saturated;
    for (std::size_t i : saturation.outliers) a.steps[i].varianceOutlier = true;

    parts::LinearityResult linearity = parts::FitLinearity(a);
    a.darkFit = linearity.darkFit;
    a.linearFit = linearity.linearFit;
    a.fitRangeLow = linearity.fitRangeLow;
    a.fitRangeHigh = linearity.fitRangeHigh;
    for (std::size_t i : linearity.inFitRange) a.steps[i].inFitRange = true;
    a.linearityErrorPercent = linearity.linearityErrorPercent;
    a.responseDnPerLine = linearity.responseDnPerLine;
    a.extendToLine = linearity.extendToLine;
    if (linearity.located) a.located = *linearity.located;
    a.channelLines = parts::FitChannelLines(a);

    std::optional<parts::TransferFigures> transfer;
    std::optional<parts::NonUniformityResult> nonUniformity;
    if (a.hasPairs) {
        parts::PhotonTransferResult ptc = parts::FitPhotonTransfer(a);
        a.ptcFit = ptc.ptcFit;
        a.ptcPoints = ptc.ptcPoints;
        a.ptcMeanLimit = ptc.ptcMeanLimit;
        a.ptcReason = std::move(ptc.ptcReason);
        a.ptcCurved = ptc.ptcCurved;
        for (std::size_t i : ptc.inPtcRange) a.steps[i].inPtcRange = true;
        if (ptc.located) a.located = *ptc.located;
        transfer = ptc.figures;
        a.systemGain = transfer->systemGain;
        a.darkNoiseE = transfer->darkNoiseE;
        a.saturationCapacityE = transfer->saturationCapacityE;
        a.snr1SignalE = transfer->snr1SignalE;
        a.dynamicRangeDb = transfer->dynamicRangeDb;
        a.snrMaxDb = transfer->snrMaxDb;
        a.snrAtSaturationDb = transfer->snrAtSaturationDb;
        Append(a.warnings, std::move(ptc.warnings));

        parts::ChannelsResult channels = parts::FitChannels(a);
        a.hasChannels = channels.hasChannels;
        a.channels = std::move(channels.channels);
        Append(a.warnings, std::move(channels.warnings));

        nonUniformity = parts::FitNonUniformity(a);
        a.nonUniformityFit = nonUniformity->fit;
        a.nonUniformityPoints = nonUniformity->points;
        a.prnuPercent = nonUniformity->prnuPercent;
    }

    // The dark level, dark noise and DSNU: the dark pairs' where the run took them, else the sweep's.
    DarkFigures frames = DarkFrameFigures(a);
    a.darkMeanDn = a.darkFits || frames.atZero ? frames.darkMeanDn : linearity.darkMeanDn;
    if (a.darkFits || frames.atZero) a.darkNoiseDn = frames.darkNoiseDn;
    else if (transfer) a.darkNoiseDn = transfer->darkNoiseDn;
    if (frames.dsnuDn) {
        a.dsnuDn = *frames.dsnuDn;
        a.dsnuE = *frames.dsnuE;
    } else if (nonUniformity) {
        a.dsnuDn = nonUniformity->dsnuDn;
        a.dsnuE = nonUniformity->dsnuE;
    }
    a.darkCurrentDnPerLine = frames.darkCurrentDnPerLine;
    a.darkCurrentEPerLine = frames.darkCurrentEPerLine;
    Append(a.warnings, std::move(frames.warnings));

    Append(a.warnings, parts::DataWarnings(a));
    VoidOnDarkFrames(a);
    parts::VoidFigures(a);
    return a;
}

SweepAnalysis AnalyzeSweep(const std::vector<ResultRow>& rows) { return AnalyzeSteps(SweepStepsOf(rows)); }

}  // namespace veltrane
