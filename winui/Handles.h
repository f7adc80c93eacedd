#pragma once
// Owning handles for the Win32 objects our windows hold, built on Unique.
#include <windows.h>

#include "winui/Unique.h"

namespace veltrane::winui {

namespace detail {
inline void DestroyHwnd(HWND h) { ::DestroyWindow(h); }
inline void DeleteGdi(HGDIOBJ h) { ::DeleteObject(h); }
inline void DeleteFontHandle(HFONT h) { ::DeleteObject(h); }
inline void DeleteBitmapHandle(HBITMAP h) { ::DeleteObject(h); }
inline void DeleteBrushHandle(HBRUSH h) { ::DeleteObject(h); }
inline void DestroyMenuHandle(HMENU h) { ::DestroyMenu(h); }
inline void DestroyIconHandle(HICON h) { ::DestroyIcon(h); }
inline void DeleteDcHandle(HDC h) { ::DeleteDC(h); }
}  // namespace detail

using UniqueHwnd = Unique<HWND, &detail::DestroyHwnd>;
using UniqueFont = Unique<HFONT, &detail::DeleteFontHandle>;
using UniqueBitmap = Unique<HBITMAP, &detail::DeleteBitmapHandle>;
using UniqueBrush = Unique<HBRUSH, &detail::DeleteBrushHandle>;
using UniqueMenu = Unique<HMENU, &detail::DestroyMenuHandle>;
using UniqueIcon = Unique<HICON, &detail::DestroyIconHandle>;
using UniqueMemoryDc = Unique<HDC, &detail::DeleteDcHandle>;

// GetDC/ReleaseDC for one window (or the screen when hwnd is null).
class WindowDc {
public:
    explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~WindowDc() {
        if (dc_) ::ReleaseDC(hwnd_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// BeginPaint/EndPaint.
class PaintDc {
public:
    explicit PaintDc(HWND hwnd) : hwnd_(hwnd) { ::BeginPaint(hwnd, &ps_); }
    ~PaintDc() { ::EndPaint(hwnd_, &ps_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC get() const { return ps_.hdc; }
    const PAINTSTRUCT& info() const { return ps_; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
};

// Selects an object into a DC and puts the previous one back.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(::SelectObject(dc, obj)) {}
    ~Selected() {
        if (old_) ::SelectObject(dc_, old_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace veltrane::winui
