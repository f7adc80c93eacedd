// libFuzzer harness for the BMP reader: any input must load or fail with one of the reader's
// own failures; a crash, a sanitizer report or any other exception is a bug. The row-by-row
// hand-over must give the same picture as the whole-picture read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "capture/BmpReader.h"
#include "capture/ChannelMean.h"
#include "rtl/Errors.h"

namespace {

class Source final : public veltrane::BmpSource {
public:
    Source(const std::uint8_t* d, std::size_t n) : data_(d), size_(n) {}
    std::uint64_t Size() override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* dst, std::size_t n) override {
        if (offset >= size_) return 0;
        if (n > size_ - offset) n = static_cast<std::size_t>(size_ - offset);
        std::memcpy(dst, data_ + offset, n);
        return n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

class Sink final : public veltrane::BmpRowSink {
public:
    veltrane::Bitmap24 picture;
    std::vector<int> seen;
    void Begin(std::int32_t w, std::int32_t h) override {
        picture.width = w;
        picture.height = h;
        if (!picture.Empty()) picture.pixels.assign(picture.Stride() * static_cast<std::size_t>(h), 0);
        seen.assign(picture.Empty() ? 0 : static_cast<std::size_t>(h), 0);
    }
    std::uint8_t* Row(std::int32_t k) override {
        if (k < 0 || k >= picture.height) std::abort();
        return picture.Row(k);
    }
    void RowDone(std::int32_t k) override {
        if (k < 0 || k >= picture.height || seen[static_cast<std::size_t>(k)]++) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Smaller than the real cap so that each input stays fast; the checks are the same.
    veltrane::BmpLimits limits;
    limits.maxPixels = std::int64_t{1} << 20;
    try {
        const veltrane::Bitmap24 b = veltrane::ReadBmp(std::span<const std::uint8_t>(data, size), limits);
        if (!b.Empty()) {
            if (b.pixels.size() != b.Stride() * static_cast<std::size_t>(b.height)) std::abort();
            const double mean = veltrane::ChannelMean(b);
            if (!(mean >= 0.0 && mean <= 255.0)) std::abort();
        } else if (!b.pixels.empty()) {
            std::abort();
        }
        Source source(data, size);
        Sink sink;
        veltrane::DecodeBmp(source, sink, limits);
        if (sink.picture.width != b.width || sink.picture.height != b.height || sink.picture.pixels != b.pixels) std::abort();
        for (int n : sink.seen)
            if (n != 1) std::abort();
    } catch (const veltrane::rtl::EInvalidGraphic&) {
    } catch (const veltrane::rtl::EReadError&) {
    }
    return 0;
}
