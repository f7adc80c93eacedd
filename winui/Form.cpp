#include "winui/Form.h"

#include <algorithm>

#include "winui/Application.h"
#include "winui/SystemError.h"

namespace veltrane::winui {

namespace {
constexpr wchar_t kFormClass[] = L"VeltraneForm";
}

Form::Form(const std::wstring& caption, DesignRect bounds, CloseAction onClose) : bounds_(bounds), onClose_(onClose) {
    CreateHandle(kFormClass, 0, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, caption.c_str(), bounds.left, bounds.top,
                 bounds.width, bounds.height, nullptr, nullptr);
    // Designed at 96 DPI; on a scaled monitor place and size it for that monitor's DPI.
    dpi_ = static_cast<int>(::GetDpiForWindow(Handle()));
    if (dpi_ <= 0) dpi_ = 96;
    if (dpi_ != 96)
        ::SetWindowPos(Handle(), nullptr, Scale(bounds.left), Scale(bounds.top), Scale(bounds.width), Scale(bounds.height),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    CreateFonts();
    if (Application* app = Application::Current()) app->AddForm(*this);
}

Form::~Form() {
    if (Application* app = Application::Current()) app->RemoveForm(*this);
}

void Form::CreateFonts() {
    const auto make = [&](int weight) {
        UniqueFont f(::CreateFontW(-::MulDiv(8, dpi_, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                   L"MS Sans Serif"));
        if (!f) ThrowLastError("CreateFontW");
        return f;
    };
    regular_ = make(FW_NORMAL);
    bold_ = make(FW_BOLD);
}

void Form::Show() {
    ::ShowWindow(Handle(), SW_SHOW);
    ::SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(Handle());
}

void Form::OnClick(const Control& button, std::function<void()> handler) { clicks_[button.Handle()] = std::move(handler); }

void Form::OnMenu(UINT id, std::function<void()> handler) { menuHandlers_[id] = std::move(handler); }

void Form::SetMenuBar(Menu bar) {
    menu_ = std::move(bar);
    if (!::SetMenu(Handle(), menu_.Handle())) ThrowLastError("SetMenu");
    menu_.Release();  // the window destroys it
}

Control* Form::ControlOf(HWND hwnd) const {
    const auto it = std::find_if(controls_.begin(), controls_.end(), [&](Control* c) { return c->Handle() == hwnd; });
    return it == controls_.end() ? nullptr : *it;
}

void Form::MoveFocus(bool backwards) {
    if (tabOrder_.empty()) return;
    const HWND focus = ::GetFocus();
    const auto n = static_cast<std::ptrdiff_t>(tabOrder_.size());
    std::ptrdiff_t at = -1;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (tabOrder_[static_cast<std::size_t>(i)]->Handle() == focus) at = i;
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        std::ptrdiff_t i = at < 0 ? (backwards ? n - step : step - 1) : (at + (backwards ? -step : step)) % n;
        if (i < 0) i += n;
        const HWND next = tabOrder_[static_cast<std::size_t>(i)]->Handle();
        // Covered controls (the write list under its group box) still take the focus.
        if (::IsWindowEnabled(next) && (::GetWindowLongW(next, GWL_STYLE) & WS_VISIBLE)) {
            ::SetFocus(next);
            // An edit field reached by TAB has its text selected, as in a dialog.
            if (::SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageW(next, EM_SETSEL, 0, -1);
            return;
        }
    }
}

bool Form::DialogKey(const MSG& msg) {
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    const bool alt = ::GetKeyState(VK_MENU) < 0;
    const bool shift = ::GetKeyState(VK_SHIFT) < 0;
    if (ctrl && !alt && !shift)
        if (const auto it = shortcuts_.find(msg.wParam); it != shortcuts_.end()) {
            ::SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(it->second, 0), 0);
            return true;
        }
    if (ctrl || alt) return false;
    if (msg.wParam == VK_TAB) {
        MoveFocus(shift);
        return true;
    }
    if (msg.wParam == VK_RETURN && !shift) {
        const HWND focus = ::GetFocus();
        const HWND button = clicks_.count(focus) ? focus : defaultButton_;
        if (button && clicks_.count(button))
            // Through the window procedure, so a failing handler ends at its thunk.
            ::SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                           reinterpret_cast<LPARAM>(button));
        return true;
    }
    return false;
}

LRESULT Form::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus && ::IsChild(Handle(), focus)) savedFocus_ = focus;
        } else if (!HIWORD(wp)) {
            if (savedFocus_ && ::IsWindow(savedFocus_) && ::IsChild(Handle(), savedFocus_))
                ::SetFocus(savedFocus_);
            else if (!tabOrder_.empty())
                ::SetFocus(tabOrder_.front()->Handle());
            else
                ::SetFocus(Handle());
        }
        return 0;
    case WM_COMMAND:
        if (lp != 0) {
            if (HIWORD(wp) == BN_CLICKED)
                if (const auto it = clicks_.find(reinterpret_cast<HWND>(lp)); it != clicks_.end()) {
                    const auto handler = it->second;  // a handler may replace handlers
                    handler();
                }
            return 0;
        }
        if (HIWORD(wp) == 0)
            if (const auto it = menuHandlers_.find(LOWORD(wp)); it != menuHandlers_.end()) {
                const auto handler = it->second;
                handler();
            }
        return 0;
    case WM_DRAWITEM: {
        const auto& dis = *reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (dis.CtlType != ODT_MENU)
            if (Control* c = ControlOf(dis.hwndItem); c && c->DrawItem(dis)) return TRUE;
        return Default(msg, wp, lp);
    }
    case WM_CLOSE:
        if (onClose_ == CloseAction::Hide)
            ::ShowWindow(Handle(), SW_HIDE);
        else
            ::DestroyWindow(Handle());
        return 0;
    case WM_DESTROY:
        if (onClose_ == CloseAction::Quit) ::PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wp);
        CreateFonts();
        const auto* r = reinterpret_cast<const RECT*>(lp);
        ::SetWindowPos(Handle(), nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        for (Control* c : controls_) c->Layout();
        ::RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
        return 0;
    }
    default:
        return Default(msg, wp, lp);
    }
}

}  // namespace veltrane::winui
