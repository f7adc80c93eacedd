#include "desktop/DesktopWindows.h"

#include <windows.h>

#include "winui/Strings.h"

namespace veltrane {

namespace {
HWND AsHwnd(WindowHandle h) { return reinterpret_cast<HWND>(h); }
WindowHandle AsHandle(HWND h) { return reinterpret_cast<WindowHandle>(h); }
}  // namespace

WindowHandle DesktopWindows::WindowAt(ScreenPoint p) { return AsHandle(::WindowFromPoint(POINT{p.x, p.y})); }

WindowHandle DesktopWindows::TopLevelOf(WindowHandle w) { return w ? AsHandle(::GetAncestor(AsHwnd(w), GA_ROOT)) : 0; }

void DesktopWindows::BringToFront(WindowHandle topLevel) {
    const HWND w = AsHwnd(topLevel);
    if (!::IsWindow(w)) return;
    // Raised in place: neither moved nor sized, a minimised window stays as it is.
    ::SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
    ::SetForegroundWindow(w);
}

std::string DesktopWindows::TitleOf(WindowHandle w) { return winui::WindowText(AsHwnd(w)); }

}  // namespace veltrane
