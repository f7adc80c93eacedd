#pragma once
// The spatial half of a sensor's figures from two stacks of frames, one dark and one lit at
// about half of saturation (EMVA 1288 Release 4.0 Linear; docs/ANALYSIS.md gives the
// definitions): the mean images, their spatial variances less the temporal part, split into
// row, column and pixel parts; DSNU and PRNU from them; the horizontal and vertical
// spectrograms; the row and column profiles; the defect pixels after a high-pass.
//
// Every sum is exact in integers and turned into a double once, so the figures are the same
// bit for bit whatever the compiler or the FPU's precision control.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/AnalysisError.h"
#include "image/FrameStack.h"

namespace veltrane {

struct SpatialOptions {
    // A dark defect stands more than this above the mean of its 5 x 5 surroundings.
    double darkDefectDn = 20;
    // A lit defect's response departs from its surroundings' by more than this share of the
    // signal (lit mean less dark mean).
    double litDefectShare = 0.15;
    // The defects listed (all are counted); a sensor with more is broken beyond a list.
    std::size_t maxListed = 1000000;
    // The spectrograms' segment: the largest power of two up to this and the picture's side.
    std::size_t maxSegment = 512;
};

// A figure with a root in it: 0 and an upper limit where the variance under the root, corrected
// for the temporal noise, came out below zero.
struct SpatialValue {
    double value = 0;
    bool upperLimit = false;
};

// The figures of one channel, or of all three together (means of all colour bytes, variances
// the mean of the three channels').
struct SpatialFigures {
    double darkMeanDn = 0, litMeanDn = 0;
    double temporalDarkDn = 0, temporalLitDn = 0;  // the frames' temporal noise, mean over the pixels
    SpatialValue dsnuDn, dsnuRowDn, dsnuColDn, dsnuPixelDn;
    SpatialValue prnuPercent, prnuRowPercent, prnuColPercent, prnuPixelPercent;
};

struct SpectrumPoint {
    double cyclesPerPixel = 0;
    double darkDn = 0, litDn = 0;
};

struct DefectPixel {
    std::int32_t x = 0, y = 0;  // column from the left, row from the top, from 0
    bool lit = false;           // false: found in the dark stack
    double meanDn = 0;          // the pixel's mean in that stack
    double deviationDn = 0;     // dark: its mean less its surroundings'; lit: the same of its response
};

// One bar of a histogram over the pixels: those whose value lies in [fromDn, toDn).
// The bins are fixed: kHistogramBinDn wide, from a multiple of it.
inline constexpr double kHistogramBinDn = 0.25;
struct HistogramBin {
    double fromDn = 0, toDn = 0;
    std::uint64_t pixels = 0;
};

struct SpatialResult {
    int framesDark = 0, framesLit = 0;
    std::int32_t width = 0, height = 0;
    SpatialFigures all;
    bool channelsDiffer = false;
    std::array<SpatialFigures, 3> channels;  // blue, green, red
    std::vector<SpectrumPoint> horizontal, vertical;  // 0 to 0.5 cycles per pixel
    // Means of all colour bytes of each row (from the top) and each column (from the left).
    std::vector<double> rowProfileDark, rowProfileLit, columnProfileDark, columnProfileLit;
    std::size_t defectsDark = 0, defectsLit = 0;
    std::vector<DefectPixel> defects;  // dark ones, then lit ones, each row by row; at most maxListed
    // The defect histograms over all pixels: in the dark, each pixel's mean less its surroundings';
    // in the light, the same of its response, both in DN (counts shown on a logarithmic axis).
    // Only the bins that hold a pixel, in order; their counts add up to width x height.
    std::vector<HistogramBin> darkHistogram, litHistogram;
};

// Fails with AnalysisError when the stacks cannot carry the figures: fewer than two frames in
// a stack, stacks of different sizes, a picture narrower or lower than 2 pixels, a lit frame with
// more than 1 % of a channel's samples at 255 (the message names the frame), a lit stack no
// brighter than the dark one.
SpatialResult AnalyseStacks(const FrameStack& dark, const FrameStack& lit, const SpatialOptions& options = {});

}  // namespace veltrane
