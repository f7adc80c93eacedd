#include "capture/ImageMeasures.h"

#include <stdexcept>

#include "capture/ChannelMean.h"

namespace veltrane {

void ImageMeasures::Begin(std::int32_t width, std::int32_t height) {
    width_ = width;
    height_ = height;
    blue_ = green_ = red_ = saturated_ = zero_ = 0;
    row_.assign(Empty() ? 0 : (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}, 0);
}

std::uint8_t* ImageMeasures::Row(std::int32_t) { return row_.data(); }

void ImageMeasures::RowDone(std::int32_t) { AddRow(row_.data(), static_cast<std::size_t>(width_)); }

void ImageMeasures::AddRow(const std::uint8_t* bgr, std::size_t width) {
    // A row is at most 65535 pixels (the reader's cap) but this is not relied on: 64-bit
    // accumulators cannot overflow for any picture that fits in memory.
    std::uint64_t b = 0, g = 0, r = 0, sat = 0, zero = 0;
    for (std::size_t x = 0; x < width; ++x, bgr += 3) {
        b += bgr[0];
        g += bgr[1];
        r += bgr[2];
        sat += static_cast<unsigned>((bgr[0] == 255) | (bgr[1] == 255) | (bgr[2] == 255));
        zero += static_cast<unsigned>((bgr[0] == 0) | (bgr[1] == 0) | (bgr[2] == 0));
    }
    blue_ += b;
    green_ += g;
    red_ += r;
    saturated_ += sat;
    zero_ += zero;
}

std::uint64_t ImageMeasures::Pixels() const {
    return Empty() ? 0 : static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
}

namespace {
std::uint64_t NonEmpty(std::uint64_t count) {
    if (count == 0) throw std::logic_error("measure of a picture without pixels");
    return count;
}
}  // namespace

double ImageMeasures::Mean() const { return ChannelMeanOf(Sum(), 3 * NonEmpty(Pixels())); }
double ImageMeasures::MeanBlue() const { return ChannelMeanOf(blue_, NonEmpty(Pixels())); }
double ImageMeasures::MeanGreen() const { return ChannelMeanOf(green_, NonEmpty(Pixels())); }
double ImageMeasures::MeanRed() const { return ChannelMeanOf(red_, NonEmpty(Pixels())); }
// 100 x saturated fits easily: saturated <= 2^28 pixels under the reader's cap, and far more
// would still fit in 64 bits.
double ImageMeasures::SaturatedPercent() const { return ChannelMeanOf(100 * saturated_, NonEmpty(Pixels())); }
double ImageMeasures::ZeroPercent() const { return ChannelMeanOf(100 * zero_, NonEmpty(Pixels())); }

}  // namespace veltrane
