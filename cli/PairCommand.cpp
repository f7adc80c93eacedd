#include <cstdio>
#include <exception>
#include <string>

#include "analysis/BurstPair.h"
#include "analysis/DecimalText.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"

namespace veltrane::cli {

namespace {
constexpr const char* kPairUsage = R"(usage: veltrane-cli pair SHOT1 SHOT2

Compares the two BMP captures of a burst pair byte for byte and prints, tab-separated:
the step mean (all colour bytes of both shots), the temporal variance
sum(((a - mean a) - (b - mean b))^2) / 2N over the N colour bytes, both with four
decimals and '.' as separator ('-' for pictures without pixels), and WIDTHxHEIGHT.
A file that cannot be read, or shots of different sizes, print the file and the reason
on stderr and no result; the exit status is then 1.
)";
}

int PairCommand(int argc, char** argv) {
    if (const auto status = HelpOrUsageError(argc, argv, kPairUsage, argc == 3)) return *status;
    try {
        const BurstPair pair = ReadBurstPair(argv[1], argv[2]);
        const PairStatistics& stats = pair.stats;
        std::string mean = "-", variance = "-";
        if (stats.Count() > 0) {
            mean = FourDecimals(stats.Mean());
            variance = FourDecimalsOf(stats.TemporalVarianceTenThousandths());
        }
        std::printf("%s\t%s\t%dx%d\n", mean.c_str(), variance.c_str(), pair.width, pair.height);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitFailed;
    }
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
}

}  // namespace veltrane::cli
