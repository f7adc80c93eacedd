#include "desktop/RunPump.h"

#include <algorithm>
#include <cstdio>

namespace veltrane {

namespace {


bool IsInput(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           (msg >= WM_NCMOUSEMOVE && msg <= WM_NCXBUTTONDBLCLK);
}

// A close request for one of our windows, given as input: the title bar's close button or
// Alt+F4. Asked of the window it is for, as the system would, so that window decides.
bool IsCloseRequest(const MSG& msg) {
    if (msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTCLOSE) return true;
    return msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 && (msg.lParam & (1 << 29));
}

}  // namespace

RunPump::RunPump(HWND owner, const bool& stopAsked) : owner_(owner), stopAsked_(stopAsked) {
    // Bare Esc, taken from every other program while the run lasts: during a run our window is
    // rarely in front (the clicks activate the other programs).
    hotKey_ = ::RegisterHotKey(owner_, kStopHotKey, MOD_NOREPEAT, VK_ESCAPE) != FALSE;
    (void)::GetAsyncKeyState(VK_ESCAPE);  // forget a press from before the run
}

RunPump::~RunPump() {
    DropInput();
    if (hotKey_) ::UnregisterHotKey(owner_, kStopHotKey);
    if (quit_) ::PostQuitMessage(quitCode_);
}

void RunPump::DropInput() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {}
    while (::PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {}
    while (::PeekMessageW(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK, PM_REMOVE)) {}
}

void RunPump::Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Handed back to the message loop once the run has ended.
            quit_ = true;
            quitCode_ = static_cast<int>(msg.wParam);
            stopped_ = true;
            continue;
        }
        if (msg.message == WM_HOTKEY && msg.wParam == kStopHotKey) {
            stopped_ = true;
            continue;
        }
        if (IsCloseRequest(msg) && msg.hwnd) {
            ::PostMessageW(::GetAncestor(msg.hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
            continue;
        }
        if (IsInput(msg.message)) {
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) stopped_ = true;
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (::GetAsyncKeyState(VK_ESCAPE) & 0x8001) stopped_ = true;
    if (stopAsked_) stopped_ = true;
}

bool RunPump::Wait(std::uint32_t ms) {
    const ULONGLONG end = ::GetTickCount64() + ms;
    for (;;) {
        Pump();
        if (stopped_) return false;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) return true;
        const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(kSliceMs, end - now));
        ::MsgWaitForMultipleObjectsEx(0, nullptr, slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

std::string RunPump::LocalTimeText() {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

}  // namespace veltrane
