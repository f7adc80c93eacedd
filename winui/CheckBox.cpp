/*
 * Wraps the system's automatic check box, which flips its own tick; the state lives only in the
 * window, so it is read and set there by message.
 */
#include "winui/CheckBox.h"

#include "winui/Strings.h"

namespace veltrane::winui {

CheckBox::CheckBox(Form& form, Control* parent, const std::string& text, DesignRect rect, FontKind font, bool checked)
    : Control(form, parent, L"Button", WS_TABSTOP | BS_AUTOCHECKBOX, 0, Widen(text), rect, font) {
    SetChecked(checked);
}

bool CheckBox::Checked() const { return ::SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::SetChecked(bool checked) { ::SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }

}  // namespace veltrane::winui
