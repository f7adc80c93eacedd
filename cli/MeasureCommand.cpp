#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "analysis/DecimalText.h"
#include "capture/BmpReader.h"
#include "capture/ImageMeasures.h"
#include "cli/Commands.h"

namespace veltrane::cli {

namespace {
constexpr const char* kMeasureUsage =
    "usage: veltrane-cli measure FILE...\n"
    "\n"
    "Reads each BMP file as the image intake does, in one pass over its rows, and prints one\n"
    "line per file, tab-separated: mean (all colour bytes), mean_blue, mean_green, mean_red,\n"
    "saturated_percent (pixels with any byte at 255), each with four decimals and '.' as\n"
    "separator ('-' for a picture without pixels); then WIDTHxHEIGHT and the path.\n"
    "A file that cannot be read prints its path and the reader's message on stderr; the\n"
    "other files go on, and the exit status is 1.\n";
}

int MeasureCommand(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kMeasureUsage, stdout);
        return kExitOk;
    }
    if (argc < 2) {
        std::fputs(kMeasureUsage, stderr);
        return kExitUsage;
    }
    bool failed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        try {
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
        } catch (const std::exception& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
            failed = true;
        }
    }
    if (std::fflush(stdout) != 0) return kExitFailed;
    return failed ? kExitFailed : kExitOk;
}

}  // namespace veltrane::cli
