#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "analysis/Spatial.h"
#include "analysis/SpatialFile.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "image/FrameStack.h"
#include "results/DecimalText.h"

namespace veltrane::cli {

namespace {
constexpr const char* kSpatialUsage = R"(usage: veltrane-cli spatial --dark D1.bmp D2.bmp ... --lit L1.bmp L2.bmp ...
                            [--gain K] [--defects DEFECTS.csv] [--spectra SPECTRA.tsv]
                            [--defect-dn DN] [--defect-percent PERCENT] [--histograms HISTOGRAMS.tsv]

Reads a stack of dark frames and a stack of frames lit at about half of saturation (at least
two each, all of one size) and prints 'name<TAB>value' lines: frames_dark, frames_lit, width,
height, dark_mean_dn, lit_mean_dn, temporal_dark_dn, temporal_lit_dn, dsnu_dn, dsnu_row_dn,
dsnu_col_dn, dsnu_pixel_dn, prnu_percent, prnu_row_percent, prnu_col_percent,
prnu_pixel_percent, defects_dark, defects_lit; with --gain K (DN/e-) also dsnu_e. For frames
whose colour channels differ, each channel's figures follow with the channel in the key
(dark_mean_blue_dn, ..., dsnu_green_dn, ..., prnu_red_percent; dsnu_blue_e with --gain).
Values have six significant digits and '.' as separator; '<' marks an upper limit (a variance
that came out below zero once the temporal noise was taken off).
A dark defect stands more than --defect-dn DN (default 20) above its 5x5 surroundings in the
dark mean image; a lit defect's response departs from its surroundings' by more than
--defect-percent (default 15) % of the signal. --defects writes them as x,y,stack,mean_dn,
deviation_dn rows (x from the left, y from the top, both from 0); --spectra writes the
spectrograms as direction, cycles_per_pixel, dark_dn, lit_dn rows, tab-separated;
--histograms the defect histograms (each pixel's deviation from its surroundings, in the dark
mean image and in the response, in bins of 0.25 DN; only bins that hold a pixel) as stack,
from_dn, to_dn, pixels rows, tab-separated.
docs/ANALYSIS.md gives the definitions. Exit status 1, with the reason on stderr naming the
file where there is one, when a frame does not read or the stacks cannot carry the figures.
)";

void Put(const std::string& name, const std::string& value) { std::printf("%s\t%s\n", name.c_str(), value.c_str()); }

std::optional<double> PositiveNumber(const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v) || !(v > 0)) return std::nullopt;
    return v;
}

std::string SpectraTsv(const SpatialResult& r) {
    std::string out = "direction\tcycles_per_pixel\tdark_dn\tlit_dn\n";
    const auto rows = [&](const char* direction, const std::vector<SpectrumPoint>& points) {
        for (const SpectrumPoint& p : points)
            out += std::string(direction) + "\t" + SixDigits(p.cyclesPerPixel) + "\t" + SixDigits(p.darkDn) + "\t" +
                   SixDigits(p.litDn) + "\n";
    };
    rows("horizontal", r.horizontal);
    rows("vertical", r.vertical);
    return out;
}

std::string HistogramsTsv(const SpatialResult& r) {
    std::string out = "stack\tfrom_dn\tto_dn\tpixels\n";
    const auto rows = [&](const char* stack, const std::vector<HistogramBin>& bins) {
        for (const HistogramBin& b : bins)
            out += std::string(stack) + "\t" + SixDigits(b.fromDn) + "\t" + SixDigits(b.toDn) + "\t" + std::to_string(b.pixels) + "\n";
    };
    rows("dark", r.darkHistogram);
    rows("lit", r.litHistogram);
    return out;
}

}  // namespace

