#include "desktop/ControlPanelLink.h"

#include <windows.h>

#include <algorithm>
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

namespace {

bool IsEditInside(HWND panel, WindowHandle slot) {
    const HWND field = AsHwnd(slot);
    if (!field || !::IsWindow(field) || !::IsChild(panel, field)) return false;
    char name[128];
    std::memset(name, 0, sizeof name);
    GetClassNameA(field, name, sizeof name);
    return std::strcmp(name, "Edit") == 0;
}

// One bounded send; a window that is hung or gone ends the wait instead of blocking the run.
PanelState Send(HWND target, UINT msg, LPARAM lp) {
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(target, msg, 0, lp, SMTO_ABORTIFHUNG | SMTO_NORMAL, kPanelAnswerMs, &result)) return PanelState::Alive;
    return ::IsWindow(target) ? PanelState::NotAnswering : PanelState::Gone;
}

}  // namespace

PanelState ControlPanelLink::CheckPanel(WindowHandle panel, const SweepState& sweep) {
    const HWND window = AsHwnd(panel);
    if (!::IsWindow(window)) return PanelState::Gone;
    if (!IsEditInside(window, sweep.editHandles[SweepState::kRegisterSlot]) ||
        !IsEditInside(window, sweep.editHandles[SweepState::kValueSlot]))
        return PanelState::FieldsChanged;
    return Send(window, WM_NULL, 0);
}

PanelState ControlPanelLink::WriteRow(WindowHandle panel, const SweepState& sweep, const std::string& reg,
                                      const std::string& value) {
    // Slot 1 takes the register, slot 2 the value.
    if (const PanelState state = CheckPanel(panel, sweep); state != PanelState::Alive) return state;
    const PanelState first = Send(AsHwnd(sweep.editHandles[SweepState::kRegisterSlot]), WM_SETTEXT,
                                  reinterpret_cast<LPARAM>(reg.c_str()));
    if (first != PanelState::Alive) return first;
    return Send(AsHwnd(sweep.editHandles[SweepState::kValueSlot]), WM_SETTEXT, reinterpret_cast<LPARAM>(value.c_str()));
}

namespace {

// The field's text with a bounded wait; empty when the window did not answer.
std::optional<std::string> ReadText(HWND field) {
    char text[256] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(field, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG | SMTO_NORMAL,
                             kPanelAnswerMs, &copied))
        return std::nullopt;
    return std::string(text, std::min<std::size_t>(copied, sizeof text - 1));
}

}  // namespace

std::optional<FieldTexts> ControlPanelLink::ReadFields(WindowHandle panel, const SweepState& sweep) {
    if (CheckPanel(panel, sweep) != PanelState::Alive) return std::nullopt;
    auto reg = ReadText(AsHwnd(sweep.editHandles[SweepState::kRegisterSlot]));
    auto value = ReadText(AsHwnd(sweep.editHandles[SweepState::kValueSlot]));
    if (!reg || !value) return std::nullopt;
    return FieldTexts{std::move(*reg), std::move(*value)};
}

bool ControlPanelLink::ClickHandled(WindowHandle target) {
    // A button holds the mouse capture from the press until the release has been handled; the
    // message answered after it shows the thread back in its message loop.
    const HWND window = AsHwnd(target);
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    if (!thread) return false;
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    if (::GetGUIThreadInfo(thread, &gui) && gui.hwndCapture) return false;
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, kPanelAnswerMs, &result) != 0;
}

void ControlPanelLink::ClickAt(ScreenPoint p) {
    SetCursorPos(p.x, p.y);
    // No movement flags: press and release happen where the pointer now stands.
    mouse_event(MOUSEEVENTF_LEFTDOWN, static_cast<DWORD>(p.x), static_cast<DWORD>(p.y), 0, GetMessageExtraInfo());
    mouse_event(MOUSEEVENTF_LEFTUP, static_cast<DWORD>(p.x), static_cast<DWORD>(p.y), 0, GetMessageExtraInfo());
}

}  // namespace veltrane
