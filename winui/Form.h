#pragma once
// A top-level window built from a 96-DPI design: position and outer size scaled with the DPI
// of its monitor, "MS Sans Serif" 8 pt regular and bold fonts, its controls, an explicit tab
// order, click and menu handlers, and the dialog keys the message loop hands it.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "winui/Control.h"
#include "winui/Handles.h"
#include "winui/Menu.h"
#include "winui/Window.h"

namespace veltrane::winui {

class Form : public Window {
public:
    enum class CloseAction { Hide, Quit };

    // Builds the window hidden; registers it with the application (the first form is the main one).
    Form(const std::wstring& caption, DesignRect bounds, CloseAction onClose);
    ~Form() override;

    // Makes the form visible (if it is not) and brings it to the front.
    void Show();

    bool Visible() const { return ::IsWindowVisible(Handle()) != FALSE; }
    int Dpi() const { return dpi_; }
    int Scale(int designPixels) const { return ::MulDiv(designPixels, dpi_, 96); }
    HFONT Font(FontKind kind) const { return kind == FontKind::Bold ? bold_.get() : regular_.get(); }

    // Focus order for TAB / SHIFT+TAB; the first entry takes the focus at first activation.
    void SetTabOrder(std::vector<Control*> order) { tabOrder_ = std::move(order); }
    void OnClick(const Control& button, std::function<void()> handler);
    void OnMenu(UINT id, std::function<void()> handler);
    // The window takes over the menu; the form keeps a handle for check marks.
    void SetMenuBar(Menu bar);
    Menu& MenuBar() { return menu_; }
    const Menu& MenuBar() const { return menu_; }

    // ENTER on a control that is not a button clicks this one (as a dialog's default button).
    void SetDefaultButton(const Control& button) { defaultButton_ = button.Handle(); }
    // CTRL+key runs the menu item's handler, as the item itself does.
    void AddShortcut(WPARAM key, UINT menuId) { shortcuts_[key] = menuId; }

    // TAB, SHIFT+TAB, ENTER and the CTRL shortcuts for this form's controls; true when the key
    // was used.
    bool DialogKey(const MSG& msg);

    // For the controls: ids and registration.
    int NextControlId() { return nextId_++; }
    void Register(Control& control) { controls_.push_back(&control); }

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void CreateFonts();
    void MoveFocus(bool backwards);
    Control* ControlOf(HWND hwnd) const;

    DesignRect bounds_;
    CloseAction onClose_;
    int dpi_ = 96;
    UniqueFont regular_;
    UniqueFont bold_;
    int nextId_ = 1000;
    std::vector<Control*> controls_;
    std::vector<Control*> tabOrder_;
    std::map<HWND, std::function<void()>> clicks_;
    std::map<UINT, std::function<void()>> menuHandlers_;
    Menu menu_;
    HWND savedFocus_ = nullptr;
    HWND defaultButton_ = nullptr;
    std::map<WPARAM, UINT> shortcuts_;
};

}  // namespace veltrane::winui