int SpatialCommand(int argc, char** argv) {
    if (PrintedHelp(argc, argv, kSpatialUsage)) return kExitOk;
    std::vector<std::string> darkFiles, litFiles;
    std::vector<std::string>* files = nullptr;
    std::optional<double> gain;
    std::string defectsPath, spectraPath, histogramsPath;
    SpatialOptions options;
    bool haveDark = false, haveLit = false, haveDn = false, havePercent = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--dark" || arg == "--lit") {
            bool& have = arg == "--dark" ? haveDark : haveLit;
            if (have) return UsageError("spatial", "spatial: " + arg + " given twice");
            have = true;
            files = arg == "--dark" ? &darkFiles : &litFiles;
        } else if (arg == "--gain" || arg == "--defect-dn" || arg == "--defect-percent") {
            files = nullptr;
            const std::optional<std::string> text = value();
            if (!text) return UsageError("spatial", "spatial: " + arg + " needs a number");
            const std::optional<double> v = PositiveNumber(*text);
            if (!v) return UsageError("spatial", "spatial: " + arg + " needs a positive number, not '" + rtl::TerminalText(*text) + "'");
            if (arg == "--gain") {
                if (gain) return UsageError("spatial", "spatial: --gain given twice");
                gain = v;
            } else if (arg == "--defect-dn") {
                if (haveDn) return UsageError("spatial", "spatial: --defect-dn given twice");
                haveDn = true;
                options.darkDefectDn = *v;
            } else {
                if (havePercent) return UsageError("spatial", "spatial: --defect-percent given twice");
                havePercent = true;
                options.litDefectShare = *v / 100;
            }
        } else if (arg == "--defects" || arg == "--spectra" || arg == "--histograms") {
            files = nullptr;
            std::string& path = arg == "--defects" ? defectsPath : arg == "--spectra" ? spectraPath : histogramsPath;
            if (!path.empty()) return UsageError("spatial", "spatial: " + arg + " given twice");
            const std::optional<std::string> text = value();
            if (!text) return UsageError("spatial", "spatial: " + arg + " needs a file name");
            if (IsStandardOutput(*text))
                return UsageError("spatial", "spatial: " + arg + " cannot go to standard output, which holds the figures");
            path = *text;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("spatial", "spatial: unknown option '" + arg + "'");
        } else if (arg.empty()) {
            return UsageError("spatial", "spatial: an empty file name");
        } else if (!files) {
            return UsageError("spatial", "spatial: '" + rtl::TerminalText(arg) + "' belongs to no stack (put it after --dark or --lit)");
        } else {
            files->push_back(arg);
        }
    }
    if (darkFiles.empty()) return UsageError("spatial", "spatial: the dark frames (--dark D1.bmp D2.bmp ...) are missing");
    if (litFiles.empty()) return UsageError("spatial", "spatial: the lit frames (--lit L1.bmp L2.bmp ...) are missing");

    SpatialResult result;
    try {
        FrameStack dark, lit;
        for (const std::string& f : darkFiles) dark.AddFile(f);
        for (const std::string& f : litFiles) lit.AddFile(f);
        result = AnalyseStacks(dark, lit, options);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        PrintError(rtl::TerminalText(e.what()));
        return kExitFailed;
    }

    for (const SpatialLine& line : SpatialFigureLines(result, gain)) Put(line.name, line.value);
    if (!FlushOutput()) return kExitFailed;
    if (result.defects.size() < result.defectsDark + result.defectsLit)
        std::fprintf(stderr, "warning: %zu defect pixels; only the first %zu are listed\n",
                     result.defectsDark + result.defectsLit, result.defects.size());

    const auto write = [&](const std::string& path, const std::string& text) {
        try {
            WriteOutput(path, text);
            return true;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            PrintError(path, e);
            return false;
        }
    };
    bool ok = true;
    if (!defectsPath.empty()) ok = write(defectsPath, DefectsCsvText(result)) && ok;
    if (!spectraPath.empty()) ok = write(spectraPath, SpectraTsv(result)) && ok;
    if (!histogramsPath.empty()) ok = write(histogramsPath, HistogramsTsv(result)) && ok;
    return ok ? kExitOk : kExitFailed;
}

}  // namespace veltrane::cli
