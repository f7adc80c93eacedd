#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "results/ResultsFile.h"
#include "analysis/SweepAnalysis.h"
#include "analysis/TrueFigureCheck.h"
#include "cli/Commands.h"
#include "cli/SweepInput.h"

namespace veltrane::cli {

namespace {
constexpr const char* kCompareUsage =
    "usage: veltrane-cli compare SWEEP.csv CAMERA.info\n"
    "\n"
    "Analyses a burst sweep's results file and sets the recovered figures beside the true ones\n"
    "of the capture stand-in's physical model (its --info file): system gain K within 5 %,\n"
    "dark noise (e-) within 15 %, saturation at one of the two steps around the true line.\n"
    "Prints 'name<TAB>recovered<TAB>true<TAB>tolerance<TAB>ok|DISAGREES' lines. Exit status 0\n"
    "when all agree, 1 when one disagrees or a file does not read.\n";

constexpr std::streamsize kMaxBytes = std::streamsize{64} << 20;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.tellp() > kMaxBytes) throw std::runtime_error(path + " is larger than 64 MB");
    return text.str();
}
}  // namespace

int CompareCommand(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kCompareUsage, stdout);
        return kExitOk;
    }
    if (argc != 3) {
        std::fputs(kCompareUsage, stderr);
        return kExitUsage;
    }
    try {
        const SweepAnalysis a = AnalyzeResultsFile(argv[1]).analysis;
        bool all = true;
        for (const FigureCheck& c : CheckTrueFigures(a, ParseInfo(ReadText(argv[2])))) {
            std::printf("%s\t%s\t%s\t%s\t%s\n", c.name.c_str(), c.recovered.c_str(), c.truth.c_str(), c.tolerance.c_str(),
                        c.agrees ? "ok" : "DISAGREES");
            all = all && c.agrees;
        }
        if (std::fflush(stdout) != 0) return kExitFailed;
        return all ? kExitOk : kExitFailed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "compare: %s\n", e.what());
        return kExitFailed;
    }
}

}  // namespace veltrane::cli
