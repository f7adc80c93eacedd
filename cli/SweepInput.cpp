#include "cli/SweepInput.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace veltrane::cli {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr const char* kTooLarge = "larger than 64 MB: no results file";

// The file opened for reading, refused when it is a folder or larger than kMaxResultsBytes.
std::unique_ptr<std::FILE, FileCloser> OpenResults(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw std::runtime_error("is a folder, no results file");
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) throw std::runtime_error("cannot open the file");
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxResultsBytes) throw std::runtime_error(kTooLarge);
    return f;
}

}  // namespace

std::string ReadWholeFile(const std::string& path, std::size_t maxBytes, const char* tooLarge) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) throw std::runtime_error("cannot open the file");
    std::string text;
    char buf[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
        if (text.size() + n > maxBytes) throw std::runtime_error(tooLarge);
        text.append(buf, n);
        if (n < sizeof buf) break;
    }
    if (std::ferror(f.get())) throw std::runtime_error("read error");
    return text;
}

LoadedSweep LoadSweep(const std::string& path) {
    OpenResults(path);
    LoadedSweep s;
    s.rows = ParseResults(ReadWholeFile(path, kMaxResultsBytes, kTooLarge), &s.warnings);
    s.analysis = AnalyzeSweep(s.rows);
    s.warnings.insert(s.warnings.end(), s.analysis.warnings.begin(), s.analysis.warnings.end());
    return s;
}

AnalysedSweep AnalyzeResultsFile(const std::string& path) {
    const auto f = OpenResults(path);
    SweepStepsBuilder steps;
    ResultsParser parser([&](ResultRow&& row) { steps.Add(row); });
    std::vector<char> buffer(std::size_t{1} << 20);
    unsigned long long total = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get());
        total += n;
        // The size looked at first may have grown since.
        if (total > kMaxResultsBytes) throw std::runtime_error(kTooLarge);
        parser.Feed(std::string_view(buffer.data(), n));
        if (n < buffer.size()) break;
    }
    if (std::ferror(f.get())) throw std::runtime_error("read error");
    parser.Finish();
    AnalysedSweep out{AnalyzeSteps(steps.Take()), parser.Warnings()};
    out.warnings.insert(out.warnings.end(), out.analysis.warnings.begin(), out.analysis.warnings.end());
    return out;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

void WriteThroughTemporary(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string temp = path + "." + std::to_string(tick % 1000000007) + ".tmp";
    {
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(temp.c_str(), "wb"));
        if (!f) throw std::runtime_error("cannot create the file");
        const bool written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
        if (!written || std::fclose(f.release()) != 0) {
            std::remove(temp.c_str());
            throw std::runtime_error("write error");
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        throw std::runtime_error("cannot replace the file: " + ec.message());
    }
}

}  // namespace veltrane::cli
