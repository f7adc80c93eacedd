// A click target for the DPI tests, in a process of its own so that it can have an awareness
// other than the driver's: dpi-target.exe unaware|system|aware WINDOW_X WINDOW_Y BUTTON_X BUTTON_Y
// (window position on screen and button position in the client area, in its own coordinates).
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "DpiTarget.h"

namespace {

using namespace e2e::dpi_target;

HWND gButton = nullptr;
int gClicks = 0;
POINT gLastClick{};

POINT ButtonCentre(HWND top) {
    RECT r{};
    GetWindowRect(gButton, &r);
    POINT p{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
    MapWindowPoints(gButton, top, &p, 1);
    ClientToScreen(top, &p);
    return p;
}

LRESULT CALLBACK TargetProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_COMMAND:
        if (HIWORD(w) == BN_CLICKED) {
            ++gClicks;
            const DWORD pos = GetMessagePos();
            gLastClick = POINT{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
            return 0;
        }
        break;
    case kButtonCentre: return Pack(ButtonCentre(h));
    case kPlacePointer: {
        const POINT p = ButtonCentre(h);
        SetCursorPos(p.x, p.y);
        return Pack(p);
    }
    case kClicks: return gClicks;
    case kLastClickPos: return Pack(gLastClick);
    case kPointer: {
        POINT p{};
        GetCursorPos(&p);
        return Pack(p);
    }
    case kWindowDpi: return static_cast<LRESULT>(GetDpiForWindow(h));
    case kAwareness: return GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext());
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 6) return 2;
    DPI_AWARENESS wanted;
    if (std::wcscmp(argv[1], L"unaware") == 0) wanted = DPI_AWARENESS_UNAWARE;
    else if (std::wcscmp(argv[1], L"system") == 0) wanted = DPI_AWARENESS_SYSTEM_AWARE;
    else if (std::wcscmp(argv[1], L"aware") == 0) wanted = DPI_AWARENESS_PER_MONITOR_AWARE;
    else return 2;
    // Wine 8 makes every process per-monitor aware before main and refuses to change that, so
    // the thread that creates the windows takes the awareness (windows keep their creator's).
    // Per-monitor v2 where the system knows it, else per-monitor.
    const DPI_AWARENESS_CONTEXT contexts[] = {DPI_AWARENESS_CONTEXT_UNAWARE, DPI_AWARENESS_CONTEXT_SYSTEM_AWARE,
                                              DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2,
                                              DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE};
    for (DPI_AWARENESS_CONTEXT context : contexts) {
        if (GetAwarenessFromDpiAwarenessContext(context) != wanted) continue;
        if (SetProcessDpiAwarenessContext(context) || SetThreadDpiAwarenessContext(context)) break;
    }
    if (GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) != wanted) return 3;
    const int wx = _wtoi(argv[2]), wy = _wtoi(argv[3]), bx = _wtoi(argv[4]), by = _wtoi(argv[5]);
    LocalFree(argv);

    WNDCLASSW wc{};
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"VeltraneDpiTarget";
    RegisterClassW(&wc);
    // No frame: the client area starts at the window's position, so the button's place on screen
    // follows from the arguments alone.
    HWND top = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, kTitle, WS_POPUP | WS_VISIBLE, wx, wy,
                               bx + kButtonWidth + 20, by + kButtonHeight + 20, nullptr, nullptr, instance, nullptr);
    if (!top) return 4;
    gButton = CreateWindowExW(0, L"Button", L"Write", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, bx, by, kButtonWidth,
                              kButtonHeight, top, nullptr, instance, nullptr);
    if (!gButton) return 4;
    SetForegroundWindow(top);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
