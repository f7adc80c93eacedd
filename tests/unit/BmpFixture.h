#pragma once
// Builds small BMP files in memory for the reader and intake tests.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace veltrane::test {

struct BmpFile {
    std::uint32_t headerSize = 40;  // 12: core header with 3-byte colour entries
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative: top-down
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;  // 0: the palette's size (which, when empty, means a full table)
    std::vector<std::uint32_t> masks;  // after a 40-byte header, inside a longer one
    std::vector<std::array<std::uint8_t, 3>> palette;  // blue, green, red
    std::size_t gap = 0;  // bytes between the colour table and the pixels
    std::optional<std::uint32_t> pixelOffset;  // file header's offset; default: where the pixels are
    std::vector<std::uint8_t> pixels;  // stored pixel data as it goes into the file

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out;
        auto put16 = [&](std::uint32_t v) { out.push_back(v & 0xFF); out.push_back((v >> 8) & 0xFF); };
        auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
        const std::size_t entry = headerSize == 12 ? 3 : 4;
        const std::size_t maskBytes = headerSize == 40 ? masks.size() * 4 : 0;
        const std::size_t start = 14 + headerSize + maskBytes + palette.size() * entry + gap;
        out.push_back('B');
        out.push_back('M');
        put32(static_cast<std::uint32_t>(start + pixels.size()));
        put32(0);
        put32(pixelOffset.value_or(static_cast<std::uint32_t>(start)));
        put32(headerSize);
        if (headerSize == 12) {
            put16(static_cast<std::uint16_t>(width));
            put16(static_cast<std::uint16_t>(height));
            put16(planes);
            put16(bitCount);
        } else {
            put32(static_cast<std::uint32_t>(width));
            put32(static_cast<std::uint32_t>(height));
            put16(planes);
            put16(bitCount);
            put32(compression);
            put32(static_cast<std::uint32_t>(pixels.size()));
            put32(2835);
            put32(2835);
            put32(colorsUsed ? colorsUsed : static_cast<std::uint32_t>(palette.size()));
            put32(0);
            std::size_t written = 40;
            if (headerSize > 40) {
                for (std::size_t k = 0; k < 4 && written < headerSize; ++k, written += 4)
                    put32(k < masks.size() ? masks[k] : 0);
            }
            for (; written < headerSize; ++written) out.push_back(0);
            if (headerSize == 40)
                for (auto m : masks) put32(m);
        }
        for (const auto& c : palette) {
            out.insert(out.end(), c.begin(), c.end());
            if (entry == 4) out.push_back(0);
        }
        out.insert(out.end(), gap, 0xEE);
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// A bottom-up 24-bit file of width x height pixels, each given as blue, green, red from the
// top-left, row by row.
inline std::vector<std::uint8_t> Bmp24(std::int32_t width, std::int32_t height,
                                       const std::vector<std::array<std::uint8_t, 3>>& topDownPixels) {
    BmpFile f;
    f.width = width;
    f.height = height;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    f.pixels.assign(stride * static_cast<std::size_t>(height), 0);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                f.pixels[static_cast<std::size_t>(height - 1 - y) * stride + 3 * static_cast<std::size_t>(x) + c] =
                    topDownPixels[static_cast<std::size_t>(y * width + x)][static_cast<std::size_t>(c)];
    return f.Bytes();
}

}  // namespace veltrane::test
