#pragma once
// Base of our own top-level windows: a noexcept static window procedure that stores `this` at
// WM_NCCREATE and hands each message to HandleMessage. A failure that escapes a handler ends
// at the thunk, where the failure hook OnHandlerFailure decides what it does (the program's
// windows show the error box); it never unwinds through user32.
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
    // The two steps of CreateHandle for a caller that names its own failures: false with the
    // system's last error. `background` is a COLOR_* system colour; a class this process has
    // registered already counts as registered. A WM_CREATE handler that fails fails the creation.
    static bool RegisterClassOnce(const wchar_t* className, int background) noexcept;
    bool TryCreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* caption, int x, int y,
                         int w, int h, HWND parent, HMENU menu) noexcept;
    void Destroy();
    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    // The failure hook: called inside the catch of a failure that escaped HandleMessage(msg);
    // its result is the message's. By default the error box, and 0.
    virtual LRESULT OnHandlerFailure(UINT msg) noexcept;
    LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProcW(hwnd_, msg, wp, lp); }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    HWND hwnd_ = nullptr;
};

}  // namespace veltrane::winui
