#include "winui/ListBox.h"

#include "rtl/Errors.h"
#include "rtl/ScopeExit.h"
#include "winui/Form.h"
#include "winui/Strings.h"

namespace veltrane::winui {

namespace {

[[noreturn]] void ThrowInsertFailed() { throw rtl::Exception("Unable to insert a line"); }

}  // namespace

ListBox::ListBox(Form& form, Control* parent, DesignRect rect, FontKind font)
    : Control(form, parent, L"ListBox", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE, L"",
              rect, font) {}

std::int32_t ListBox::Count() const { return static_cast<std::int32_t>(::SendMessageW(hwnd_, LB_GETCOUNT, 0, 0)); }

void ListBox::Add(const std::string& text) {
    const std::wstring w = Widen(text);
    const LRESULT r = ::SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
    if (r == LB_ERR || r == LB_ERRSPACE) ThrowInsertFailed();
}

void ListBox::AddMany(std::span<const std::wstring> rows) {
    if (rows.empty()) return;
    std::size_t chars = 0;
    for (const auto& r : rows) chars += r.size() + 1;
    ::SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    // Drawing back on and repainted at the end, also on failure.
    const rtl::ScopeExit redraw([this] {
        ::SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
    });
    ::SendMessageW(hwnd_, LB_INITSTORAGE, rows.size(), static_cast<LPARAM>(chars * sizeof(wchar_t)));
    for (const auto& r : rows) {
        const LRESULT res = ::SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.c_str()));
        if (res == LB_ERR || res == LB_ERRSPACE) ThrowInsertFailed();
    }
}

void ListBox::Clear() { ::SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0); }

void ListBox::SetItemHeight(int designPixels) {
    itemHeight_ = designPixels;
    ::SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, MAKELPARAM(form_.Scale(designPixels), 0));
}

void ListBox::Layout() {
    Control::Layout();  // the new font resets the row height
    if (itemHeight_ > 0) ::SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, MAKELPARAM(form_.Scale(itemHeight_), 0));
}

}  // namespace veltrane::winui
