#pragma once
// A top-down 24-bit DIB section: a bitmap GDI can draw whose rows we write directly (blue,
// green, red, each row padded to 4 bytes). Owns its bitmap.
#include <cstddef>
#include <cstdint>

#include "winui/Handles.h"

namespace veltrane::winui {

class DibSection {
public:
    DibSection() = default;
    // Fails with the system's error when GDI cannot make it (out of memory, too large).
    DibSection(std::int32_t width, std::int32_t height);

    bool Empty() const { return !bitmap_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::size_t Stride() const { return (static_cast<std::size_t>(width_) * 3 + 3) & ~std::size_t{3}; }
    std::uint8_t* Row(std::int32_t k) { return bits_ + static_cast<std::size_t>(k) * Stride(); }
    HBITMAP Handle() const { return bitmap_.get(); }

private:
    UniqueBitmap bitmap_;
    std::uint8_t* bits_ = nullptr;
    std::int32_t width_ = 0, height_ = 0;
};

}  // namespace veltrane::winui
