#pragma once
// Writes a picture of known stored values as a BMP file in any of the layouts the reader takes,
// so that a test knows every decoded pixel (and so the mean) without decoding anything itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrane::test {

using Colour = std::array<std::uint8_t, 3>;  // blue, green, red

inline constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitFields = 3, kBiAlphaBitFields = 6;

struct BmpLayout {
    std::uint32_t headerSize = 40;  // 12 (core), 40, 52, 56, 108 (V4), 124 (V5)
    std::uint16_t bitCount = 24;
    std::uint32_t compression = kBiRgb;
    bool topDown = false;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha; with bit fields
    bool nameColours = true;  // false: the header names no colour count (the table is assumed full)
    std::size_t gap = 0;      // junk bytes between the colour table and the pixels, skipped by the offset
    bool rleDeltas = true;    // run-length data skips runs of index 0 with deltas and ends early
    std::uint8_t padding = 0xA5;  // the unused bits and bytes at the end of an uncompressed row
};

// Stored values from the top-left, row by row: colour-table indices up to 8 bits, packed pixels
// at 16 and 32 bits, 0xRRGGBB at 24 bits.
struct BmpImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> values;
    std::vector<Colour> palette;  // written as the colour table
};

namespace detail {

class ByteWriter {
public:
    std::vector<std::uint8_t> out;
    void u8(std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
    void u16(std::uint32_t v) { u8(v); u8(v >> 8); }
    void u32(std::uint32_t v) { u16(v); u16(v >> 16); }
};

inline std::uint32_t At(const BmpImage& img, std::int32_t x, std::int32_t yFromTop) {
    return img.values[static_cast<std::size_t>(yFromTop) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)];
}

// One stored row, padded to four bytes.
inline void PackRow(const BmpImage& img, std::int32_t y, std::uint16_t bits, std::uint8_t padding,
                    std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    std::uint32_t acc = 0;
    int filled = 0;
    for (std::int32_t x = 0; x < img.width; ++x) {
        const std::uint32_t v = At(img, x, y);
        switch (bits) {
            case 1: case 4: case 8:
                acc = (acc << bits) | (v & ((1u << bits) - 1));
                filled += bits;
                if (filled == 8) {
                    out.push_back(static_cast<std::uint8_t>(acc));
                    acc = 0;
                    filled = 0;
                }
                break;
            case 16: out.push_back(v & 0xFF); out.push_back((v >> 8) & 0xFF); break;
            case 24: out.push_back(v & 0xFF); out.push_back((v >> 8) & 0xFF); out.push_back((v >> 16) & 0xFF); break;
            case 32: for (int k = 0; k < 4; ++k) out.push_back((v >> (8 * k)) & 0xFF); break;
        }
    }
    if (filled > 0) out.push_back(static_cast<std::uint8_t>((acc << (8 - filled)) | (padding >> filled)));
    while ((out.size() - start) % 4 != 0) out.push_back(padding);
}

// Run-length data, bottom-up: encoded runs for repeats (RLE4: alternating pairs), absolute runs
// for the rest, and with deltas the runs of index 0 skipped (the reader leaves them at 0).
inline void EncodeRle(const BmpImage& img, bool four, bool deltas, std::vector<std::uint8_t>& out) {
    const std::int32_t w = img.width, h = img.height;
    auto px = [&](std::int32_t x, std::int32_t yb) { return At(img, x, h - 1 - yb) & (four ? 15u : 255u); };
    auto zeroFrom = [&](std::int32_t x, std::int32_t yb) {
        std::int32_t n = 0;
        while (x + n < w && px(x + n, yb) == 0) ++n;
        return n;
    };
    auto rowZero = [&](std::int32_t yb) { return zeroFrom(0, yb) == w; };
    // Length of the encoded run at x: equal values (RLE8) or an alternating pair (RLE4).
    auto runAt = [&](std::int32_t x, std::int32_t yb) {
        std::int32_t n = 1;
        while (x + n < w && n < 255 && px(x + n, yb) == px(x + (four ? n % 2 : 0), yb)) ++n;
        return n;
    };
    const std::int32_t minRun = four ? 4 : 3;
    for (std::int32_t yb = 0; yb < h;) {
        std::int32_t x = 0;
        while (x < w) {
            if (deltas) {
                const std::int32_t z = zeroFrom(x, yb);
                if (x + z == w) break;  // the rest of the row stays 0
                if (z >= 2) {
                    const std::int32_t dx = std::min(z, 255);
                    out.insert(out.end(), {0, 2, static_cast<std::uint8_t>(dx), 0});
                    x += dx;
                    continue;
                }
            }
            const std::int32_t run = runAt(x, yb);
            if (run >= minRun || w - x < 3) {
                const std::int32_t n = std::min(run, w - x);
                const std::uint32_t v = four ? (px(x, yb) << 4) | (n > 1 ? px(x + 1, yb) : 0) : px(x, yb);
                out.push_back(static_cast<std::uint8_t>(n));
                out.push_back(static_cast<std::uint8_t>(v));
                x += n;
                continue;
            }
            // Absolute: up to the next good run, at least 3 pixels, at most 255.
            std::int32_t n = 0;
            while (x + n < w && n < 255 && (n < 3 || runAt(x + n, yb) < minRun)) ++n;
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(n));
            const std::size_t start = out.size();
            for (std::int32_t i = 0; i < n; i += four ? 2 : 1) {
                if (four) out.push_back(static_cast<std::uint8_t>((px(x + i, yb) << 4) | (i + 1 < n ? px(x + i + 1, yb) : 0)));
                else out.push_back(static_cast<std::uint8_t>(px(x + i, yb)));
            }
            if ((out.size() - start) % 2 != 0) out.push_back(0);
            x += n;
        }
        // Rows of 0 above: the end of the bitmap when nothing else follows, else a delta up.
        std::int32_t blank = 0;
        while (deltas && yb + 1 + blank < h && rowZero(yb + 1 + blank)) ++blank;
        if (yb + 1 + blank == h && (deltas || yb + 1 == h)) {
            out.insert(out.end(), {0, 1});
            return;
        }
        out.insert(out.end(), {0, 0});
        yb += 1;
        while (blank > 0) {
            const std::int32_t dy = std::min(blank, 255);
            out.insert(out.end(), {0, 2, 0, static_cast<std::uint8_t>(dy)});
            yb += dy;
            blank -= dy;
        }
    }
    out.insert(out.end(), {0, 1});
}

}  // namespace detail

