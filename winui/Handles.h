#pragma once
// Owning handles for the Win32 objects our programs hold, built on UniqueAny.
#include <windows.h>

#include "winui/Unique.h"

namespace veltrane::winui {

namespace detail {
template <class T>
constexpr T Null() { return T{}; }
inline HANDLE InvalidHandle() { return INVALID_HANDLE_VALUE; }
inline void CloseKernel(HANDLE h) { ::CloseHandle(h); }
inline void CloseFind(HANDLE h) { ::FindClose(h); }
inline void DeleteGdi(HGDIOBJ h) { ::DeleteObject(h); }
inline void DestroyMenuHandle(HMENU h) { ::DestroyMenu(h); }
inline void DeleteDcHandle(HDC h) { ::DeleteDC(h); }
inline void CloseKey(HKEY k) { ::RegCloseKey(k); }
inline void FreeGlobal(HGLOBAL h) { ::GlobalFree(h); }
}  // namespace detail

template <class T, auto Close, auto Invalid = &detail::Null<T>>
using UniqueHandleOf = UniqueAny<HandlePolicy<T, Close, Invalid>>;

// Kernel objects whose "none" is null: processes, threads, events, file mappings.
using UniqueHandle = UniqueHandleOf<HANDLE, &detail::CloseKernel>;
// CreateFile's result: "none" is INVALID_HANDLE_VALUE.
using UniqueFile = UniqueHandleOf<HANDLE, &detail::CloseKernel, &detail::InvalidHandle>;
// FindFirstFile's result: closed with FindClose, "none" is INVALID_HANDLE_VALUE.
using UniqueFind = UniqueHandleOf<HANDLE, &detail::CloseFind, &detail::InvalidHandle>;
using UniqueFont = UniqueHandleOf<HFONT, &detail::DeleteGdi>;
using UniqueBitmap = UniqueHandleOf<HBITMAP, &detail::DeleteGdi>;
using UniqueMenu = UniqueHandleOf<HMENU, &detail::DestroyMenuHandle>;
using UniqueMemoryDc = UniqueHandleOf<HDC, &detail::DeleteDcHandle>;
using UniqueKey = UniqueHandleOf<HKEY, &detail::CloseKey>;
// GlobalAlloc's memory, until another owner (the clipboard) takes it over.
using UniqueGlobal = UniqueHandleOf<HGLOBAL, &detail::FreeGlobal>;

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
