#pragma once
// A label: a Static that sizes itself to its text.
#include "winui/Control.h"

namespace veltrane::winui {

class Label final : public Control {
public:
    // parent null: the form itself. Only left and top of the design are used.
    Label(Form& form, Control* parent, const std::string& text, int left, int top, FontKind font);
    void SetTextW(const std::wstring& text) override;

protected:
    void Layout() override;
};

}  // namespace veltrane::winui
