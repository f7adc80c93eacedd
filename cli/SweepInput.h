#pragma once
// What `analyze` and `report` share: a results file read, checked and analysed on one path, so
// a file that one refuses the other refuses with the same message; and output files written
// through a temporary file, never over an input.
#include <cstddef>
#include <string>
#include <vector>

#include "results/AnalysisWarning.h"
#include "results/ResultsFile.h"
#include "analysis/SweepAnalysis.h"

namespace veltrane::cli {

// A results file of a very long sweep is a few megabytes; anything far larger is no results
// file, and is refused by its size before it is read.
inline constexpr unsigned long long kMaxResultsBytes = 64ull << 20;

struct LoadedSweep {
    std::vector<ResultRow> rows;
    SweepAnalysis analysis;
    std::vector<AnalysisWarning> warnings;  // the file's, then the analysis's
};

// Throws (std::exception) with the text that follows "PATH: " on stderr.
LoadedSweep LoadSweep(const std::string& path);

struct AnalysedSweep {
    SweepAnalysis analysis;
    std::vector<AnalysisWarning> warnings;  // the file's, then the analysis's
};

// The same reading and analysis as LoadSweep without the rows: the file is read in pieces and
// only one entry per step is held, never the whole file, so a large file takes little memory
// and time. Throws as LoadSweep does.
AnalysedSweep AnalyzeResultsFile(const std::string& path);

// The whole file, refused (std::runtime_error, `tooLarge`) beyond `maxBytes`.
std::string ReadWholeFile(const std::string& path, std::size_t maxBytes, const char* tooLarge);

// True when both name one existing file (also through a link).
bool SameFile(const std::string& a, const std::string& b);

// Writes `text` to a temporary file beside `path` and then puts it in place, so a failed write
// leaves whatever was there before. Throws std::runtime_error with the reason.
void WriteThroughTemporary(const std::string& path, const std::string& text);

}  // namespace veltrane::cli
