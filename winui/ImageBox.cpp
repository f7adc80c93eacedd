#include "winui/ImageBox.h"

#include <cstring>

#include "winui/Form.h"
#include "winui/SystemError.h"

namespace veltrane::winui {

ImageBox::ImageBox(Form& form, Control* parent, DesignRect rect)
    : Control(form, parent, L"Static", SS_BITMAP | SS_CENTERIMAGE, 0, L"", rect, FontKind::Regular) {}

void ImageBox::SetPicture(std::int32_t width, std::int32_t height, const std::uint8_t* bits) {
    UniqueBitmap next;
    if (width > 0 && height > 0) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;  // rows from the top
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        void* dst = nullptr;
        next = UniqueBitmap(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &dst, nullptr, 0));
        if (!next) ThrowLastError("CreateDIBSection");
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        std::memcpy(dst, bits, stride * static_cast<std::size_t>(height));
    }
    ::SendMessageW(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(next.get()));
    picture_ = std::move(next);
    if (picture_) pictureSize_ = {width, height};
    Layout();
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void ImageBox::Layout() {
    // A picture is drawn at its own size in device pixels; before one, the design area scales.
    if (pictureSize_.cx > 0)
        ::SetWindowPos(hwnd_, nullptr, form_.Scale(design_.left), form_.Scale(design_.top), pictureSize_.cx,
                       pictureSize_.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    else
        Control::Layout();
}

}  // namespace veltrane::winui
