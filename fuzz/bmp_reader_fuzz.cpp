// libFuzzer harness for the BMP reader: any input must load or fail with one of the reader's
// own failures; a crash, a sanitizer report or any other exception is a bug.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "capture/BmpReader.h"
#include "capture/ChannelMean.h"
#include "rtl/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Smaller than the real cap so that each input stays fast; the checks are the same.
    veltrane::BmpLimits limits;
    limits.maxPixels = std::int64_t{1} << 22;
    try {
        const veltrane::Bitmap24 b = veltrane::ReadBmp(std::span<const std::uint8_t>(data, size), limits);
        if (!b.Empty()) {
            if (b.pixels.size() != b.Stride() * static_cast<std::size_t>(b.height)) std::abort();
            const double mean = veltrane::ChannelMean(b);
            if (!(mean >= 0.0 && mean <= 255.0)) std::abort();
        } else if (!b.pixels.empty()) {
            std::abort();
        }
    } catch (const veltrane::rtl::EInvalidGraphic&) {
    } catch (const veltrane::rtl::EReadError&) {
    }
    return 0;
}
