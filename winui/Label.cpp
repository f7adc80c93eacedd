#include "winui/Label.h"

#include "winui/Form.h"
#include "winui/Strings.h"

namespace veltrane::winui {

Label::Label(Form& form, Control* parent, const std::string& text, int left, int top, FontKind font)
    : Control(form, parent, L"Static", SS_LEFT | SS_NOPREFIX, 0, Widen(text), DesignRect{left, top, 0, 0}, font) {
    Layout();
}

void Label::SetTextW(const std::wstring& text) {
    Control::SetTextW(text);
    Layout();
}

void Label::Layout() {
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form_.Font(font_)), FALSE);
    const std::wstring text = WindowTextW(hwnd_);
    WindowDc dc(hwnd_);
    Selected font(dc.get(), form_.Font(font_));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc.get(), &tm);
    SIZE size{0, tm.tmHeight};
    if (!text.empty()) ::GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
    ::SetWindowPos(hwnd_, nullptr, form_.Scale(design_.left), form_.Scale(design_.top), size.cx, tm.tmHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

}  // namespace veltrane::winui
