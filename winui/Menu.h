#pragma once
// A menu bar or popup with command items, submenus and check marks.
#include <windows.h>

#include <string>

#include "winui/Handles.h"

namespace veltrane::winui {

class Menu {
public:
    Menu() = default;
    static Menu Bar();
    static Menu Popup();

    void AddItem(UINT id, const std::string& caption);
    // The submenu becomes part of this menu (and is destroyed with it).
    void AddSubmenu(Menu submenu, const std::string& caption);

    void SetChecked(UINT id, bool checked);
    bool Checked(UINT id) const;

    HMENU Handle() const { return handle_; }
    // Hands ownership to a window (SetMenu) or a parent menu; the handle stays usable.
    HMENU Release() { return owned_.release(); }

private:
    explicit Menu(HMENU h) : owned_(h), handle_(h) {}
    UniqueMenu owned_;
    HMENU handle_ = nullptr;
};

}  // namespace veltrane::winui
