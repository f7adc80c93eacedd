#include "winui/Menu.h"

#include "winui/Strings.h"
#include "winui/SystemError.h"

namespace veltrane::winui {

Menu Menu::Bar() {
    const HMENU h = ::CreateMenu();
    if (!h) ThrowLastError("CreateMenu");
    return Menu(h);
}

Menu Menu::Popup() {
    const HMENU h = ::CreatePopupMenu();
    if (!h) ThrowLastError("CreatePopupMenu");
    return Menu(h);
}

void Menu::AddItem(UINT id, const std::string& caption) {
    if (!::AppendMenuW(handle_, MF_STRING, id, Widen(caption).c_str())) ThrowLastError("AppendMenuW");
}

void Menu::AddSubmenu(Menu submenu, const std::string& caption) {
    if (!::AppendMenuW(handle_, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu.Handle()), Widen(caption).c_str()))
        ThrowLastError("AppendMenuW");
    submenu.Release();
}

void Menu::SetChecked(UINT id, bool checked) {
    ::CheckMenuItem(handle_, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool Menu::Checked(UINT id) const {
    const UINT state = ::GetMenuState(handle_, id, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

}  // namespace veltrane::winui
