#pragma once
// Reads the two shots of a burst pair and forms their pair statistics.
//
// The reader pushes rows in the order the file stores them (bottom-up or top-down), so two
// readers cannot simply be walked in lockstep. Shot 1 is loaded as one picture; shot 2 is then
// streamed row by row against it. Peak memory is one picture (plus the reader's buffers); each
// file is read once.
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
