#include "capture/win/ControlPanelLink.h"

#include <windows.h>

#include <cstring>

#include "winui/EnumChildren.h"

namespace veltrane {

namespace {
HWND AsHwnd(WindowHandle h) { return reinterpret_cast<HWND>(h); }
}  // namespace

WindowHandle ControlPanelLink::FindControlPanel() {
    return reinterpret_cast<WindowHandle>(FindWindowA(nullptr, kControlPanelTitle));
}

void ControlPanelLink::CollectEditFields(WindowHandle panel, SweepState& sweep) {
    // Every descendant, in the platform's order; only the exact class name "Edit" counts.
    winui::ForEachChildWindow(AsHwnd(panel), [&](HWND child) {
        char name[128];
        std::memset(name, 0, sizeof name);
        GetClassNameA(child, name, sizeof name);
        if (std::strcmp(name, "Edit") == 0) sweep.StoreEditHandle(reinterpret_cast<WindowHandle>(child));
        return true;
    });
}

void ControlPanelLink::WriteRow(const SweepState& sweep, const std::string& reg, const std::string& value) {
    // Slot 1 takes the register, slot 2 the value; an empty slot reaches no window.
    SendMessageA(AsHwnd(sweep.editHandles[SweepState::kRegisterSlot]), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reg.c_str()));
    SendMessageA(AsHwnd(sweep.editHandles[SweepState::kValueSlot]), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

void ControlPanelLink::ClickAt(ScreenPoint p) {
    SetCursorPos(p.x, p.y);
    // No movement flags: press and release happen where the pointer now stands.
    mouse_event(MOUSEEVENTF_LEFTDOWN, static_cast<DWORD>(p.x), static_cast<DWORD>(p.y), 0, GetMessageExtraInfo());
    mouse_event(MOUSEEVENTF_LEFTUP, static_cast<DWORD>(p.x), static_cast<DWORD>(p.y), 0, GetMessageExtraInfo());
}

}  // namespace veltrane
