#include "winui/Window.h"

#include "winui/Application.h"
#include "winui/SystemError.h"

namespace veltrane::winui {

Window::~Window() {
    if (hwnd_) {
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
}

void Window::CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* caption, int x, int y,
                          int w, int h, HWND parent, HMENU menu) {
    if (!RegisterClassOnce(className, COLOR_BTNFACE)) ThrowLastError("RegisterClassExW");
    if (!TryCreateHandle(className, exStyle, style, caption, x, y, w, h, parent, menu))
        ThrowLastError("CreateWindowExW");
}

bool Window::RegisterClassOnce(const wchar_t* className, int background) noexcept {
    const HINSTANCE inst = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    if (::GetClassInfoExW(inst, className, &wc)) return true;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Window::Proc;
    wc.hInstance = inst;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
    wc.hIcon =
        static_cast<HICON>(::LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm = static_cast<HICON>(::LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    wc.lpszClassName = className;
    return ::RegisterClassExW(&wc) != 0;
}

bool Window::TryCreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* caption, int x, int y,
                             int w, int h, HWND parent, HMENU menu) noexcept {
    return ::CreateWindowExW(exStyle, className, caption, style, x, y, w, h, parent, menu, ::GetModuleHandleW(nullptr),
                             this) != nullptr;
}

void Window::Destroy() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

LRESULT Window::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) { return Default(msg, wp, lp); }

LRESULT Window::OnHandlerFailure(UINT) noexcept {
    ShowCurrentException();
    return 0;
}

LRESULT CALLBACK Window::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    try {
        return self->HandleMessage(msg, wp, lp);
    } catch (...) {
        return self->OnHandlerFailure(msg);
    }
}

}  // namespace veltrane::winui
