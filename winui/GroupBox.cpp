#include "winui/GroupBox.h"

#include <commctrl.h>

#include "winui/Form.h"
#include "winui/Strings.h"
#include "winui/SystemError.h"

namespace veltrane::winui {

GroupBox::GroupBox(Form& form, Control* parent, const std::string& caption, DesignRect rect, FontKind font)
    : Control(form, parent, L"Button", BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, Widen(caption), rect, font) {
    if (!::SetWindowSubclass(hwnd_, &GroupBox::SubclassProc, 1, 0)) ThrowLastError("SetWindowSubclass");
}

LRESULT CALLBACK GroupBox::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) noexcept {
    switch (msg) {
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
        // Handlers belong to the form, as if the controls sat on it directly.
        return ::SendMessageW(::GetAncestor(hwnd, GA_ROOT), msg, wp, lp);
    case WM_ERASEBKGND: {
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        ::FillRect(reinterpret_cast<HDC>(wp), &rc, ::GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_NCHITTEST:
        return HTCLIENT;  // opaque to the mouse: nothing under the group is reachable through it
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
        return 0;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(hwnd, &GroupBox::SubclassProc, 1);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace veltrane::winui
