#include "analysis/BurstPair.h"

#include <exception>
#include <vector>

#include "analysis/PairInputError.h"
#include "capture/Bitmap.h"
#include "capture/BmpReader.h"

namespace veltrane {

namespace {

std::string SizeText(std::int32_t w, std::int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Pairs each row of shot 2 with the same row of shot 1 as it arrives.
class PairingSink final : public BmpRowSink {
public:
    PairingSink(const Bitmap24& first, const std::string& firstPath, const std::string& secondPath)
        : first_(first), firstPath_(firstPath), secondPath_(secondPath) {}

    PairStatistics stats;

    void Begin(std::int32_t width, std::int32_t height) override {
        if (width != first_.width || height != first_.height)
            throw PairInputError(secondPath_, "size " + SizeText(width, height) + " differs from " + firstPath_ + " (" +
                                                  SizeText(first_.width, first_.height) + ")");
        row_.assign(first_.Empty() ? 0 : first_.Stride(), 0);
    }
    std::uint8_t* Row(std::int32_t) override { return row_.data(); }
    void RowDone(std::int32_t k) override {
        stats.Add(first_.Row(k), row_.data(), static_cast<std::size_t>(first_.width) * 3);
    }

private:
    const Bitmap24& first_;
    const std::string& firstPath_;
    const std::string& secondPath_;
    std::vector<std::uint8_t> row_;
};

}  // namespace

BurstPair ReadBurstPair(const std::string& shot1Path, const std::string& shot2Path) {
    Bitmap24 first;
    try {
        first = LoadBmpFile(shot1Path);
    } catch (const PairInputError&) {
        throw;
    } catch (const std::exception& e) {
        throw PairInputError(shot1Path, e.what());
    }
    PairingSink sink(first, shot1Path, shot2Path);
    try {
        DecodeBmpFile(shot2Path, sink);
    } catch (const PairInputError&) {
        throw;
    } catch (const std::exception& e) {
        throw PairInputError(shot2Path, e.what());
    }
    return BurstPair{first.width, first.height, sink.stats};
}

}  // namespace veltrane
