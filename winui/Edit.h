#pragma once
// A single-line edit field.
#include "winui/Control.h"

namespace veltrane::winui {

class Edit final : public Control {
public:
    Edit(Form& form, Control* parent, DesignRect rect, FontKind font, const std::string& text = {});
};

}  // namespace veltrane::winui
