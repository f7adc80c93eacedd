#pragma once
// What the DPI target program (dpi_target.cpp) answers: a top-level window with one push button,
// in a process of the awareness named on its command line. Every point it gives is in its own
// coordinates, packed as two signed 16-bit halves; a driver asks by SendMessageTimeout.
#include <windows.h>

namespace e2e::dpi_target {

inline constexpr const wchar_t* kTitle = L"Veltrane DPI target";
inline constexpr int kButtonWidth = 90;
inline constexpr int kButtonHeight = 30;

// The button's centre after ClientToScreen; with kPlacePointer the target also moves the pointer
// there, as an operator would put it on the button the target shows.
inline constexpr UINT kButtonCentre = WM_APP + 1;
inline constexpr UINT kPlacePointer = WM_APP + 2;
inline constexpr UINT kClicks = WM_APP + 3;          // BN_CLICKED count
inline constexpr UINT kLastClickPos = WM_APP + 4;    // message position of the last BN_CLICKED
inline constexpr UINT kPointer = WM_APP + 5;         // GetCursorPos
inline constexpr UINT kWindowDpi = WM_APP + 6;       // GetDpiForWindow of the top-level window
inline constexpr UINT kAwareness = WM_APP + 7;       // DPI_AWARENESS of the window's thread

inline LRESULT Pack(POINT p) {
    return static_cast<LRESULT>(static_cast<DWORD>(static_cast<WORD>(p.x)) |
                                (static_cast<DWORD>(static_cast<WORD>(p.y)) << 16));
}
inline POINT Unpack(LRESULT r) {
    const auto v = static_cast<DWORD>(r);
    return POINT{static_cast<short>(LOWORD(v)), static_cast<short>(HIWORD(v))};
}

}  // namespace e2e::dpi_target
