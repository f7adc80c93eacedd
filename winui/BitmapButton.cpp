/*
 * Draws a push button by hand: frame, optional picture, caption and focus marks. The picture is
 * loaded once, in the constructor, where pixels of its key colour are overwritten with the button
 * face colour, so drawing needs only a plain copy and no mask. DrawItem then paints the whole
 * button from the state flags it is given, centring picture and caption as one group.
 */
#include "winui/BitmapButton.h"

#include "winui/Form.h"
#include "winui/Strings.h"
#include "winui/SystemError.h"

namespace veltrane::winui {

namespace {

// Loads a 24-bit picture as a DIB section and turns its transparent colour into button face.
UniqueBitmap LoadGlyph(int resource, SIZE& size) {
    UniqueBitmap bmp(static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource),
                                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!bmp) ThrowLastError("LoadImageW");
    DIBSECTION ds{};
    // Only 24-bit pixels can be walked three bytes at a time; a picture of another depth comes
    // back unchanged, with size left as it was.
    if (::GetObjectW(bmp.get(), sizeof ds, &ds) != sizeof ds || ds.dsBm.bmBitsPixel != 24 || !ds.dsBm.bmBits) return bmp;
    size = {ds.dsBm.bmWidth, ds.dsBm.bmHeight};
    auto* bits = static_cast<BYTE*>(ds.dsBm.bmBits);
    const bool bottomUp = ds.dsBmih.biHeight > 0;
    // Rows are padded to four bytes: 5 pixels take 15 bytes of colour but a stride of 16, so
    // stepping by the width alone would drift.
    const int stride = ds.dsBm.bmWidthBytes;
    // The picture's bottom row is the first in memory when it is stored bottom-up, otherwise the
    // last.
    BYTE* bottom = bits + (bottomUp ? 0 : static_cast<std::ptrdiff_t>(size.cy - 1) * stride);
    // Copied out, in blue, green, red order, because the loop overwrites this very pixel.
    const BYTE kb = bottom[0], kg = bottom[1], kr = bottom[2];
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < size.cy; ++y) {
        BYTE* p = bits + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < size.cx; ++x, p += 3)
            if (p[0] == kb && p[1] == kg && p[2] == kr) {
                p[0] = GetBValue(face);
                p[1] = GetGValue(face);
                p[2] = GetRValue(face);
            }
    }
    return bmp;
}

}  // namespace

BitmapButton::BitmapButton(Form& form, Control* parent, const std::string& caption, DesignRect rect, FontKind font, int glyphResource)
    : Control(form, parent, L"Button", WS_TABSTOP | BS_OWNERDRAW, 0, Widen(caption), rect, font) {
    if (glyphResource) glyph_ = LoadGlyph(glyphResource, glyphSize_);
}

bool BitmapButton::DrawItem(const DRAWITEMSTRUCT& dis) {
    const HDC dc = dis.hDC;
    RECT rc = dis.rcItem;
    const bool pressed = (dis.itemState & ODS_SELECTED) != 0;
    const bool focused = (dis.itemState & ODS_FOCUS) != 0;
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    if (focused) {
        // The focused button is the one ENTER presses: framed like a default button.
        ::FrameRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::InflateRect(&rc, -1, -1);
    }
    ::DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED | DFCS_FLAT : 0));
    if (pressed) ::OffsetRect(&rc, 1, 1);

    const std::wstring caption = WindowTextW(hwnd_);
    Selected font(dc, form_.Font(font_));
    SIZE text{};
    ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    const int spacing = glyph_ ? form_.Scale(4) : 0;
    const int total = glyphSize_.cx + spacing + text.cx;
    // With 100 pixels of room, a picture 16 wide, a gap of 4 and a caption of 40, total is 60: the
    // picture starts 20 in and the caption 40 in.
    int x = rc.left + (rc.right - rc.left - total) / 2;
    if (glyph_) {
        UniqueMemoryDc mem(::CreateCompatibleDC(dc));
        Selected pic(mem.get(), glyph_.get());
        const int y = rc.top + (rc.bottom - rc.top - glyphSize_.cy) / 2;
        ::BitBlt(dc, x, y, glyphSize_.cx, glyphSize_.cy, mem.get(), 0, 0, SRCCOPY);
        x += glyphSize_.cx + spacing;
    }
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(::IsWindowEnabled(hwnd_) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT tr{x, rc.top, x + text.cx, rc.bottom};
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (focused) {
        // Taken afresh from the item, since rc has been shrunk and perhaps shifted by now; the
        // focus rectangle thus stays put while the button is pressed.
        RECT fr = dis.rcItem;
        ::InflateRect(&fr, -form_.Scale(4), -form_.Scale(4));
        ::DrawFocusRect(dc, &fr);
    }
    return true;
}

}  // namespace veltrane::winui