// The stored pixel data alone, in file order.
inline std::vector<std::uint8_t> EncodePixels(const BmpLayout& l, const BmpImage& img) {
    std::vector<std::uint8_t> out;
    if (l.compression == kBiRle8 || l.compression == kBiRle4) {
        detail::EncodeRle(img, l.compression == kBiRle4, l.rleDeltas, out);
        return out;
    }
    for (std::int32_t r = 0; r < img.height; ++r) detail::PackRow(img, l.topDown ? r : img.height - 1 - r, l.bitCount, l.padding, out);
    return out;
}

inline std::vector<std::uint8_t> EncodeBmp(const BmpLayout& l, const BmpImage& img) {
    const std::vector<std::uint8_t> pixels = EncodePixels(l, img);
    const bool core = l.headerSize == 12;
    const bool bitFields = l.compression == kBiBitFields || l.compression == kBiAlphaBitFields;
    const std::size_t maskBytes = bitFields && l.headerSize == 40 ? (l.compression == kBiAlphaBitFields ? 16 : 12) : 0;
    const std::size_t entry = core ? 3 : 4;
    const std::size_t start = 14 + l.headerSize + maskBytes + img.palette.size() * entry + l.gap;

    detail::ByteWriter b;
    b.u8('B');
    b.u8('M');
    b.u32(static_cast<std::uint32_t>(start + pixels.size()));
    b.u32(0);
    b.u32(static_cast<std::uint32_t>(start));
    b.u32(l.headerSize);
    const std::int32_t height = l.topDown ? -img.height : img.height;
    if (core) {
        b.u16(static_cast<std::uint32_t>(img.width));
        b.u16(static_cast<std::uint32_t>(height));
        b.u16(1);
        b.u16(l.bitCount);
    } else {
        b.u32(static_cast<std::uint32_t>(img.width));
        b.u32(static_cast<std::uint32_t>(height));
        b.u16(1);
        b.u16(l.bitCount);
        b.u32(l.compression);
        b.u32(static_cast<std::uint32_t>(pixels.size()));
        b.u32(2835);
        b.u32(2835);
        b.u32(l.nameColours ? static_cast<std::uint32_t>(img.palette.size()) : 0);
        b.u32(0);
        // V2 and later: the masks inside the header (V2 without alpha), then the colour space
        // ("sRGB") and zeros for the rest of a V4 or V5 header.
        for (std::size_t k = 0; k < 4 && 40 + 4 * k < l.headerSize; ++k) b.u32(l.masks[k]);
        if (l.headerSize >= 108) b.u32(0x73524742);
        while (b.out.size() < 14 + l.headerSize) b.u8(0);
        for (std::size_t k = 0; k < maskBytes / 4; ++k) b.u32(l.masks[k]);
    }
    for (const Colour& c : img.palette) {
        b.out.insert(b.out.end(), c.begin(), c.end());
        if (!core) b.u8(0);
    }
    b.out.insert(b.out.end(), l.gap, 0xEE);
    b.out.insert(b.out.end(), pixels.begin(), pixels.end());
    return b.out;
}

// A channel of `bits` bits widened to 8 the way the reader does: the bit pattern repeated, so
// full scale stays full scale; wider channels keep their top eight bits.
inline std::uint8_t Widen(std::uint32_t code, int bits) {
    if (bits >= 8) return static_cast<std::uint8_t>(code >> (bits - 8));
    std::uint32_t r = 0;
    int n = 0;
    for (; n < 8; n += bits) r = (r << bits) | code;
    return static_cast<std::uint8_t>(r >> (n - 8));
}

}  // namespace veltrane::test
