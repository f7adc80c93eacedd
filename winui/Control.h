#pragma once
// Base of the controls: a real child window of a standard class, placed from its 96-DPI design
// rectangle and rescaled with its form's DPI. The form (or a group box) is its parent; child
// windows die with their parent, so a control does not destroy its handle itself.
#include <windows.h>

#include <string>

namespace veltrane::winui {

class Form;

enum class FontKind { Regular, Bold };

// Left, top, width, height in pixels at 96 DPI, within the parent's client area.
struct DesignRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    HWND Handle() const { return hwnd_; }
    Form& Owner() const { return form_; }

    std::string Text() const;
    void SetText(const std::string& utf8);
    virtual void SetTextW(const std::wstring& text);
    // A new design rectangle (96 DPI), for forms that lay out by their own size.
    void MoveTo(DesignRect rect) {
        design_ = rect;
        Layout();
    }

protected:
    // parent null: the form itself. Later controls stack above earlier ones in their parent.
    Control(Form& form, Control* parent, const wchar_t* className, DWORD style, DWORD exStyle, const std::wstring& text,
            DesignRect rect, FontKind font);

    friend class Form;
    // Places the control for the form's DPI (and sets its font).
    virtual void Layout();
    // Owner-drawn controls draw themselves here; true when handled.
    virtual bool DrawItem(const DRAWITEMSTRUCT&) { return false; }

    Form& form_;
    HWND hwnd_ = nullptr;
    DesignRect design_;
    FontKind font_;
};

}  // namespace veltrane::winui
