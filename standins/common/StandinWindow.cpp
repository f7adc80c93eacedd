#include "standins/common/StandinWindow.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "standins/common/Standin.h"

namespace veltrane::standins {

void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, int colour, const std::string& what,
                         bool allowExisting) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(colour + 1));
    wc.lpszClassName = name;
    if (!::RegisterClassExW(&wc) && !(allowExisting && ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS))
        ThrowLastError(what);
}

StandinWindow::~StandinWindow() {
    if (!hwnd_) return;
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
}

void StandinWindow::RegisterStandinClass(HINSTANCE instance, const wchar_t* name, int colour, const std::string& what) {
    RegisterWindowClass(instance, name, WindowProc, colour, what);
}

void StandinWindow::CreateTopLevel(HINSTANCE instance, DWORD exStyle, const wchar_t* className, const wchar_t* title,
                                   DWORD style, POINT pos, SIZE size, const std::string& what) {
    instance_ = instance;
    if (!::CreateWindowExW(exStyle, className, title, style, pos.x, pos.y, size.cx, size.cy, nullptr, nullptr, instance,
                           this))
        ThrowLastError("CreateWindowEx " + what);
}

void StandinWindow::Destroy() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

LRESULT CALLBACK StandinWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    auto* self = reinterpret_cast<StandinWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<StandinWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        self->hwnd_ = nullptr;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    try {
        return self->Handle(msg, wp, lp);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", self->program_, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", self->program_);
    }
    // A failure while building the window fails its creation; later ones only lose that message.
    return msg == WM_CREATE ? -1 : 0;
}

}  // namespace veltrane::standins
