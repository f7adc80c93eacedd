#pragma once
// Base of our own top-level windows: a noexcept static window procedure that stores `this` at
// WM_NCCREATE and hands each message to HandleMessage. A failure that escapes a handler ends
// at the thunk and goes to the error box; it never unwinds through user32.
#include <windows.h>

namespace veltrane::winui {

class Window {
public:
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    HWND Handle() const { return hwnd_; }

protected:
    Window() = default;
    // Registers the class on first use and creates the window; throws rtl::EOSError.
    void CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* caption, int x, int y, int w,
                      int h, HWND parent, HMENU menu);
    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProcW(hwnd_, msg, wp, lp); }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    HWND hwnd_ = nullptr;
};

}  // namespace veltrane::winui
