#pragma once
// Reads the two shots of a burst pair and forms their pair statistics.
//
// The reader pushes rows in the order the file stores them (bottom-up or top-down) and runs to
// the end of its file, so two readers cannot be walked in lockstep without a thread each, and
// even then two files of opposite row order need half a picture each. Shot 1 is loaded as one
// picture; shot 2 is then streamed row by row against it. Peak memory is one picture plus a
// row; each file is read once.
#include <cstdint>
#include <string>

#include "analysis/PairStatistics.h"

namespace veltrane {

struct BurstPair {
    std::int32_t width = 0, height = 0;  // of both shots
    PairStatistics stats;                // Count() 0 for pictures without pixels
};

// Fails with PairInputError naming the file that does not load (with the reader's message) or
// the second file when the sizes differ.
BurstPair ReadBurstPair(const std::string& shot1Path, const std::string& shot2Path);

}  // namespace veltrane
