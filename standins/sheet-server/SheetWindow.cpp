#include "standins/sheet-server/SheetWindow.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "standins/common/Standin.h"
#include "standins/sheet-server/SheetObjects.h"

namespace veltrane::standins {

namespace {

int g_visible = 0;
int g_windows = 0;
constexpr POINT kFirstPos{40, 560};
constexpr int kCascade = 28;

void RegisterOnce(HINSTANCE instance, WNDPROC proc) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = SheetWindow::kClassName;
    if (!::RegisterClassExW(&wc)) ThrowLastError("RegisterClassEx sheet window");
    registered = true;
}

}  // namespace

SheetWindow::SheetWindow(Application& owner) : owner_(owner) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    RegisterOnce(instance, WindowProc);
    const int step = (g_windows++ % 8) * kCascade;
    if (!::CreateWindowExW(0, kClassName, kTitlePrefix, WS_OVERLAPPEDWINDOW, kFirstPos.x + step, kFirstPos.y + step,
                           420, 260, nullptr, nullptr, instance, this))
        ThrowLastError("CreateWindowEx sheet window");
}

SheetWindow::~SheetWindow() {
    Show(false);
    if (hwnd_) ::DestroyWindow(hwnd_);
}

int SheetWindow::VisibleCount() { return g_visible; }

void SheetWindow::Show(bool visible) {
    if (visible == visible_ || !hwnd_) return;
    visible_ = visible;
    g_visible += visible ? 1 : -1;
    ::ShowWindow(hwnd_, visible ? SW_SHOWNORMAL : SW_HIDE);
}

void SheetWindow::Update(const std::wstring& newestBook, const std::vector<std::wstring>& lines) {
    const std::wstring title = newestBook.empty() ? std::wstring(kTitlePrefix) : kTitlePrefix + (L" - " + newestBook);
    ::SetWindowTextW(hwnd_, title.c_str());
    ::SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    for (const auto& line : lines) ::SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

LRESULT CALLBACK SheetWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    auto* self = reinterpret_cast<SheetWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<SheetWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    try {
        return self->Handle(msg, wp, lp);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sheet-server: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "sheet-server: unexpected failure\n");
    }
    return msg == WM_CREATE ? -1 : 0;
}

LRESULT SheetWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_SIZE:
        OnSize(LOWORD(lp), HIWORD(lp));
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_NCDESTROY: {
        HWND hwnd = std::exchange(hwnd_, nullptr);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    }
    return ::DefWindowProcW(hwnd_, msg, wp, lp);
}

void SheetWindow::OnCreate() {
    list_ = ::CreateWindowExW(0, L"ListBox", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 0,
                              0, hwnd_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!list_) ThrowLastError("CreateWindowEx workbook list");
    ::SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

void SheetWindow::OnSize(int width, int height) { ::MoveWindow(list_, 0, 0, width, height, TRUE); }

void SheetWindow::OnClose() {
    // Hidden at once; the application hears of it from the message loop.
    Show(false);
    owner_.AddRef();
    if (!::PostThreadMessageW(::GetCurrentThreadId(), kMsgWindowClosed, 0,
                              reinterpret_cast<LPARAM>(static_cast<IDispatch*>(&owner_))))
        owner_.Release();
}

}  // namespace veltrane::standins
