#include "winui/Control.h"

#include "winui/Form.h"
#include "winui/Strings.h"
#include "winui/SystemError.h"

namespace veltrane::winui {

Control::Control(Form& form, Control* parent, const wchar_t* className, DWORD style, DWORD exStyle,
                 const std::wstring& text, DesignRect rect, FontKind font)
    : form_(form), design_(rect), font_(font) {
    const HWND parentHwnd = parent ? parent->Handle() : form.Handle();
    hwnd_ = ::CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                              form.Scale(rect.left), form.Scale(rect.top), form.Scale(rect.width), form.Scale(rect.height),
                              parentHwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(form.NextControlId())),
                              ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) ThrowLastError("CreateWindowExW");
    // New children go to the bottom of the z-order; the design stacks later ones on top.
    ::SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    form.Register(*this);
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font(font_)), FALSE);
}

std::string Control::Text() const { return WindowText(hwnd_); }

void Control::SetText(const std::string& utf8) { SetTextW(Widen(utf8)); }

void Control::SetTextW(const std::wstring& text) {
    if (!::SetWindowTextW(hwnd_, text.c_str())) ThrowLastError("SetWindowTextW");
}

void Control::Layout() {
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form_.Font(font_)), FALSE);
    ::SetWindowPos(hwnd_, nullptr, form_.Scale(design_.left), form_.Scale(design_.top), form_.Scale(design_.width),
                   form_.Scale(design_.height), SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace veltrane::winui
