#include "winui/DibSection.h"

#include "rtl/Errors.h"
#include "winui/SystemError.h"

namespace veltrane::winui {

DibSection::DibSection(std::int32_t width, std::int32_t height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // rows from the top
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ::SetLastError(0);
    bitmap_ = UniqueBitmap(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap_ || !bits) {
        // A refusal without an error code is a picture GDI cannot make.
        if (::GetLastError() == 0) throw rtl::EInvalidGraphic();
        ThrowLastError("CreateDIBSection");
    }
    bits_ = static_cast<std::uint8_t*>(bits);
    width_ = width;
    height_ = height;
}

}  // namespace veltrane::winui
