#include "winui/ListView.h"

#include <commctrl.h>

#include <algorithm>

#include "rtl/Errors.h"
#include "winui/Form.h"

namespace veltrane::winui {

namespace {

// The list-view class is registered by the common controls once per process.
Form& WithListViewClass(Form& form) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    return form;
}

}  // namespace

ListView::ListView(Form& form, Control* parent, DesignRect rect, FontKind font)
    : Control(WithListViewClass(form), parent, WC_LISTVIEWW, WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
              WS_EX_CLIENTEDGE, L"", rect, font) {
    ListView_SetExtendedListViewStyle(hwnd_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
}

void ListView::SetColumns(std::vector<Column> columns) {
    while (ListView_DeleteColumn(hwnd_, 0)) {
    }
    columns_ = std::move(columns);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        col.fmt = columns_[i].alignRight && i > 0 ? LVCFMT_RIGHT : LVCFMT_LEFT;  // the first column is always left
        col.cx = form_.Scale(columns_[i].designWidth);
        col.pszText = const_cast<wchar_t*>(columns_[i].title.c_str());
        col.iSubItem = static_cast<int>(i);
        if (::SendMessageW(hwnd_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&col)) < 0)
            throw rtl::Exception("Unable to insert a column");
    }
}

std::int32_t ListView::Count() const { return static_cast<std::int32_t>(ListView_GetItemCount(hwnd_)); }

void ListView::AddRow(std::span<const std::wstring> cells) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = Count();
    item.pszText = const_cast<wchar_t*>(cells.empty() ? L"" : cells[0].c_str());
    const int at = static_cast<int>(::SendMessageW(hwnd_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) throw rtl::Exception("Unable to insert a line");
    const std::size_t n = std::min(cells.size(), columns_.size());
    for (std::size_t c = 1; c < n; ++c) {
        LVITEMW sub{};
        sub.iSubItem = static_cast<int>(c);
        sub.pszText = const_cast<wchar_t*>(cells[c].c_str());
        ::SendMessageW(hwnd_, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
}

void ListView::Clear() { ListView_DeleteAllItems(hwnd_); }

std::wstring ListView::Cell(std::int32_t row, int column) const {
    if (row < 0 || row >= Count()) throw rtl::EStringListError(row);
    std::wstring text(256, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto n = static_cast<std::size_t>(
            ::SendMessageW(hwnd_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        if (n + 1 < text.size()) {
            text.resize(n);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

void ListView::Reveal(std::int32_t row) { ListView_EnsureVisible(hwnd_, row, FALSE); }

void ListView::Layout() {
    Control::Layout();
    for (std::size_t i = 0; i < columns_.size(); ++i)
        ListView_SetColumnWidth(hwnd_, static_cast<int>(i), form_.Scale(columns_[i].designWidth));
}

}  // namespace veltrane::winui
