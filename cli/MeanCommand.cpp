#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "capture/BmpReader.h"
#include "capture/ChannelMean.h"
#include "cli/Commands.h"
#include "rtl/Text.h"

namespace veltrane::cli {

namespace {
constexpr const char* kMeanUsage =
    "usage: veltrane-cli mean FILE...\n"
    "\n"
    "Reads each BMP file as the image intake does and prints one line per file:\n"
    "the channel mean (all colour bytes, four decimals, '.' as separator; '-' for a picture\n"
    "without pixels), WIDTHxHEIGHT and the path, tab-separated.\n"
    "A file that cannot be read prints its path and the reader's message on stderr; the\n"
    "other files go on, and the exit status is 1.\n";
}

int MeanCommand(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kMeanUsage, stdout);
        return kExitOk;
    }
    if (argc < 2) {
        std::fputs(kMeanUsage, stderr);
        return kExitUsage;
    }
    bool failed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        try {
            const Bitmap24 picture = LoadBmpFile(path);
            const std::string mean = picture.Empty() ? "-" : rtl::FloatToText(ChannelMean(picture), ".");
            std::printf("%s\t%dx%d\t%s\n", mean.c_str(), picture.width, picture.height, path.c_str());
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
