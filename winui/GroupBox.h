#pragma once
// A group box (Button, BS_GROUPBOX) that is a real container: it parents its controls, paints
// its whole area (so it covers what lies beneath it), takes the clicks on it, and passes its
// children's notifications on to the form.
#include "winui/Control.h"

namespace veltrane::winui {

class GroupBox final : public Control {
public:
    GroupBox(Form& form, Control* parent, const std::string& caption, DesignRect rect, FontKind font);

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) noexcept;
};

}  // namespace veltrane::winui
