#pragma once
// The frame stacks' figures as text: the lines `spatial` prints, and the two files a
// characterisation leaves beside its results file (sweep-X-spatial.tsv with the figures,
// profiles, spectrograms and defect histograms; sweep-X-defects.csv with every defect pixel),
// written and read back here. docs/ANALYSIS.md describes both files.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/Spatial.h"
#include "rtl/Errors.h"

namespace veltrane {

struct SpatialLine {
    std::string name, value;
};

// The figures as `spatial` prints them, in its order: frames_dark ... defects_lit; with a gain
// (DN/e-) dsnu_e; where the channels differ each channel's, the channel in the key.
std::vector<SpatialLine> SpatialFigureLines(const SpatialResult& r, std::optional<double> gainDnPerE = std::nullopt);

// The defect list: an x,y,stack,mean_dn,deviation_dn header and a row per defect.
std::string DefectsCsvText(const SpatialResult& r);

// The figures file: the figures' lines, then the row and column profiles, the spectrograms and
// the defect histograms, all tab-separated.
std::string SpatialFileText(const SpatialResult& r);

// A spatial or defects file that does not read. The message starts with the file's name.
class SpatialFileError : public rtl::Exception {
public:
    using Exception::Exception;
};

// The largest file of either kind read (a 65535 x 65535 sensor's profiles fit well within it).
inline constexpr std::size_t kMaxSpatialFileBytes = std::size_t{16} << 20;
// The defects read back for a report; the file may hold more (they are all counted).
inline constexpr std::size_t kMaxDefectsRead = 1000;

// The figures file's text back as a result (its defect list empty); `name` names the file in
// messages. Every number is checked, every section's length against the picture's size.
SpatialResult ParseSpatialFile(std::string_view text, const std::string& name);
// The first `maxRows` defects of a defects file, each checked against the picture's size.
std::vector<DefectPixel> ParseDefectsFile(std::string_view text, const std::string& name, std::int32_t width,
                                          std::int32_t height, std::size_t maxRows = kMaxDefectsRead);

// The two files beside a results file, found by its own name (so a moved folder keeps them).
std::filesystem::path SpatialFileFor(const std::filesystem::path& resultsPath);
std::filesystem::path DefectsFileFor(const std::filesystem::path& resultsPath);

// The stacks' figures beside a results file as found: none (no figures file), read (with the
// first defects), or there but unreadable and why (the message names the file).
struct SpatialBeside {
    std::optional<SpatialResult> result;
    std::string problem;
};
SpatialBeside ReadSpatialBeside(const std::filesystem::path& resultsPath);
// What a problem found there says among the analysis' warnings (key "spatial_file"); none
// without a problem.
std::optional<AnalysisWarning> SpatialWarning(const SpatialBeside& found);

// Writes both files beside the results file; rtl::FileError on failure.
void WriteSpatialBeside(const std::filesystem::path& resultsPath, const SpatialResult& r);

}  // namespace veltrane
