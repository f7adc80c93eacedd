#include "cli/SweepInput.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace veltrane::cli {

namespace {

// A results file of a very long sweep is a few megabytes; anything far larger is no results file.
constexpr std::size_t kMaxResultsBytes = std::size_t{64} << 20;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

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
    LoadedSweep s;
    s.rows = ParseResults(ReadWholeFile(path, kMaxResultsBytes, "larger than 64 MB: no results file"));
    s.analysis = AnalyzeSweep(s.rows);
    return s;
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
