#include <cstdio>
#include <string>

#include "analysis/DecimalText.h"
#include "capture/BmpReader.h"
#include "capture/ImageMeasures.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"

namespace veltrane::cli {

namespace {
constexpr const char* kMeasureUsage = R"(usage: veltrane-cli measure FILE...

Reads each BMP file as the image intake does, in one pass over its rows, and prints one
line per file, tab-separated: mean (all colour bytes), mean_blue, mean_green, mean_red,
saturated_percent (pixels with any byte at 255), each with four decimals and '.' as
separator ('-' for a picture without pixels); then WIDTHxHEIGHT and the path.
A file that cannot be read prints its path and the reader's message on stderr; the
other files go on, and the exit status is 1.
)";
}

int MeasureCommand(int argc, char** argv) {
    if (const auto status = HelpOrUsageError(argc, argv, kMeasureUsage, argc >= 2)) return *status;
    return ForEachFile(argc, argv, [](const std::string& path) {
        ImageMeasures m;
        DecodeBmpFile(path, m);
        std::string line;
        if (m.Empty()) {
            line = "-\t-\t-\t-\t-";
        } else {
            line = FourDecimals(m.Mean()) + '\t' + FourDecimals(m.MeanBlue()) + '\t' + FourDecimals(m.MeanGreen()) +
                   '\t' + FourDecimals(m.MeanRed()) + '\t' + FourDecimals(m.SaturatedPercent());
        }
        std::printf("%s\t%dx%d\t%s\n", line.c_str(), m.Width(), m.Height(), path.c_str());
    });
}

}  // namespace veltrane::cli
