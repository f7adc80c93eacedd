#pragma once
// What `analyze` and `report` share: a results file read, checked and analysed on one path, so
// a file that one refuses the other refuses with the same message; and output files written
// through a temporary file, never over an input.
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/ResultsFile.h"
#include "analysis/SweepAnalysis.h"

namespace veltrane::cli {

struct LoadedSweep {
    std::vector<ResultRow> rows;
    SweepAnalysis analysis;
};

// Throws (std::exception) with the text that follows "PATH: " on stderr.
LoadedSweep LoadSweep(const std::string& path);

// The whole file, refused (std::runtime_error, `tooLarge`) beyond `maxBytes`.
std::string ReadWholeFile(const std::string& path, std::size_t maxBytes, const char* tooLarge);

// True when both name one existing file (also through a link).
bool SameFile(const std::string& a, const std::string& b);

// Writes `text` to a temporary file beside `path` and then puts it in place, so a failed write
// leaves whatever was there before. Throws std::runtime_error with the reason.
void WriteThroughTemporary(const std::string& path, const std::string& text);

}  // namespace veltrane::cli
