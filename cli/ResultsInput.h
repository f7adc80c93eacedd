#pragma once
// A sweep's results file read in pieces and analysed as it streams past: only one entry per
// step is held, never the whole file, so a large file takes little memory and time.
#include <string>
#include <vector>

#include "analysis/AnalysisWarning.h"
#include "analysis/SweepAnalysis.h"

namespace veltrane::cli {

// A results file of a very long sweep is a few megabytes; anything far larger is no results file.
inline constexpr unsigned long long kMaxResultsBytes = 64ull << 20;

struct ReadSweep {
    SweepAnalysis analysis;
    std::vector<AnalysisWarning> warnings;  // the file's, then the analysis's
};

// Throws what the reading and the analysis throw, and a std::runtime_error for a file that cannot
// be opened or read or is larger than kMaxResultsBytes (refused before reading it).
ReadSweep AnalyzeResultsFile(const std::string& path);

}  // namespace veltrane::cli
