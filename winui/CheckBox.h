#pragma once
// A standard check box that the operator ticks by click or space.
#include "winui/Control.h"

namespace veltrane::winui {

class CheckBox final : public Control {
public:
    CheckBox(Form& form, Control* parent, const std::string& text, DesignRect rect, FontKind font, bool checked = false);
    bool Checked() const;
    void SetChecked(bool checked);
};

}  // namespace veltrane::winui
