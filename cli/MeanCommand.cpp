#include <cstdio>

#include "cli/Commands.h"

namespace veltrane::cli {

// Placeholder until the BMP reader lands.
int MeanCommand(int, char**) {
    std::fputs("veltrane-cli mean: not available yet\n", stderr);
    return kExitUsage;
}

}  // namespace veltrane::cli
