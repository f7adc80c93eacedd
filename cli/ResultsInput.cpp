#include "cli/ResultsInput.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "analysis/ResultsFile.h"

namespace veltrane::cli {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

ReadSweep AnalyzeResultsFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw std::runtime_error("is a folder, no results file");
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) throw std::runtime_error("cannot open the file");
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxResultsBytes) throw std::runtime_error("larger than 64 MB: no results file");

    SweepStepsBuilder steps;
    ResultsParser parser([&](ResultRow&& row) { steps.Add(row); });
    std::vector<char> buffer(std::size_t{1} << 20);
    unsigned long long total = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get());
        total += n;
        // The size looked at first may have grown since.
        if (total > kMaxResultsBytes) throw std::runtime_error("larger than 64 MB: no results file");
        parser.Feed(std::string_view(buffer.data(), n));
        if (n < buffer.size()) break;
    }
    if (std::ferror(f.get())) throw std::runtime_error("read error");
    parser.Finish();
    ReadSweep out{AnalyzeSteps(steps.Take()), parser.Warnings()};
    out.warnings.insert(out.warnings.end(), out.analysis.warnings.begin(), out.analysis.warnings.end());
    return out;
}

}  // namespace veltrane::cli
